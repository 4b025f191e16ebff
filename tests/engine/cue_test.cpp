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

const char* const vowels[] = {"a", "i", "u", "e", "o"};

TEST_F(Cues, NoFixedLineAboveTheFormantsThatJp1Lacks) {
    const both r = spoken(pho_file(X_PHO));
    const std::vector<analysis::fixed_peak> ours =
        analysis::fixed_peaks(analysis::long_term_spectrum_db(r.ours, 0, r.ours.size()), 2500, 6);
    const std::vector<analysis::fixed_peak> jp1s =
        analysis::fixed_peaks(analysis::long_term_spectrum_db(r.jp1, 0, r.jp1.size()), 2500, 6);
    for (const analysis::fixed_peak& p : ours)
        EXPECT_TRUE(std::any_of(jp1s.begin(), jp1s.end(),
                                [&](const analysis::fixed_peak& q) { return std::abs(q.hz - p.hz) < 200; }))
            << "a line at " << p.hz << " Hz, " << p.excess_db << " dB over its surroundings";
}

TEST_F(Cues, UpperOctavesAsBrightAsJp1s) {
    // Octave bands over x.pho, against the 500 Hz band.
    const double centres[] = {500, 2000, 4000, 8000};
    std::vector<double> edges;
    for (double c : centres) edges.push_back(c / std::sqrt(2.0)), edges.push_back(c * std::sqrt(2.0));
    const both r = spoken(pho_file(X_PHO));
    const std::vector<double> ours = analysis::band_levels(r.ours, 0, r.ours.size(), edges);
    const std::vector<double> jp1 = analysis::band_levels(r.jp1, 0, r.jp1.size(), edges);
    for (std::size_t i = 1; i < std::size(centres); ++i)
        EXPECT_NEAR(jp1[2 * i], ours[2 * i], 2) << centres[i] << " Hz";
}

TEST_F(Cues, VowelsAsClearAsJp1sAndTheirPeriodsDoNotDrift) {
    // 4-8 kHz of a 600 ms vowel at 120 Hz: harmonics to noise from period to
    // period, and from each frame to the one 300 ms later.
    for (const char* v : vowels) {
        const both r = spoken({"_ 50", line(v, 600), "_ 50"});
        auto clarity = [](const std::vector<short>& x) {
            return analysis::harmonics_to_noise_db(x, at_ms(150), at_ms(400), 120, 4000, 8000);
        };
        auto lagged = [](const std::vector<short>& x) {
            return analysis::lagged_harmonics_to_noise_db(x, at_ms(150), at_ms(450), 120, 4000, 8000, 0.3);
        };
        EXPECT_NEAR(clarity(r.jp1), clarity(r.ours), 1) << v;
        EXPECT_GE(lagged(r.ours), lagged(r.jp1) - 1) << v << ", 300 ms on";
    }
}

// A stop between /a/ and each vowel, measured by analysis::release_of
// against the vowel after it.
struct release_pair {
    analysis::stop_release ours, jp1;
};
release_pair released(const char* stop, const char* vowel) {
    const both r = spoken({"_ 50", line("a", 150), line(stop, 100), line(vowel, 200), "_ 50"});
    return {analysis::release_of(r.ours, at_ms(200), at_ms(100), at_ms(350)),
            analysis::release_of(r.jp1, at_ms(200), at_ms(100), at_ms(350))};
}

TEST_F(Cues, AspirationAsLongAsJp1sBeforeEachVowel) {
    for (const char* stop : {"t", "k"})
        for (const char* v : vowels) {
            const release_pair r = released(stop, v);
            EXPECT_NEAR(r.jp1.voice_onset_ms, r.ours.voice_onset_ms, 10) << stop << v;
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
