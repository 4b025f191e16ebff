#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "convert/flush_lines.h"

namespace {

struct flush_case {
    const char* name;
    std::vector<std::pair<std::string, bool>> pieces;  // stored in order; a flush line?
};

void PrintTo(const flush_case& c, std::ostream* os) { *os << c.name; }

class FlushLines : public ::testing::TestWithParam<flush_case> {};

TEST_P(FlushLines, AreReadAsTheSynthesizerReadsThem) {
    murlane::flush_lines lines;
    for (const auto& piece : GetParam().pieces)
        EXPECT_EQ(piece.second, lines.stored(piece.first.c_str())) << piece.first;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FlushLines,
    ::testing::Values(
        flush_case{"Hash", {{"#\n", true}, {"a 100\n", false}, {"a 100 # x\n", false}}},
        flush_case{"AfterBlanks", {{" \t#\n", true}, {"\r# #\n", true}}},
        flush_case{"Renamed", {{";; FLUSH @\n", false}, {"#\n", false}, {" @ \n", true}, {"@@\n", true}}},
        flush_case{"RenamedWithoutBlanks", {{";;FLUSH@\n", false}, {"@\n", true}}},
        flush_case{"RenamedTwice", {{";; FLUSH @\n", false}, {";; FLUSH !\n", false}, {"@\n", false}, {"!\n", true}}},
        // A ratio, a plain comment or a command with no name renames nothing.
        flush_case{"NotRenamed", {{";; F=1.2\n", false}, {";; T = 2\n", false}, {"; FLUSH @\n", false},
                                  {";; FLUSH \n", false}, {"; ; FLUSH @\n", false}, {"#\n", true}}},
        // A piece that continues a line never renames, but may flush: the
        // synthesizer may read the line in parts.
        flush_case{"Continuation", {{"a 100", false}, {";; FLUSH @\n", false}, {"@\n", false},
                                    {"b 100", false}, {"#\n", true}}}),
    [](const ::testing::TestParamInfo<flush_case>& info) { return std::string(info.param.name); });

TEST(FlushLinesReset, BringsBackTheHash) {
    murlane::flush_lines lines;
    lines.stored(";; FLUSH @\n");
    lines.stored("a 1");
    lines.reset();
    EXPECT_TRUE(lines.stored("#\n")) << "a new run, at a line's start, with the symbol #";
}

}  // namespace
