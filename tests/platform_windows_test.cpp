// What the Windows platform layer gets from the sharing modes and the
// temporary-file calls: the cases that differ from POSIX, where the layer
// compares files itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/platform.h"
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
// and is not truncated.
TEST_F(WindowsSharing, InputCannotBeOpenedForWriting) {
    EXPECT_EQ(platform::no_file, sys.open_write(input_.c_str(), platform::no_file));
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
    const platform::file_handle out = sys.open_write(output.c_str(), input_handle_);
    ASSERT_NE(platform::no_file, out);
    EXPECT_EQ(platform::no_file, sys.open_read(output.c_str()));
    sys.close(out);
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
    ASSERT_NE(0, sys.temp_file(dir, "pho", name));
    const std::string created = name;
    EXPECT_EQ(0u, created.rfind(std::string(dir) + "pho", 0)) << created;
    EXPECT_EQ("", test::read_file(created)) << "created empty";
    EXPECT_EQ(0, sys.remove(name));
}

}  // namespace
