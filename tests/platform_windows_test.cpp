// What the Windows platform layer gets from the sharing modes and the
// temporary-file calls: the cases that differ from POSIX, where the layer
// compares files itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "tests/support/file_checks.h"
#include "tests/support/support.h"

namespace {

namespace platform = murlane::platform;
const platform::call_table& sys = platform::system_calls;

class WindowsSharing : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_file(input_, "keep me\n");
        input_handle_ = sys.open_read(input_.c_str());
        ASSERT_NE(platform::no_file, input_handle_);
    }
    void TearDown() override { sys.close(input_handle_); }

    test::temp_folder folder_;
    const std::string input_ = folder_.path("in.pho");
    platform::file_handle input_handle_ = platform::no_file;
};

// The same file as output fails at its opening, by the sharing mode alone,
// and stays as it was.
TEST_F(WindowsSharing, InputCannotBeOpenedForWriting) {
    EXPECT_EQ(platform::no_file, sys.open_write(input_.c_str(), nullptr));
    EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
    EXPECT_EQ("keep me\n", test::read_file(input_));
}

TEST_F(WindowsSharing, InputCannotBeDeletedButCanBeRead) {
    EXPECT_FALSE(DeleteFileA(input_.c_str()));
    const platform::file_handle again = sys.open_read(input_.c_str());
    EXPECT_NE(platform::no_file, again);
    sys.close(again);
}

TEST_F(WindowsSharing, OutputIsSharedWithNobody) {
    const std::string output = folder_.path("out.wav");
    platform::output_guard guard;
    guard.file = input_handle_;
    const platform::file_handle out = sys.open_write(output.c_str(), &guard);
    ASSERT_NE(platform::no_file, out);
    EXPECT_EQ(platform::no_file, sys.open_read(output.c_str()));
    sys.close(out);
}

// Nothing holds the voice open while the output opens: the guard compares
// the files themselves, before anything is written.
TEST_F(WindowsSharing, GuardedPathIsRefusedByAnyName) {
    const std::string voice = folder_.path("ja.voice");
    test::write_file(voice, "voice");
    platform::output_guard guard;
    guard.file = input_handle_;
    guard.paths[0] = voice.c_str();
    for (const std::string& name : {voice, folder_.path("./ja.voice")})
        EXPECT_EQ(platform::no_file, sys.open_write(name.c_str(), &guard)) << name;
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

TEST(WindowsTempFiles, DirectoryFromTmpAndNamesWithThePrefix) {
    test::temp_folder folder;
    test::scoped_env tmp("TMP", folder.path());
    char dir[platform::path_size];
    const unsigned long n = sys.temp_dir(dir, sizeof dir);
    ASSERT_GT(n, 0u);
    ASSERT_LE(n, sizeof dir);
    EXPECT_EQ('\\', dir[n - 1]);
    char name[platform::path_size];
    const platform::file_handle file = sys.temp_file(dir, "pho", name);
    ASSERT_NE(platform::no_file, file);
    const std::string created = name;
    EXPECT_EQ(0u, created.rfind(std::string(dir) + "pho", 0)) << created;
    test::expect_truncates_and_reads_back(sys, file);
    EXPECT_EQ(0, sys.close(file));
    EXPECT_EQ("abc", test::read_file(created));
    EXPECT_EQ(0, sys.remove(name));
}

}  // namespace
