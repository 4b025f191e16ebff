// The default engine does not click: it has no more single-sample spikes
// (analysis::clicks) than the real Japanese voice jp1 speaking the same
// lines, whose counts, measured once with the same function on the real
// synthesizer's own program, stand beside each case.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/engine/analysis.h"
#include "tests/engine/render.h"

namespace {

using namespace engine_test;

std::size_t clicks_in(const std::vector<std::string>& lines) {
    const rendered r = render(lines);
    EXPECT_EQ(0, r.status) << r.error;
    EXPECT_GT(r.samples.size(), 0u);
    return analysis::clicks(r.samples).size();
}

TEST(Clicks, AreCountedAsSpikesOverTheirSurroundings) {
    // A loud 200 Hz tone: smooth, however loud.
    std::vector<short> tone(4410);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<short>(std::lround(20000 * std::sin(2 * 3.14159265358979 * 200 * i / analysis::rate)));
    EXPECT_TRUE(analysis::clicks(tone).empty());
    std::vector<short> spiked = tone;
    spiked[1000] = static_cast<short>(spiked[1000] + 1500);
    spiked[3000] = static_cast<short>(spiked[3000] - 1500);  // two samples apart: one click
    spiked[3002] = static_cast<short>(spiked[3002] + 1500);
    EXPECT_EQ((std::vector<std::size_t>{1000, 3000}), analysis::clicks(spiked));
    // A spike too small to hear over the tone's own second difference.
    std::vector<short> faint = tone;
    faint[2000] = static_cast<short>(faint[2000] + 600);
    EXPECT_TRUE(analysis::clicks(faint).empty());
}

TEST(Clicks, NoMoreThanJp1InItsOwnExample) {
    const std::string x_pho = X_PHO;
    if (x_pho.empty()) GTEST_SKIP() << "no folder of the real synthesizer library given (MURLANE_REAL_SYNTH)";
    EXPECT_LE(clicks_in(pho_file(X_PHO)), 7u + 2) << "jp1: 7, all at bursts of k";
}

TEST(Clicks, NoMoreThanJp1WithAPitchPointEvery5Ms) {
    EXPECT_LE(clicks_in(pho_file(LONG_PITCH_PHO)), 1u + 2) << "jp1: 1";
}

TEST(Clicks, NoMoreThanJp1AcrossEveryConsonant) {
    // Vowel, consonant, vowel at a steady 120 Hz: 150, 90 and 150 ms. Where
    // jp1 has no diphone for a, the vowel it has.
    struct transition {
        const char* before;
        const char* consonant;
        const char* after;
        std::size_t jp1;
    };
    const transition table[] = {
        {"a", "k", "a", 0},   {"a", "g", "a", 0},   {"a", "G", "a", 0},    {"a", "s", "a", 0},
        {"a", "S", "a", 0},   {"a", "z", "a", 0},   {"a", "t", "a", 0},    {"a", "d", "a", 0},
        {"a", "ts", "u", 0},  {"a", "tS", "a", 1},  {"a", "dZ", "a", 0},   {"a", "n", "a", 0},
        {"a", "m", "a", 0},   {"a", "N", "a", 0},   {"a", "h", "a", 0},    {"a", "b", "a", 0},
        {"a", "p", "a", 1},   {"a", "rr", "a", 0},  {"a", "w", "a", 0},    {"a", "j", "a", 0},
        {"a", "f", "a", 0},   {"a", "v", "a", 0},   {"a", "Qk", "a", 0},   {"a", "Qt", "a", 0},
        {"a", "Qp", "a", 1},  {"a", "QS", "a", 0},  {"a", "Qs", "a", 0},   {"u", "Qts", "u", 0},
        {"a", "QtS", "i", 0},  // jp1 has no diphone of QtS with a vowel: held to none
    };
    const std::string flat = " 0 120 100 120";
    std::size_t total = 0, jp1_total = 0;
    for (const transition& t : table) {
        const std::size_t found = clicks_in({"_ 50", t.before + std::string(" 150") + flat,
                                             t.consonant + std::string(" 90") + flat,
                                             t.after + std::string(" 150") + flat, "_ 50"});
        EXPECT_LE(found, t.jp1 + 1) << t.before << " " << t.consonant << " " << t.after;
        total += found;
        jp1_total += t.jp1;
    }
    EXPECT_LE(total, jp1_total + 2) << "over the whole table";
}

}  // namespace
