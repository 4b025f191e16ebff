// How the default engine sounds beside the real Japanese voice jp1. Each
// jp1 figure below was measured once, with the functions of analysis.h, on
// the real synthesizer's own program speaking the same lines with jp1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "tests/engine/analysis.h"
#include "tests/engine/render.h"

namespace {

using namespace engine_test;

const std::string flat = " 0 120 100 120";  // a steady 120 Hz

std::string line(const std::string& phone, int ms) { return phone + " " + std::to_string(ms) + flat; }

// A vowel, a consonant or pause, a vowel: the material of most cases here.
rendered between(const std::string& v1, int v1_ms, const std::string& middle, int middle_ms,
                 const std::string& v2, int v2_ms) {
    return render({line(v1, v1_ms), line(middle, middle_ms), line(v2, v2_ms)});
}

const char* const vowel_names[] = {"a", "i", "u", "e", "o"};

// ---- Spectrum ----

struct band_case {
    double from_hz, to_hz;
    double jp1_db;  // relative to 0-1 kHz
    double tolerance_db;
};

TEST(Sound, UpperSpectrumOfASteadyVowel) {
    // Over 100 to 350 ms of a 400 ms /a/ at 120 Hz, after 50 ms of pause.
    const band_case bands[] = {{1000, 2000, -14.3, 6}, {2000, 3000, -28.4, 6}, {3000, 4000, -27.2, 6},
                               {4000, 5000, -30.8, 6}, {5000, 8000, -40.9, 10}, {8000, 11025, -43.1, 10}};
    const rendered r = render({"_ 50", line("a", 400), "_ 50"});
    std::vector<double> edges = {0, bands[0].from_hz};
    for (const band_case& b : bands) edges.push_back(b.to_hz);
    const std::vector<double> db = analysis::band_levels(r.samples, at_ms(150), at_ms(250), edges);
    for (std::size_t i = 0; i < std::size(bands); ++i)
        EXPECT_NEAR(bands[i].jp1_db, db[i + 1], bands[i].tolerance_db)
            << bands[i].from_hz << " to " << bands[i].to_hz << " Hz";
}

TEST(Sound, LongTermSpectrumOfTheExample) {
    // Octave bands over the whole example, relative to the 500 Hz band.
    const double centres[] = {125, 250, 500, 1000, 2000, 4000, 8000};
    const double jp1_db[] = {10.3, 7.3, 0, -5.8, -15.3, -15.7, -15.7};
    std::vector<double> edges;
    for (double c : centres) edges.push_back(c / std::sqrt(2.0));
    edges.push_back(centres[6] * std::sqrt(2.0));
    const rendered r = render(pho_file(EXAMPLE_PATH));
    const std::vector<double> db = analysis::band_levels(r.samples, 0, r.samples.size(), edges, 2);
    for (std::size_t i = 0; i < std::size(centres); ++i) EXPECT_NEAR(jp1_db[i], db[i], 6) << centres[i] << " Hz";
}

TEST(Sound, VowelFormantsAsJp1s) {
    // Linear prediction over 100 ms of a steady vowel, as jp1 measures:
    // F2 of a 1379 and o 832 Hz; B1 of i 92 and u 144 Hz (the estimate's
    // own spread is some 20 %); in a, a fourth formant near 4 kHz (3971).
    struct vowel_case {
        const char* vowel;
        double jp1_f2_hz, jp1_b1_hz;  // 0: not compared
    };
    for (const vowel_case& c : {vowel_case{"a", 1379, 0}, vowel_case{"o", 832, 0}, vowel_case{"i", 0, 92},
                                vowel_case{"u", 0, 144}}) {
        const rendered r = render({"_ 50", line(c.vowel, 400), "_ 50"});
        const std::vector<analysis::formant> f = analysis::formant_peaks(r.samples, at_ms(150), at_ms(100));
        ASSERT_GE(f.size(), 3u) << c.vowel;
        if (c.jp1_f2_hz > 0) {
            EXPECT_NEAR(c.jp1_f2_hz, f[1].hz, 0.1 * c.jp1_f2_hz) << c.vowel;
        }
        if (c.jp1_b1_hz > 0) {
            EXPECT_NEAR(c.jp1_b1_hz, f[0].bandwidth_hz, 0.25 * c.jp1_b1_hz) << c.vowel;
        }
        if (c.vowel == std::string("a")) {
            EXPECT_TRUE(std::any_of(f.begin(), f.end(),
                                    [](const analysis::formant& p) { return p.hz > 3600 && p.hz < 4200; }));
        }
    }
}

TEST(Sound, VowelsAsClearAsJp1sAtTheTop) {
    // Harmonics to noise between 4 and 8 kHz over 100 to 300 ms of a 400 ms
    // vowel at 120 Hz: at most 5 dB under jp1's. Breath, jitter or a pitch
    // wander too fast for the periods to line up up there make it hoarse.
    struct vowel_case {
        const char* vowel;
        double jp1_db;
    };
    for (const vowel_case& c : {vowel_case{"a", 5.7}, vowel_case{"i", 3.3}, vowel_case{"u", 4.4},
                                vowel_case{"e", 4.4}, vowel_case{"o", 6.5}}) {
        const rendered r = render({"_ 50", line(c.vowel, 400), "_ 50"});
        EXPECT_GE(analysis::harmonics_to_noise_db(r.samples, at_ms(150), at_ms(200), 120, 4000, 8000), c.jp1_db - 5)
            << c.vowel;
    }
}

// ---- Boundaries ----

TEST(Sound, NoClickWhereAVowelEnds) {
    // The peak of the first 10 ms after the first vowel, against that
    // vowel's peak over its last 35 ms: at most 1.10 (jp1's worst: 1.03).
    for (const char* middle : {"_", "h"})
        for (const char* v1 : vowel_names)
            for (const char* v2 : vowel_names) {
                const rendered r = between(v1, 200, middle, 80, v2, 150);
                const double ratio = double(analysis::peak(r.samples, at_ms(200), at_ms(10))) /
                                     analysis::peak(r.samples, at_ms(165), at_ms(35));
                EXPECT_LE(ratio, 1.10) << v1 << " " << middle << " " << v2;
            }
}

// ---- Consonants ----

TEST(Sound, HIsBelowTheVowelsAsJp1s) {
    // h's middle 40 ms against the vowel's middle 100 ms; jp1 (80 ms of h):
    // a -10.8, i -4.0, u -5.0, e -3.7, o +1.1 dB. The voice's h has one
    // level under every vowel, where jp1's spans 12 dB: within 7 dB.
    const double jp1_db[] = {-10.8, -4.0, -5.0, -3.7, 1.1};
    for (std::size_t i = 0; i < std::size(vowel_names); ++i) {
        const char* v = vowel_names[i];
        const rendered r = between(v, 200, "h", 80, v, 150);
        const double vowel = analysis::level_db(r.samples, at_ms(50), at_ms(100));
        EXPECT_NEAR(jp1_db[i], analysis::level_db(r.samples, at_ms(220), at_ms(40)) - vowel, 7) << v;
    }
}

TEST(Sound, TheTapDipsWithoutClosing) {
    // The quietest 10 ms in and around a 60 ms tap, against the vowel
    // before it (jp1: a 3.0, o 2.8, e 1.7 dB), and the longest run of
    // milliseconds more than 20 dB under the vowel, 5 ms windows (jp1: 0).
    for (const char* v : {"a", "o", "e"}) {
        const rendered r = between(v, 150, "rr", 60, v, 150);
        const double vowel = analysis::level_db(r.samples, at_ms(50), at_ms(80));
        EXPECT_LE(vowel - analysis::lowest_level_db(r.samples, at_ms(140), at_ms(80), at_ms(10)), 10) << v;
        int run = 0, longest = 0;
        for (double db : analysis::band_envelope_db(r.samples, at_ms(130), at_ms(100), 0, 11025, at_ms(5))) {
            run = db < vowel - 20 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        EXPECT_LE(longest, 15) << v;
    }
}

TEST(Sound, StopsBurstAsJp1Does) {
    // Each stop between two /a/, 100 ms, measured by analysis::release_of.
    // jp1: bursts over the vowel p -0.6, t -33.8, k +10.6 dB, rising in
    // 1 ms (p, k); t's spectrum peaks at 9216 Hz; voicing starts p 9, t 28,
    // k 27 ms after the release.
    struct stop_case {
        const char* name;
        double jp1_burst_db;
        double jp1_voice_onset_ms;
    };
    for (const stop_case& s : {stop_case{"p", -0.6, 9}, stop_case{"t", -33.8, 28}, stop_case{"k", 10.6, 27}}) {
        const rendered r = between("a", 150, s.name, 100, "a", 150);
        const analysis::stop_release release = analysis::release_of(r.samples, at_ms(150), at_ms(100), at_ms(50));
        EXPECT_GE(release.burst_db, s.jp1_burst_db - 3) << s.name;
        if (s.name != std::string("t")) {  // jp1's t frication builds up slowly
            EXPECT_LE(release.rise_ms, 3) << s.name;
        }
        EXPECT_NEAR(s.jp1_voice_onset_ms, release.voice_onset_ms, 10) << s.name;
    }
    const rendered t = between("a", 150, "t", 100, "a", 150);
    const analysis::stop_release release = analysis::release_of(t.samples, at_ms(150), at_ms(100), at_ms(50));
    EXPECT_GE(release.peak_hz, 6000);
}

TEST(Sound, ClosuresAreNotDeadSilence) {
    // The middle of a voiceless closure, single or geminate: a faint
    // breath, as jp1's recordings have, not samples that are all zero.
    for (const std::vector<std::string>& stop :
         std::vector<std::vector<std::string>>{{line("k", 100)}, {line("Q", 80), line("k", 80)}, {line("Qt", 160)}}) {
        std::vector<std::string> text = {line("a", 150)};
        text.insert(text.end(), stop.begin(), stop.end());
        text.push_back(line("a", 150));
        const rendered r = render(text);
        const std::size_t from = at_ms(170), count = at_ms(30);
        const auto zeros = std::count(r.samples.begin() + static_cast<std::ptrdiff_t>(from),
                                      r.samples.begin() + static_cast<std::ptrdiff_t>(from + count), 0);
        EXPECT_LT(static_cast<std::size_t>(zeros), count / 2) << stop[0];
        // jp1's closures are some 33 dB under the vowel.
        EXPECT_LT(analysis::level_db(r.samples, from, count), analysis::level_db(r.samples, at_ms(50), at_ms(80)) - 27)
            << stop[0] << " stays closed";
    }
}

TEST(Sound, FricationCentresAsJp1s) {
    // The centroid above 1 kHz of the 512 samples around the loudest part
    // (above 2 kHz) of a 120 ms consonant; jp1's in the same contexts.
    struct fricative_case {
        const char *before, *name, *after;
        double jp1_hz;
    };
    const fricative_case cases[] = {{"a", "s", "a", 7608}, {"a", "S", "i", 5329}, {"a", "ts", "u", 8472},
                                    {"a", "tS", "i", 5475}, {"a", "z", "a", 8668}};
    for (const fricative_case& c : cases) {
        const rendered r = between(c.before, 150, c.name, 120, c.after, 150);
        const std::vector<double> high =
            analysis::band_envelope_db(r.samples, at_ms(150), at_ms(120), 2000, 11025, 512);
        const std::size_t loudest = static_cast<std::size_t>(std::max_element(high.begin(), high.end()) - high.begin());
        const double centroid = analysis::spectral_centroid(r.samples, at_ms(150.0 + loudest) - 256, 512, 1000);
        EXPECT_NEAR(c.jp1_hz, centroid, 0.15 * c.jp1_hz) << c.name;
    }
}

TEST(Sound, VowelsDieAwayAndBeginAgainAtAPause) {
    // Between the last millisecond at 3 dB under the vowel and the first at
    // 40 dB under it, 5 ms windows, around a 200 ms pause. jp1: falls of
    // 32 to 52 ms, rises of 34 to 65 ms.
    for (const char* v : vowel_names) {
        const rendered r = render({"_ 100", line(v, 200), "_ 200", line(v, 200), "_ 100"});
        const double vowel = analysis::level_db(r.samples, at_ms(150), at_ms(100));
        const std::vector<double> db = analysis::band_envelope_db(r.samples, 0, r.samples.size(), 0, 11025, at_ms(5));
        std::size_t fall_from = 0, rise_to = 700;
        for (std::size_t i = 100; i < 400; ++i)
            if (db[i] >= vowel - 3) fall_from = i;
        std::size_t fall_to = fall_from;
        while (db[fall_to] > vowel - 40) ++fall_to;
        for (std::size_t i = 700; i > 300; --i)
            if (db[i] <= vowel - 40) {
                rise_to = i;
                break;
            }
        std::size_t rise_from = rise_to;
        while (db[rise_from] < vowel - 3) ++rise_from;
        EXPECT_GE(fall_to - fall_from, 25u) << v;
        EXPECT_GE(rise_from - rise_to, 25u) << v;
    }
}

TEST(Sound, VoicelessStopsAreAspiratedVoicedOnesAreNot) {
    // Audible unvoiced milliseconds from the stop's start to 50 ms into the
    // vowel after it. jp1: p 10, t 4, k 7; b, d, g 0.
    struct stop_case {
        const char* voiceless;
        const char* voiced;
    };
    for (const stop_case& s : {stop_case{"p", "b"}, stop_case{"t", "d"}, stop_case{"k", "g"}}) {
        const rendered unvoiced = between("a", 150, s.voiceless, 100, "a", 150);
        const rendered voiced = between("a", 150, s.voiced, 100, "a", 150);
        const double unvoiced_ms = analysis::unvoiced_ms(unvoiced.samples, at_ms(150), at_ms(150),
                                                         analysis::level_db(unvoiced.samples, at_ms(50), at_ms(80)));
        const double voiced_ms = analysis::unvoiced_ms(voiced.samples, at_ms(150), at_ms(150),
                                                       analysis::level_db(voiced.samples, at_ms(50), at_ms(80)));
        EXPECT_GE(unvoiced_ms, 5) << s.voiceless;
        EXPECT_LE(voiced_ms, 2) << s.voiced;
    }
}

TEST(Sound, NAndMDifferInTheirTransitions) {
    // The 1.5-2.5 kHz band (against 0.3-1.5 kHz) in the 24 ms of /a/ on
    // each side of the nasal: n's higher locus lifts it. jp1, n over m:
    // +8.6 dB before the nasal, +3.2 dB after.
    const std::vector<double> edges = {300, 1500, 2500};
    const rendered n = between("a", 150, "n", 80, "a", 150);
    const rendered m = between("a", 150, "m", 80, "a", 150);
    auto f2_band = [&](const rendered& r, double from_ms) {
        return analysis::band_levels(r.samples, at_ms(from_ms), at_ms(24), edges)[1];
    };
    EXPECT_GE(f2_band(n, 126) - f2_band(m, 126), 3) << "out of the vowel";
    EXPECT_GE(f2_band(n, 230) - f2_band(m, 230), 3) << "into the vowel";
}

TEST(Sound, NasalMurmursAsJp1sAndEachItsOwn) {
    // The middle 50 ms of a 100 ms nasal between two vowels: 0.5-1.5 kHz and
    // 1.5-4 kHz against 0-0.5 kHz, within 8 dB of jp1's; and N, n and m told
    // apart, each pair at least 3 dB apart in one of the bands.
    struct murmur_case {
        const char *vowel, *nasal;
        double jp1_middle_db, jp1_high_db;
    };
    const murmur_case cases[] = {{"a", "N", -20.6, -36.5}, {"a", "n", -34.6, -43.4}, {"a", "m", -37.1, -36.9},
                                 {"o", "N", -22.7, -37.3}, {"o", "n", -36.7, -48.9}, {"o", "m", -31.9, -46.5}};
    std::vector<std::vector<double>> bands;
    for (const murmur_case& c : cases) {
        const rendered r = render({"_ 50", line(c.vowel, 150), line(c.nasal, 100), line(c.vowel, 150), "_ 50"});
        bands.push_back(analysis::band_levels(r.samples, at_ms(225), at_ms(50), {0, 500, 1500, 4000}));
        EXPECT_NEAR(c.jp1_middle_db, bands.back()[1], 8) << c.vowel << " " << c.nasal;
        EXPECT_NEAR(c.jp1_high_db, bands.back()[2], 8) << c.vowel << " " << c.nasal;
    }
    for (std::size_t vowel = 0; vowel < 6; vowel += 3)
        for (std::size_t i = vowel; i < vowel + 3; ++i)
            for (std::size_t j = i + 1; j < vowel + 3; ++j)
                EXPECT_GE(std::max(std::abs(bands[i][1] - bands[j][1]), std::abs(bands[i][2] - bands[j][2])), 3)
                    << cases[i].nasal << " and " << cases[j].nasal;
}

TEST(Sound, DevoicedVowelsCarryNoVoicing) {
    // Between s and S, as in "sushi": voicing at the pitch in the vowel's
    // middle, devoiced against voiced. (After k the voicing of a close
    // vowel starts late, as jp1's does.)
    for (const char* v : {"u", "i"}) {
        auto vowel_voicing = [&](const std::string& name) {
            const rendered r = render({line("a", 150), line("s", 70), line(name, 80), line("S", 90), line("i", 150)});
            EXPECT_EQ(0, r.status) << r.error;
            return analysis::voicing(r.samples, at_ms(230), at_ms(60), 120);
        };
        EXPECT_GT(vowel_voicing(v), 0.9) << v;
        EXPECT_LT(vowel_voicing(std::string(v) + "_0"), 0.2) << v << "_0";
    }
}

// ---- Not mechanical, and still deterministic ----

TEST(Sound, PitchHoldsAsJp1sWithBreathInTheVoice) {
    // 30 ms frames over 100 to 350 ms of a 400 ms /a/ held at 120 Hz.
    // jp1: 0.18 % deviation, its periods lining up hundreds of ms on; the
    // engine's own pitch tests allow 3 % from the target.
    const rendered r = render({"_ 50", line("a", 400), "_ 50"});
    const analysis::pitch_spread spread = analysis::pitch_variation(r.samples, at_ms(150), at_ms(250), 120);
    EXPECT_LE(spread.deviation, 0.003);
    EXPECT_LE(spread.largest_offset, 0.03);
    // Breath in the voice: no exact repetition (jp1: 0.972).
    EXPECT_LE(analysis::periodicity(r.samples, at_ms(150), at_ms(200)), 0.985);
}

TEST(Sound, SameTextSameBytes) {
    const std::vector<std::string> text = pho_file(EXAMPLE_PATH);
    const rendered first = render(text);
    const rendered again = render(text);
    ASSERT_FALSE(first.samples.empty());
    EXPECT_EQ(first.samples, again.samples);
}

// ---- Loudness ----

TEST(Sound, LoudnessOfTheExample) {
    // jp1 speaks it at an RMS of 0.196 of full scale.
    const rendered r = render(pho_file(EXAMPLE_PATH));
    const double db = 20 * std::log10(analysis::rms(r.samples, 0, r.samples.size()) / 32768 / 0.196);
    EXPECT_NEAR(0, db, 3);
}

TEST(Sound, LimitedSmoothlyAtVolumeEight) {
    const std::vector<std::string> text = pho_file(EXAMPLE_PATH);
    const rendered one = render(text, 1.0f);
    const rendered loud = render(text, 8.0f);
    ASSERT_EQ(one.samples.size(), loud.samples.size());
    const analysis::clipping c = analysis::clipped(loud.samples);
    EXPECT_LE(c.samples, loud.samples.size() / 1000);
    EXPECT_LE(c.longest_run, 2u);
}

TEST(Sound, LimitingKeepsTheBalanceOfVowelsAndFricatives) {
    // jp1 clips at volume 8; the engine's limiter must not lift s against
    // the vowels it takes down, nor pump within a vowel.
    for (const char* v : {"a", "i", "o"}) {
        const std::vector<std::string> text = {"_ 50", line(v, 200), line("s", 100), line(v, 200), "_ 50"};
        const rendered one = render(text, 1.0f);
        const rendered loud = render(text, 8.0f);
        ASSERT_EQ(one.samples.size(), loud.samples.size());
        auto s_over_vowel = [](const rendered& r) {
            return analysis::level_db(r.samples, at_ms(290), at_ms(40)) -
                   analysis::level_db(r.samples, at_ms(100), at_ms(100));
        };
        EXPECT_NEAR(s_over_vowel(one), s_over_vowel(loud), 3) << v << " s " << v;
        // The gain over 10 ms windows of the first vowel, from 30 ms in.
        double lowest = 100, highest = -100;
        for (double ms = 80; ms <= 230; ms += 5) {
            const double gain = analysis::level_db(loud.samples, at_ms(ms), at_ms(10)) -
                                analysis::level_db(one.samples, at_ms(ms), at_ms(10));
            lowest = std::min(lowest, gain);
            highest = std::max(highest, gain);
        }
        EXPECT_LE(highest - lowest, 1) << "the limiter swings within " << v;
    }
}

}  // namespace
