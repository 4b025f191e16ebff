// A check both platforms' suites make of the scratch file's handle.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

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

}  // namespace test
