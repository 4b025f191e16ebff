// The platform calls the module's registration uses to find its voices.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/support.h"

namespace {

namespace platform = murlane::platform;

TEST(CodeFolder, IsTheFolderOfTheFileHoldingTheCode) {
    char buffer[4096];
    // The returned length leaves out the NUL, so a folder of 10 characters gives n = 10 and needs
    // a buffer of 11 bytes: size n yields 0, size n + 1 succeeds.
    const std::size_t n = platform::calls.code_folder(buffer, sizeof buffer);
    EXPECT_EQ(test::program_folder(), std::string(buffer, n));
    EXPECT_EQ(0u, platform::calls.code_folder(buffer, n)) << "no room for the NUL";
    EXPECT_EQ(n, platform::calls.code_folder(buffer, n + 1));
}

TEST(ListFiles, NamesTheRegularFilesWithTheSuffix) {
    test::temp_folder folder;
    // "ja.voice.bak" holds the suffix but does not end with it, and ".voice" is the suffix with no
    // name before it; neither may be listed.
    for (const char* name : {"ja.voice", "jp2.voice", "notes.txt", "ja.voice.bak", ".voice"})
        test::write_file(folder.path(name), "x");
    // A matching name is not enough: a directory must be left out too.
    std::filesystem::create_directory(folder.path("folder.voice"));
    std::vector<std::string> names;
    const std::string dir = folder.path() + "/";
    platform::calls.list_files(dir.c_str(), ".voice",
                         [](const char* name, void* context) {
                             // The callback captures nothing, so the vector reaches it through the
                             // context pointer.
                             static_cast<std::vector<std::string>*>(context)->push_back(name);
                         },
                         &names);
    // Sorted so that the comparison does not depend on the order of listing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"ja.voice", "jp2.voice"}), names);

    names.clear();
    const std::string absent = folder.path("absent") + "/";
    // A single callback for the absent folder would leave a "?" behind.
    platform::calls.list_files(absent.c_str(), ".voice",
                         [](const char*, void* context) { static_cast<std::vector<std::string>*>(context)->push_back("?"); },
                         &names);
    EXPECT_TRUE(names.empty());
}

}  // namespace
