#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "convert/wav_header.h"
#include "tests/support/messages.h"

namespace {

using murlane::wav_data_count;

std::string bytes_of(const murlane::wav_header_record& header) {
    const auto bytes = murlane::encode_wav_header(header);
    return std::string(bytes.begin(), bytes.end());
}

TEST(WavHeader, EncodesEveryFieldLittleEndian) {
    // 100 samples: RIFF size 236, data size 200; PCM, mono, 22050 Hz, 16 bits.
    const std::string expected = test::from_hex(
        "52494646" "ec000000" "57415645" "666d7420" "10000000" "0100" "0100"
        "22560000" "44ac0000" "0200" "1000" "64617461" "c8000000");
    EXPECT_EQ(expected, bytes_of(murlane::wav_header_for(200)));
}

TEST(WavHeader, SizesReachTheTopOfTheirRange) {
    const auto header = murlane::wav_header_for(0xFFFFFFFFu - 36);
    EXPECT_EQ(0xFFFFFFFFu, header.riff_size);
    EXPECT_EQ(test::from_hex("ffffffff"), bytes_of(header).substr(4, 4));
    EXPECT_EQ(test::from_hex("dbffffff"), bytes_of(header).substr(40, 4));
}

struct count_case {
    const char* name;
    std::vector<std::pair<std::uint32_t, bool>> blocks;  // bytes offered, admitted?
    std::uint32_t total;
};

void PrintTo(const count_case& c, std::ostream* os) { *os << c.name; }

class DataCount : public ::testing::TestWithParam<count_case> {};

TEST_P(DataCount, NeverLetsEitherSizeWrap) {
    wav_data_count count;
    for (const auto& block : GetParam().blocks)
        EXPECT_EQ(block.second, count.admit(block.first)) << block.first;
    EXPECT_EQ(GetParam().total, count.total());
    EXPECT_LE(std::uint64_t{count.total()} + 36, 0xFFFFFFFFull);
}

const std::uint32_t block = 8192;  // a full block of 4096 samples

INSTANTIATE_TEST_SUITE_P(
    Limits, DataCount,
    ::testing::Values(
        count_case{"Ordinary", {{block, true}, {200, true}}, block + 200},
        // The largest count whose RIFF size still fits in 32 bits.
        count_case{"ExactlyFull", {{0xFFFFFFFFu - 36, true}, {2, false}}, 0xFFFFFFFFu - 36},
        count_case{"OneByteTooMany", {{0xFFFFFFFFu - 35, false}}, 0},
        // Under the threshold but a full block would carry the RIFF size past 4 GiB.
        count_case{"BlockNearTheTop", {{wav_data_count::threshold, true}, {block, false}},
                   wav_data_count::threshold},
        // Past the threshold nothing more is written, even a block that would fit.
        count_case{"PastThreshold", {{wav_data_count::threshold + 2, true}, {2, false}},
                   wav_data_count::threshold + 2},
        // Once a block is dropped, so is every later one, however small.
        count_case{"StaysFrozen", {{0xFFFFFFFFu - 36 - 100, true}, {block, false}, {2, false}},
                   0xFFFFFFFFu - 36 - 100}),
    [](const ::testing::TestParamInfo<count_case>& info) { return std::string(info.param.name); });

}  // namespace
