// What a listener hears of each kind of sound, measured alike on the
// default engine and on the real Japanese voice jp1 speaking the same
// lines (tests/engine/cues.h), each bound against jp1's figure of the same
// run. Skipped where the build was not given the real synthesizer
// (MURLANE_REAL_SYNTH).
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/cues.h"
#include "tests/engine/jp1.h"

namespace {

using namespace engine_test;

class Cues : public ::testing::Test {
protected:
    void SetUp() override {
        if (!jp1_available()) GTEST_SKIP() << "no real synthesizer given (MURLANE_REAL_SYNTH)";
    }
};

// Each figure within `bound` of jp1's.
void near_jp1s(const std::vector<cue_figure>& figures, double bound) {
    ASSERT_FALSE(figures.empty());
    for (const cue_figure& f : figures) EXPECT_NEAR(f.jp1, f.ours, bound) << f.what;
}

TEST_F(Cues, NasalMurmursAsStrongAsJp1s) {
    const std::vector<cue_figure> figures = nasal_murmurs();
    ASSERT_EQ(6u, figures.size());
    near_jp1s({figures.begin(), figures.begin() + 3}, 3);  // the murmur
    near_jp1s({figures.begin() + 3, figures.end()}, 6);    // its 0.5-1.5 kHz
}

TEST_F(Cues, NoFixedLineAboveTheFormantsThatJp1Lacks) {
    for (const cue_figure& f : fixed_lines()) EXPECT_TRUE(f.ours == 0 || f.jp1 > 0) << f.what << ": " << f.ours;
}

TEST_F(Cues, UpperOctavesAsBrightAsJp1s) { near_jp1s(upper_octaves(), 2); }

TEST_F(Cues, VowelsAsClearAsJp1sAndTheirPeriodsDoNotDrift) {
    near_jp1s(vowel_clarity(), 1);
    for (const cue_figure& f : vowel_drift()) EXPECT_GE(f.ours, f.jp1 - 1) << f.what;
}

TEST_F(Cues, AspirationAsLongAsJp1sBeforeEachVowel) { near_jp1s(voice_onsets(), 10); }

TEST_F(Cues, BurstsAsLoudAsJp1sBeforeEachVowel) { near_jp1s(bursts(), 3); }

TEST_F(Cues, HAsLoudAndAsLowAsJp1s) {
    near_jp1s(h_levels(), 4);
    for (const cue_figure& f : h_centroids()) EXPECT_NEAR(f.jp1, f.ours, 0.25 * f.jp1) << f.what;
}

TEST_F(Cues, ClosuresAsFaintAsJp1s) {
    for (const cue_figure& f : closure_floors()) {
        EXPECT_GE(f.ours, -45) << f.what;
        EXPECT_LE(f.ours, f.jp1 + 6) << f.what;
    }
}

TEST_F(Cues, DZIsAnAffricateAsJp1s) { near_jp1s(dz_centroid(), 500); }

// Nearer jp1 than another real Japanese voice was on the same file (9.9).
TEST_F(Cues, XPhoWithinNineDecibelsOfJp1sMelBands) {
    for (const cue_figure& f : mel_distance()) EXPECT_LE(f.ours, 9) << f.what;
}

}  // namespace
