/*
 * Checks that platform::text_reader returns lines by the rules of text mode: CR LF becomes LF,
 * Ctrl-Z ends the data, and the end indicator is set only when a read meets the end. A table of
 * small files covers the rules, and separate tests cover a CR LF moved across a buffer edge, a
 * failing read and a folder given as input. The tests first put the system's calls back, because
 * the table is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/text_reader.h"
#include "tests/support/call_faults.h"
#include "tests/support/support.h"

namespace {

namespace platform = murlane::platform;

struct read_case {
    const char* name;
    std::string bytes;
    std::size_t size;                 // the piece buffer's size
    std::vector<std::string> pieces;  // in order, until a read finds nothing
    std::vector<bool> eof_after;      // the indicator after each piece
};

// GoogleTest finds this by argument type and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const read_case& c, std::ostream* os) { *os << c.name; }

class TextReader : public ::testing::TestWithParam<read_case> {
protected:
    void SetUp() override { platform::calls = platform::system_calls; }
    test::temp_folder folder_;
};

TEST_P(TextReader, ReadsPiecesLikeTextModeFgets) {
    const read_case& c = GetParam();
    const std::string path = folder_.path("in.txt");
    test::write_file(path, c.bytes);
    platform::text_reader reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    // Exactly the size under test: a piece holds at most size - 1 characters, since the closing
    // NUL needs a place. With size 4, "abcdefg\n" comes as "abc", "def", "g\n".
    std::vector<char> out(c.size);
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
        const long n = reader.read_line(out.data(), out.size());
        // Stops the test on a mismatch, because n is used as a length and an index below and a -1
        // would become a huge one.
        ASSERT_EQ(static_cast<long>(c.pieces[i].size()), n) << "piece " << i;
        EXPECT_EQ(c.pieces[i], std::string(out.data(), static_cast<std::size_t>(n))) << "piece " << i;
        EXPECT_EQ('\0', out[static_cast<std::size_t>(n)]);
        EXPECT_EQ(c.eof_after[i], reader.eof()) << "piece " << i;
    }
    // One read past the last piece must find nothing and set the indicator, also where the last
    // line feed had left it clear.
    EXPECT_EQ(0, reader.read_line(out.data(), out.size()));
    EXPECT_TRUE(reader.eof());
}

// The literals are split after \x1a because the c that follows is a hex digit and would join the
// escape. NulIsKept gives its length, as a plain literal would end at the NUL. In
// CrLfAcrossThePieceLimit the buffer has room for two characters, so "ab" fills it and the pair
// arrives as a single "\n" in the next piece.
INSTANTIATE_TEST_SUITE_P(
    TextRules, TextReader,
    ::testing::Values(
        read_case{"LineFeedLeavesEofClear", "ab\ncd\n", 64, {"ab\n", "cd\n"}, {false, false}},
        read_case{"LastLineWithoutLineFeedSetsEof", "ab\ncd", 64, {"ab\n", "cd"}, {false, true}},
        read_case{"EmptyFile", "", 64, {}, {}},
        read_case{"CrLfReadsAsLf", "a\r\nb\r\n", 64, {"a\n", "b\n"}, {false, false}},
        read_case{"LoneCrStays", "a\rb\r", 64, {"a\rb\r"}, {true}},
        read_case{"CrCrLf", "a\r\r\n", 64, {"a\r\n"}, {false}},
        read_case{"CtrlZEndsTheData", "ab\x1a" "cd\n", 64, {"ab"}, {true}},
        read_case{"CtrlZAtLineStart", "ab\n\x1a" "cd\n", 64, {"ab\n"}, {false}},
        read_case{"NulIsKept", std::string("a\0b\n", 4), 64, {std::string("a\0b\n", 4)}, {false}},
        read_case{"ByteOrderMarkIsData", "\xef\xbb\xbfx\n", 64, {"\xef\xbb\xbfx\n"}, {false}},
        read_case{"LongLineInPieces", "abcdefg\n", 4, {"abc", "def", "g\n"}, {false, false, false}},
        read_case{"CrLfAcrossThePieceLimit", "ab\r\n", 3, {"ab", "\n"}, {false, false}}),
    [](const ::testing::TestParamInfo<read_case>& info) { return std::string(info.param.name); });

// The reader's own buffer must not split a CR LF pair or lose a byte at its
// edges: compare with a plain translation for CR LF placed across them.
TEST(TextReaderBuffer, CrLfAtEveryOffsetAroundTheBufferEdge) {
    platform::calls = platform::system_calls;
    test::temp_folder folder;
    // The offsets lie on both sides of 8192. At 8191 the CR is the last of the first 8192 bytes
    // and the LF comes right after them.
    for (std::size_t at = 8185; at < 8200; ++at) {
        std::string bytes(at, 'x');
        bytes += "\r\nyy\r\rz\r\n";
        std::string expected(at, 'x');
        expected += "\nyy\r\rz\n";
        const std::string path = folder.path("in.txt");
        test::write_file(path, bytes);
        platform::text_reader reader;
        ASSERT_TRUE(reader.open(path.c_str()));
        std::string got;
        char piece[1024];
        long n;
        while ((n = reader.read_line(piece, sizeof piece)) > 0) got.append(piece, static_cast<std::size_t>(n));
        EXPECT_EQ(expected, got) << "CR LF at " << at;
    }
}

TEST(TextReaderErrors, ReadErrorIsNotTheEnd) {
    platform::calls = platform::system_calls;
    test::temp_folder folder;
    const std::string path = folder.path("in.txt");
    test::write_file(path, "abc\n");
    platform::text_reader reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    test::call_faults faults;
    faults.fail_at = 1;
    // The file was opened before the wrappers went in, so the first counted call is the read, and
    // its handle has no known role.
    test::install_call_faults(faults, path, "");
    char piece[64];
    EXPECT_EQ(-1, reader.read_line(piece, sizeof piece));
    EXPECT_FALSE(reader.eof());
    EXPECT_EQ("read unknown", faults.failed);
    // faults is destroyed before reader, which was declared earlier, so the wrappers that point at
    // it must be out of the table by then.
    platform::calls = platform::system_calls;
}

TEST(TextReaderErrors, DirectoryCannotBeOpened) {
    platform::calls = platform::system_calls;
    test::temp_folder folder;
    platform::text_reader reader;
    // On POSIX a plain open for reading succeeds on a folder and only the read fails, so open
    // itself has to refuse it.
    EXPECT_FALSE(reader.open(folder.path().c_str()));
}

}  // namespace
