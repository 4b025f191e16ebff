// Checks both platforms' suites make of the calls on an open file.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/support/support.h"

namespace test {

// The handle the scratch file was created with serves both ways: truncate
// empties it from its start, and after a rewind the same handle reads back
// what was written since.
inline void expect_truncates_and_reads_back(const murlane::platform::call_table& sys,
                                            murlane::platform::file_handle file) {
    ASSERT_EQ(0, sys.write(file, "longer text", 11));
    ASSERT_EQ(0, sys.truncate(file));
    ASSERT_EQ(0, sys.write(file, "abc", 3));
    ASSERT_EQ(0, sys.seek_to_start(file));
    char back[16];
    EXPECT_EQ(3, sys.read(file, back, sizeof back));
    EXPECT_EQ("abc", std::string(back, 3));
}

// An output that exists is written over from its start, opening it empties
// nothing, and a cut drops the old bytes after the new ones and nothing at
// the end of the file.
inline void expect_written_over_and_cut(const murlane::platform::call_table& sys, const std::string& path,
                                        const murlane::platform::output_guard* guard) {
    namespace platform = murlane::platform;
    write_file(path, "old contents");
    platform::file_handle out = sys.open_write(path.c_str(), guard);
    ASSERT_NE(platform::no_file, out);
    EXPECT_EQ(0, sys.close(out));
    EXPECT_EQ("old contents", read_file(path));

    out = sys.open_write(path.c_str(), guard);
    ASSERT_NE(platform::no_file, out);
    EXPECT_EQ(0, sys.write(out, "new", 3));
    EXPECT_EQ(0, sys.cut(out));
    EXPECT_EQ(0, sys.write(out, "er", 2));
    EXPECT_EQ(0, sys.cut(out));
    EXPECT_EQ(0, sys.close(out));
    EXPECT_EQ("newer", read_file(path));
}

}  // namespace test
