// What the Windows platform layer gets from the sharing modes and the
// temporary-file calls: the cases that differ from POSIX, where the layer
// compares files itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "convert/convert_file.h"
#include "convert/runtime.h"
#include "platform/platform.h"
#include "tests/fake/recorder.h"
#include "tests/support/file_checks.h"
#include "tests/support/support.h"

namespace {

namespace platform = murlane::platform;
const platform::call_table& sys = platform::system_calls;

class WindowsSharing : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_file(input_, "keep me\n");
        input_handle_ = sys.open_read(input_.c_str(), &input_facts_);
        ASSERT_NE(platform::no_file, input_handle_);
    }
    void TearDown() override { sys.close(input_handle_); }

    test::temp_folder folder_;
    const std::string input_ = folder_.path("in.pho");
    platform::file_handle input_handle_ = platform::no_file;
    platform::file_facts input_facts_;
};

// The same file as output fails at its opening, by the sharing mode alone,
// and stays as it was.
TEST_F(WindowsSharing, InputCannotBeOpenedForWriting) {
    EXPECT_EQ(platform::no_file, sys.open_write(input_.c_str(), nullptr, nullptr));
    EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
    EXPECT_EQ("keep me\n", test::read_file(input_));
}

TEST_F(WindowsSharing, InputCannotBeDeletedButCanBeRead) {
    EXPECT_FALSE(DeleteFileA(input_.c_str()));
    const platform::file_handle again = sys.open_read(input_.c_str(), nullptr);
    EXPECT_NE(platform::no_file, again);
    sys.close(again);
}

TEST_F(WindowsSharing, OutputIsSharedWithNobody) {
    const std::string output = folder_.path("out.wav");
    platform::output_guard guard;
    guard.add(input_facts_.identity);
    const platform::file_handle out = sys.open_write(output.c_str(), &guard, nullptr);
    ASSERT_NE(platform::no_file, out);
    EXPECT_EQ(platform::no_file, sys.open_read(output.c_str(), nullptr));
    sys.close(out);
}

// Nothing holds the voice open while the output opens: the guard compares
// the files themselves, before anything is written.
TEST_F(WindowsSharing, GuardedPathIsRefusedByAnyName) {
    const std::string voice = folder_.path("ja.voice");
    test::write_file(voice, "voice");
    platform::output_guard guard;
    guard.add(input_facts_.identity);
    guard.paths[0] = voice.c_str();
    for (const std::string& name : {voice, folder_.path("./ja.voice")})
        EXPECT_EQ(platform::no_file, sys.open_write(name.c_str(), &guard, nullptr)) << name;
    EXPECT_EQ("voice", test::read_file(voice));
    test::expect_written_over_and_cut(sys, folder_.path("other.wav"), &guard);
}

// The C runtime reads a pipe whose writer has gone as the end of the data.
TEST(WindowsPipes, BrokenPipeReadsAsTheEnd) {
    HANDLE read_end, write_end;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    DWORD written;
    ASSERT_TRUE(WriteFile(write_end, "ab", 2, &written, nullptr));
    CloseHandle(write_end);
    const platform::file_handle pipe = reinterpret_cast<platform::file_handle>(read_end);
    char buffer[8];
    EXPECT_EQ(2, sys.read(pipe, buffer, sizeof buffer));
    EXPECT_EQ(0, sys.read(pipe, buffer, sizeof buffer));
    sys.close(pipe);
}

TEST(WindowsTempFiles, DirectoryFromTmp) {
    test::temp_folder folder;
    test::scoped_env tmp("TMP", folder.path());
    char dir[platform::path_size];
    const unsigned long n = sys.temp_dir(dir, sizeof dir);
    ASSERT_GT(n, 0u);
    ASSERT_LE(n, sizeof dir);
    EXPECT_EQ('\\', dir[n - 1]);
}

// Where the library loaded by its bare name came from, lower-cased; empty
// when none loaded.
std::string bare_name_loads_from() {
    void* const library = sys.library_open(platform::synthesizer_library);
    if (library == nullptr) return "";
    char path[platform::library_path_size];
    std::string found = sys.library_path(library, path, sizeof path) ? path : "(unknown)";
    sys.library_close(library);
    std::transform(found.begin(), found.end(), found.begin(), [](unsigned char c) { return std::tolower(c); });
    return found;
}

// LoadLibraryA's own order first: the fake beside the program. Where that
// finds none, the one in the bundle folder beside the code.
void expect_beside_then_bundled() {
    std::string folder = test::program_folder();
    std::transform(folder.begin(), folder.end(), folder.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string beside = folder + platform::synthesizer_library;
    const std::string bundle = folder + MURLANE_BUNDLE_FOLDER;
    const std::string bundled = bundle + "\\" + platform::synthesizer_library;
    ASSERT_TRUE(CreateDirectoryA(bundle.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(CopyFileA(test::fake_library_path("full").c_str(), bundled.c_str(), FALSE));
    EXPECT_EQ(beside, bare_name_loads_from());

    const std::string away = beside + ".away";
    ASSERT_TRUE(MoveFileA(beside.c_str(), away.c_str()));
    const std::string found = bare_name_loads_from();
    MoveFileA(away.c_str(), beside.c_str());
    DeleteFileA(bundled.c_str());
    RemoveDirectoryA(bundle.c_str());
    EXPECT_EQ(bundled, found);
}

TEST(WindowsLibrary, BundledLibraryWhereTheSearchFindsNone) { expect_beside_then_bundled(); }

// LoadLibraryA hands back a loaded module of the bare name it is given, and
// the engine stays loaded once a bundled voice has spoken: another voice
// must still reach the library the search finds on disk, the fake beside the
// program, before and after one; and that search, the bundle folder after
// it, holds while the engine is loaded. Last here: the engine stays loaded.
TEST(WindowsLibrary, BundledVoiceAndAnotherAlternate) {
    fake_reset();
    platform::calls = platform::system_calls;
    murlane::set_bundled_engine(ENGINE_LIBRARY);
    test::temp_folder folder;
    const std::string in = folder.path("in.pho"), out = folder.path("out.wav");
    test::write_file(in, "_ 50\na 100\n_ 50\n");
    struct step {
        const char* database;
        int fake_runs;  // what the fake has been asked for by then
    };
    const step steps[] = {{"voice", 1}, {VOICE_PATH, 1}, {"voice", 2}, {VOICE_PATH, 2}, {"voice", 3}};
    for (const step& s : steps) {
        EXPECT_TRUE(murlane::convert_file(s.database, in.c_str(), out.c_str(), 1)) << s.database;
        EXPECT_EQ(s.fake_runs, fake_state_get()->runs) << s.database;
    }
    murlane::set_bundled_engine(nullptr);
    ASSERT_TRUE(test::library_is_loaded(platform::synthesizer_library)) << "the engine stays loaded";
    expect_beside_then_bundled();
}

}  // namespace
