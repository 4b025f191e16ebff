// What the POSIX platform layer does in place of the sharing modes and the
// temporary-file calls of Windows.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <string>

#include "convert/convert_file.h"
#include "platform/platform.h"
#include "tests/fake/recorder.h"
#include "tests/support/messages.h"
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
        guard_ = sys.open_read(input_.c_str());
        ASSERT_NE(platform::no_file, guard_);
    }
    void TearDown() override { sys.close(guard_); }

    // Tries to open `path` as the output while the input is open.
    bool opens(const std::string& path) {
        const platform::file_handle out = sys.open_write(path.c_str(), guard_);
        if (out == platform::no_file) return false;
        sys.close(out);
        return true;
    }

    test::temp_folder folder_;
    const std::string input_ = folder_.path("in.pho");
    platform::file_handle guard_ = platform::no_file;
};

TEST_F(PosixOutput, RefusesTheInputByAnyName) {
    const std::string hard = folder_.path("hard.wav");
    const std::string soft = folder_.path("soft.wav");
    ASSERT_EQ(0, ::link(input_.c_str(), hard.c_str()));
    ASSERT_EQ(0, ::symlink(input_.c_str(), soft.c_str()));
    const int before = open_descriptors();
    EXPECT_FALSE(opens(input_));
    EXPECT_FALSE(opens(hard));
    EXPECT_FALSE(opens(soft));
    EXPECT_FALSE(opens(folder_.path("./in.pho")));
    EXPECT_EQ(before, open_descriptors()) << "a refused output leaks its descriptor";
    EXPECT_EQ("keep me\n", test::read_file(input_));
}

TEST_F(PosixOutput, TruncatesAnyOtherFile) {
    const std::string other = folder_.path("other.wav");
    test::write_file(other, "old contents");
    EXPECT_TRUE(opens(other));
    EXPECT_EQ("", test::read_file(other));
    EXPECT_TRUE(opens("/dev/null")) << "a device needs no truncation";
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

TEST(PosixTempFile, CreatesAnEmptyPrivateFileWithThePrefix) {
    test::temp_folder folder;
    const std::string dir = folder.path() + "/";
    char name[platform::path_size];
    ASSERT_NE(0, sys.temp_file(dir.c_str(), "pho", name));
    EXPECT_EQ(0u, std::string(name).rfind(dir + "pho", 0));
    struct stat st;
    ASSERT_EQ(0, ::stat(name, &st));
    EXPECT_EQ(0, st.st_size);
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    EXPECT_EQ(0, sys.remove(name));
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
        EXPECT_EQ(c.shift_jis, platform::messages_in_shift_jis()) << c.lc_all;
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
