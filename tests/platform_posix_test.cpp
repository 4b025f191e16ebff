// What the POSIX platform layer does in place of the sharing modes and the
// temporary-file calls of Windows.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "convert/convert_file.h"
#include "platform/interrupt.h"
#include "platform/platform.h"
#include "tests/fake/recorder.h"
#include "tests/support/messages.h"
#include "tests/support/file_checks.h"
#include "tests/support/support.h"

namespace {

namespace platform = murlane::platform;
const platform::call_table& sys = platform::system_calls;

int open_descriptors() {
    int n = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (::readdir(dir) != nullptr) ++n;
    ::closedir(dir);
    return n;
}

class PosixOutput : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_file(input_, "keep me\n");
        test::write_file(voice_, "voice\n");
        platform::file_facts facts;
        input_file_ = sys.open_read(input_.c_str(), &facts);
        ASSERT_NE(platform::no_file, input_file_);
        guard_.add(facts.identity);
        guard_.paths[0] = voice_.c_str();
        guard_.paths[1] = absent_.c_str();
    }
    void TearDown() override { sys.close(input_file_); }

    // Tries to open `path` as the output while the input is open.
    bool opens(const std::string& path) {
        const platform::file_handle out = sys.open_write(path.c_str(), &guard_, nullptr);
        if (out == platform::no_file) return false;
        sys.close(out);
        return true;
    }

    test::temp_folder folder_;
    const std::string input_ = folder_.path("in.pho");
    const std::string voice_ = folder_.path("voice");
    const std::string absent_ = folder_.path("absent");
    platform::file_handle input_file_ = platform::no_file;
    platform::output_guard guard_;
};

// The open input, known by what opening it told, and the files named by
// path, each by any of its names.
TEST_F(PosixOutput, RefusesAGuardedFileByAnyName) {
    std::vector<std::string> names;
    for (const std::string& file : {input_, voice_}) {
        const std::string hard = file + ".hard", soft = file + ".soft";
        ASSERT_EQ(0, ::link(file.c_str(), hard.c_str()));
        ASSERT_EQ(0, ::symlink(file.c_str(), soft.c_str()));
        const std::string base = file.substr(file.rfind('/') + 1);
        names.insert(names.end(), {file, hard, soft, folder_.path("./" + base)});
    }
    const int before = open_descriptors();
    for (const std::string& name : names) EXPECT_FALSE(opens(name)) << name;
    EXPECT_EQ(before, open_descriptors()) << "a refused output leaks its descriptor";
    EXPECT_EQ("keep me\n", test::read_file(input_));
    EXPECT_EQ("voice\n", test::read_file(voice_));
}

TEST_F(PosixOutput, WritesOverAnyOtherFile) {
    test::expect_written_over_and_cut(sys, folder_.path("other.wav"), &guard_);
    platform::file_facts facts;
    facts.regular = true;
    const platform::file_handle device = sys.open_write("/dev/null", &guard_, &facts);
    ASSERT_NE(platform::no_file, device);
    EXPECT_FALSE(facts.regular);
    EXPECT_EQ(0, sys.write(device, "abc", 3));
    EXPECT_EQ(0, sys.close(device));
    EXPECT_TRUE(opens(absent_)) << "a guarded path that named nothing";
}

TEST(PosixTempDir, FollowsTmpdirWithATrailingSlash) {
    struct tmpdir_case {
        std::string tmpdir;
        std::string expected;
    };
    const tmpdir_case cases[] = {
        {"", "/tmp/"}, {"/var/x", "/var/x/"}, {"/var/x/", "/var/x/"}, {"/" + std::string(257, 'd'), ""}};
    for (const auto& c : cases) {
        test::scoped_env env(test::temp_dir_variable, c.tmpdir);
        char buffer[platform::path_size];
        const unsigned long n = sys.temp_dir(buffer, sizeof buffer);
        if (!c.expected.empty()) {
            EXPECT_EQ(c.expected.size(), n);
            EXPECT_EQ(c.expected, std::string(buffer));
        }
    }
    // 258 bytes and the slash fill the buffer with its NUL; one more does not fit.
    char buffer[platform::path_size];
    {
        test::scoped_env fits(test::temp_dir_variable, "/" + std::string(257, 'd'));
        EXPECT_EQ(259u, sys.temp_dir(buffer, sizeof buffer));
    }
    {
        test::scoped_env too_long(test::temp_dir_variable, "/" + std::string(258, 'd'));
        EXPECT_EQ(261u, sys.temp_dir(buffer, sizeof buffer)) << "the size it would need";
    }
}

// What a failed look-up leaves for last_os_error: the system's reason, and
// none for a file that was found but is not a regular one.
TEST(PosixRegularStamp, LeavesTheReasonItFailedFor) {
    test::temp_folder work;
    const std::string fifo = work.path("fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const struct {
        std::string path;
        int error;
    } cases[] = {{work.path("absent"), ENOENT}, {work.path("absent/voice"), ENOENT}, {work.path(""), EISDIR},
                 {fifo, 0}};
    for (const auto& c : cases) {
        platform::file_stamp stamp;
        errno = EBADF;  // stale, from some earlier call
        EXPECT_EQ(-1, sys.regular_stamp(c.path.c_str(), &stamp)) << c.path;
        EXPECT_EQ(c.error, platform::last_os_error()) << c.path;
    }
}

// The path of a loaded library is where the system's search found it.
TEST(PosixLibraryPath, NamesTheFileTheLibraryCameFrom) {
    const std::string expected = test::fake_library_path("full");
    for (const std::string& name : {expected, std::string(platform::synthesizer_library)}) {
        void* library = sys.library_open(name.c_str());  // bare: found on LD_LIBRARY_PATH
        ASSERT_NE(nullptr, library) << name;
        char path[platform::library_path_size];
        ASSERT_NE(0, sys.library_path(library, path, sizeof path)) << name;
        struct stat found, built;
        ASSERT_EQ(0, ::stat(path, &found)) << path;
        ASSERT_EQ(0, ::stat(expected.c_str(), &built));
        EXPECT_EQ(built.st_ino, found.st_ino) << path;
        EXPECT_EQ(0, sys.library_path(library, path, std::strlen(path))) << "a buffer one byte short";
        sys.library_close(library);
    }
}

// A signal that interrupts a blocking open (a FIFO with no writer) ends it
// once the interrupt check says so; a check that says no lets it wait on.
TEST(PosixInterrupt, BlockingOpenEndsWhenTheCheckSaysSo) {
    test::temp_folder folder;
    const std::string fifo = folder.path("fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    struct sigaction action = {}, old;
    action.sa_handler = [](int) {};  // no SA_RESTART: open() returns EINTR
    ASSERT_EQ(0, ::sigaction(SIGUSR1, &action, &old));

    static std::atomic<int> checks{0};
    static int signalled;
    checks = 0;
    signalled = -1;
    murlane::platform::set_interrupt_check([](int now) {
        signalled = now;
        return ++checks == 3 ? 1 : 0;
    });
    std::atomic<bool> done{false};
    const pthread_t opener = ::pthread_self();
    std::thread signaller([&] {
        // Gives up after two seconds, opening the other end so that the
        // test fails rather than hangs.
        for (int i = 0; i < 100 && !done; ++i) {
            ::pthread_kill(opener, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!done) ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    });
    const platform::file_handle file = sys.open_read(fifo.c_str(), nullptr);
    done = true;
    signaller.join();
    murlane::platform::set_interrupt_check(nullptr);
    ::sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(platform::no_file, file);
    if (file != platform::no_file) sys.close(file);
    EXPECT_EQ(3, checks.load());
    EXPECT_EQ(1, signalled);
}

// Conversions that succeed and fail in all the ways that open files leave
// the process with the descriptors it had.
TEST(PosixDescriptors, NoConversionLeavesOneOpen) {
    test::temp_folder work, scratch;
    test::scoped_env tmpdir(test::temp_dir_variable, scratch.path());
    const std::string in = work.path("in.pho"), out = work.path("out.wav");
    test::write_file(in, "a\n;kuten\nb\n");
    fake_reset();
    test::use_fake_library();
    const int before = open_descriptors();
    test::stderr_capture quiet;
    EXPECT_TRUE(murlane::convert_file("voice", in.c_str(), out.c_str(), 1.0f));
    EXPECT_FALSE(murlane::convert_file("voice", in.c_str(), in.c_str(), 1.0f));
    EXPECT_FALSE(murlane::convert_file("voice", work.path().c_str(), out.c_str(), 1.0f));
    EXPECT_FALSE(murlane::convert_file("voice", in.c_str(), "/dev/full", 1.0f));
    quiet.finish();
    EXPECT_EQ(before, open_descriptors());
    platform::calls = platform::system_calls;
}

// A FIFO is written in place and cannot be written over: its reader gets
// the placeholder and the samples, and the call fails at the header, as
// where the whole WAV would fit the writer's buffer.
TEST(PosixOutputs, AFifoGetsTheSamplesAndTheCallFailsAtTheHeader) {
    test::temp_folder work;
    const std::string in = work.path("in.pho"), fifo = work.path("out.fifo");
    test::write_file(in, "a\n;kuten\nb\n");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    fake_reset();
    test::use_fake_library();
    std::string received;
    std::thread reader([&] { received = test::read_file(fifo); });
    test::stderr_capture capture;
    EXPECT_FALSE(murlane::convert_file("voice", in.c_str(), fifo.c_str(), 1.0f));
    EXPECT_EQ(test::as_printed(test::expected::cannot_write_output), capture.finish());
    reader.join();
    ASSERT_EQ(44u + 2 * 6, received.size());
    EXPECT_EQ(std::string(4, '\0'), received.substr(40, 4)) << "the placeholder's data size";
    platform::calls = platform::system_calls;
}

// The user's locale, not the process's, decides the messages' encoding.
TEST(PosixMessages, EncodingFollowsTheUsersLocale) {
    struct locale_case {
        const char* lc_all;
        bool shift_jis;
    };
    const locale_case cases[] = {
        {"C", false}, {"C.UTF-8", false}, {"ja_JP.SJIS", true}, {"xx_NONE.nothing", false}};
    test::scoped_env locales("LOCPATH", SHIFT_JIS_LOCALE_DIR);
    for (const auto& c : cases) {
        test::scoped_env lc_all("LC_ALL", c.lc_all);
        EXPECT_EQ(c.shift_jis, platform::calls.messages_in_shift_jis()) << c.lc_all;
    }
    EXPECT_STREQ("C", std::setlocale(LC_ALL, nullptr)) << "the process's locale changed";
}

TEST(PosixMessages, ConversionPrintsInTheLocalesEncoding) {
    test::temp_folder work;
    const std::string missing = work.path("absent.pho"), out = work.path("out.wav");
    test::scoped_env locales("LOCPATH", SHIFT_JIS_LOCALE_DIR);
    test::use_fake_library();
    struct locale_case {
        const char* lc_all;
        std::string expected;
    };
    const locale_case cases[] = {
        {"ja_JP.SJIS", test::expected::cannot_open_input},
        {"C.UTF-8", test::as_printed(test::expected::cannot_open_input)},
    };
    for (const auto& c : cases) {
        test::scoped_env lc_all("LC_ALL", c.lc_all);
        test::stderr_capture capture;
        EXPECT_FALSE(murlane::convert_file("voice", missing.c_str(), out.c_str(), 1.0f));
        EXPECT_EQ(c.expected, capture.finish()) << c.lc_all;
    }
    EXPECT_NE(cases[0].expected, cases[1].expected);
}

}  // namespace
