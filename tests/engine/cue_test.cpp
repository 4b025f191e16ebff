// What a listener hears of each kind of sound, measured alike on the
// default engine and on the real Japanese voice jp1 speaking the same
// lines, each bound against jp1's figure of the same run. Skipped where
// the build was not given the real synthesizer (MURLANE_REAL_SYNTH).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/engine/analysis.h"
#include "tests/engine/jp1.h"
#include "tests/engine/render.h"

namespace {

using namespace engine_test;

std::string line(const std::string& phone, int ms) { return phone + " " + std::to_string(ms) + " 0 120 100 120"; }

// The same lines from both voices.
struct both {
    std::vector<short> ours, jp1;
};
both spoken(const std::vector<std::string>& lines) {
    return {render(lines).samples, jp1_speaks(lines)};
}

class Cues : public ::testing::Test {
protected:
    void SetUp() override {
        if (!jp1_available()) GTEST_SKIP() << "no real synthesizer given (MURLANE_REAL_SYNTH)";
    }
};

TEST_F(Cues, NasalMurmursAsStrongAsJp1s) {
    // The middle 50 ms of a 100 ms nasal between two /a/, against the
    // middle 100 ms of the vowel after it: its level, and its 0.5-1.5 kHz.
    for (const char* nasal : {"m", "n", "N"}) {
        const both r = spoken({"_ 50", line("a", 150), line(nasal, 100), line("a", 200), "_ 50"});
        auto murmur = [](const std::vector<short>& x, double& level, double& band) {
            const double vowel = analysis::level_db(x, at_ms(350), at_ms(100));
            level = analysis::level_db(x, at_ms(225), at_ms(50)) - vowel;
            const std::vector<double> b = analysis::band_levels(x, at_ms(225), at_ms(50), {0, 500, 1500, 11025});
            // The band's share of the whole, as a level against the vowel.
            const double whole = 10 * std::log10(std::pow(10, b[0] / 10) + std::pow(10, b[1] / 10) + std::pow(10, b[2] / 10));
            band = level + b[1] - whole;
        };
        double level, band, jp1_level, jp1_band;
        murmur(r.ours, level, band);
        murmur(r.jp1, jp1_level, jp1_band);
        EXPECT_NEAR(jp1_level, level, 3) << nasal << " murmur, dB re the vowel";
        EXPECT_NEAR(jp1_band, band, 6) << nasal << " 0.5-1.5 kHz, dB re the vowel";
    }
}

TEST_F(Cues, ClosuresAsFaintAsJp1s) {
    // The quietest 10 ms of a voiceless closure against the vowel before.
    for (const char* stop : {"p", "t", "k"}) {
        const both r = spoken({"_ 50", line("a", 150), line(stop, 100), line("a", 150), "_ 50"});
        auto floor = [](const std::vector<short>& x) {
            return analysis::lowest_level_db(x, at_ms(200), at_ms(60), at_ms(10)) -
                   analysis::level_db(x, at_ms(100), at_ms(80));
        };
        EXPECT_GE(floor(r.ours), -45) << stop;
        EXPECT_LE(floor(r.ours), floor(r.jp1) + 6) << stop;
    }
}

TEST_F(Cues, DZIsAnAffricateAsJp1s) {
    // The centroid above 1 kHz of the 512 samples around the loudest part
    // (above 2 kHz) of the consonant.
    const both r = spoken({"_ 50", line("a", 150), line("dZ", 120), line("a", 150), "_ 50"});
    auto centroid = [](const std::vector<short>& x) {
        const std::vector<double> high = analysis::band_envelope_db(x, at_ms(200), at_ms(120), 2000, 11025, 512);
        const std::size_t loudest = static_cast<std::size_t>(std::max_element(high.begin(), high.end()) - high.begin());
        return analysis::spectral_centroid(x, at_ms(200.0 + static_cast<double>(loudest)) - 256, 512, 1000);
    };
    EXPECT_NEAR(centroid(r.jp1), centroid(r.ours), 500);
}

}  // namespace
