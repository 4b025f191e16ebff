// Checks both platforms' suites make of the calls on an open file.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/support/support.h"

namespace test {

// An output that exists is written over from its start and opening it
// empties nothing, but tells its size; write_at writes over its first
// bytes, and a cut ends it where it is told.
inline void expect_written_over_and_cut(const murlane::platform::call_table& sys, const std::string& path,
                                        const murlane::platform::output_guard* guard) {
    namespace platform = murlane::platform;
    write_file(path, "old contents");
    platform::file_handle out = sys.open_write(path.c_str(), guard, nullptr);
    ASSERT_NE(platform::no_file, out);
    EXPECT_EQ(0, sys.close(out));
    EXPECT_EQ("old contents", read_file(path));

    platform::file_facts facts;
    out = sys.open_write(path.c_str(), guard, &facts);
    ASSERT_NE(platform::no_file, out);
    EXPECT_TRUE(facts.regular);
    EXPECT_EQ(12u, facts.size);
    EXPECT_EQ(0, sys.write(out, "newer", 5));
    EXPECT_EQ(0, sys.write_at(out, 0, "N", 1));
    EXPECT_EQ(0, sys.cut(out, 5));
    EXPECT_EQ(0, sys.close(out));
    EXPECT_EQ("Newer", read_file(path));
}

}  // namespace test
