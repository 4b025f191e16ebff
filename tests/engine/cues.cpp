/*
 * Turns what both voices say into pairs of numbers: each voice speaks the same script of phone
 * lines, one measuring function runs over either sample buffer, and the results go side by side
 * into a cue_figure, ours first. The scripts built here open with 50 ms of silence, and their
 * measuring windows are fixed times added up from the durations in the script, so whoever changes
 * a duration has to move the windows too. Nothing is kept between calls: each one has its speech
 * synthesized anew.
 */
#include "tests/engine/cues.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>

#include "tests/engine/analysis.h"
#include "tests/engine/jp1.h"
#include "tests/engine/render.h"

namespace engine_test {

namespace {

const char* const vowels[] = {"a", "i", "u", "e", "o"};

// Pitch points at 0 and 100 percent, both 120 Hz, hold the pitch flat: line("a", 150) gives "a 150
// 0 120 100 120". The harmonic measures below are told the same 120 Hz.
std::string line(const std::string& phone, int ms) { return phone + " " + std::to_string(ms) + " 0 120 100 120"; }

// The same lines from both voices.
struct both {
    std::vector<short> ours, jp1;
};
both spoken(const std::vector<std::string>& lines) { return {render(lines).samples, jp1_speaks(lines)}; }

// `measure` of both voices' samples.
template <typename measure>
cue_figure figure(const std::string& what, const both& r, measure m) {
    return {what, m(r.ours), m(r.jp1)};
}

// A case said around one vowel: its name in the cue table and its lines.
struct vowel_case {
    std::string name;
    std::vector<std::string> lines;
};
vowel_case long_vowel(const char* v) { return {v, {"_ 50", line(v, 600), "_ 50"}}; }
vowel_case h_between(const char* v) {
    return {std::string(v) + " h " + v, {"_ 50", line(v, 200), line("h", 80), line(v, 150), "_ 50"}};
}

// `measure` of both voices saying each vowel's case.
template <typename measure>
std::vector<cue_figure> each_vowel(vowel_case (*case_of)(const char*), const char* unit, measure m) {
    std::vector<cue_figure> figures;
    for (const char* v : vowels) {
        const vowel_case c = case_of(v);
        figures.push_back(figure(c.name + ", " + unit, spoken(c.lines), m));
    }
    return figures;
}

struct release_pair {
    analysis::stop_release ours, jp1;
};
release_pair released(const char* stop, const char* vowel) {
    // The stop begins at 50 + 150 = 200 ms and lasts 100 ms, the first two times passed on; 350 ms
    // lies 50 ms into the vowel that follows.
    const both r = spoken({"_ 50", line("a", 150), line(stop, 100), line(vowel, 200), "_ 50"});
    return {analysis::release_of(r.ours, at_ms(200), at_ms(100), at_ms(350)),
            analysis::release_of(r.jp1, at_ms(200), at_ms(100), at_ms(350))};
}

}  // namespace

std::vector<cue_figure> nasal_murmurs() {
    std::vector<cue_figure> levels, bands;
    for (const char* nasal : {"m", "n", "N"}) {
        const both r = spoken({"_ 50", line("a", 150), line(nasal, 100), line("a", 200), "_ 50"});
        // The nasal lasts from 200 to 300 ms and the second vowel from 300 to 500 ms, so both
        // windows keep clear of the transitions.
        auto level = [](const std::vector<short>& x) {
            return analysis::level_db(x, at_ms(225), at_ms(50)) - analysis::level_db(x, at_ms(350), at_ms(100));
        };
        // The band's share of the whole, as a level against the vowel.
        auto band = [&](const std::vector<short>& x) {
            // Powers are summed, not decibels. With bands at 0, -10 and -20 dB the whole is 1 +
            // 0.1 + 0.01 = 1.11, or 0.45 dB, and the middle band's share is -10.45 dB; a murmur 5
            // dB under the vowel then gives -15.45 dB. A reference common to the bands cancels
            // out.
            const std::vector<double> b = analysis::band_levels(x, at_ms(225), at_ms(50), {0, 500, 1500, 11025});
            double whole = 0;
            for (double db : b) whole += std::pow(10, db / 10);
            return level(x) + b[1] - 10 * std::log10(whole);
        };
        levels.push_back(figure(std::string("a ") + nasal + " a, murmur (dB)", r, level));
        bands.push_back(figure(std::string("a ") + nasal + " a, 0.5-1.5 kHz (dB)", r, band));
    }
    // Levels first, then bands: the cue test splits the result after the third figure and gives
    // either half its own bound.
    levels.insert(levels.end(), bands.begin(), bands.end());
    return levels;
}

std::vector<cue_figure> fixed_lines() {
    const both r = spoken(pho_file(X_PHO));
    const std::vector<analysis::fixed_peak> ours =
        analysis::fixed_peaks(analysis::long_term_spectrum_db(r.ours, 0, r.ours.size()), 2500, 6);
    const std::vector<analysis::fixed_peak> jp1s =
        analysis::fixed_peaks(analysis::long_term_spectrum_db(r.jp1, 0, r.jp1.size()), 2500, 6);
    std::vector<cue_figure> lines;
    for (const analysis::fixed_peak& p : ours) {
        // Peaks less than 200 Hz apart count as one line. Ours at 3100 Hz pairs with jp1's at 3250
        // Hz, while one of jp1's at 3400 Hz stays alone and is added by the second loop, with 0
        // for ours.
        const auto near = std::find_if(jp1s.begin(), jp1s.end(), [&](const analysis::fixed_peak& q) {
            return std::abs(q.hz - p.hz) < 200;
        });
        lines.push_back({"line at " + std::to_string(static_cast<int>(p.hz)) + " Hz (dB over)", p.excess_db,
                         near == jp1s.end() ? 0 : near->excess_db});
    }
    for (const analysis::fixed_peak& q : jp1s)
        if (std::none_of(ours.begin(), ours.end(), [&](const analysis::fixed_peak& p) { return std::abs(q.hz - p.hz) < 200; }))
            lines.push_back({"line at " + std::to_string(static_cast<int>(q.hz)) + " Hz (dB over)", 0, q.excess_db});
    return lines;
}

std::vector<cue_figure> upper_octaves() {
    const double centres[] = {500, 2000, 4000, 8000};
    std::vector<double> edges;
    // Each centre adds a lower and an upper edge, so band 2 * i is octave i and the odd bands are
    // what lies between octaves: 500 Hz gives 354 to 707 Hz, 2 kHz gives 1414 to 2828 Hz, and band
    // 1 is the gap from 707 to 1414 Hz.
    for (double c : centres) edges.push_back(c / std::sqrt(2.0)), edges.push_back(c * std::sqrt(2.0));
    const both r = spoken(pho_file(X_PHO));
    const std::vector<double> ours = analysis::band_levels(r.ours, 0, r.ours.size(), edges);
    const std::vector<double> jp1 = analysis::band_levels(r.jp1, 0, r.jp1.size(), edges);
    std::vector<cue_figure> octaves;
    for (std::size_t i = 1; i < std::size(centres); ++i)
        octaves.push_back({"x.pho, octave at " + std::to_string(static_cast<int>(centres[i] / 1000)) + " kHz (dB re 500 Hz)",
                           ours[2 * i], jp1[2 * i]});
    return octaves;
}

std::vector<cue_figure> vowel_clarity() {
    return each_vowel(long_vowel, "4-8 kHz harmonics to noise (dB)", [](const std::vector<short>& x) {
        return analysis::harmonics_to_noise_db(x, at_ms(150), at_ms(400), 120, 4000, 8000);
    });
}

std::vector<cue_figure> vowel_drift() {
    return each_vowel(long_vowel, "the same 300 ms on (dB)", [](const std::vector<short>& x) {
        return analysis::lagged_harmonics_to_noise_db(x, at_ms(150), at_ms(450), 120, 4000, 8000, 0.3);
    });
}

namespace {

// A figure of each release of `stops` into each vowel.
std::vector<cue_figure> releases(std::initializer_list<const char*> stops, const char* unit,
                                 double analysis::stop_release::*figure_of) {
    std::vector<cue_figure> figures;
    for (const char* stop : stops)
        for (const char* v : vowels) {
            const release_pair r = released(stop, v);
            figures.push_back({std::string("a ") + stop + v + ", " + unit, r.ours.*figure_of, r.jp1.*figure_of});
        }
    return figures;
}

}  // namespace

std::vector<cue_figure> voice_onsets() {
    return releases({"t", "k"}, "voice onset (ms)", &analysis::stop_release::voice_onset_ms);
}

std::vector<cue_figure> bursts() {
    return releases({"p", "k"}, "burst (dB re the vowel)", &analysis::stop_release::burst_db);
}

std::vector<cue_figure> h_levels() {
    return each_vowel(h_between, "h (dB re the vowel)", [](const std::vector<short>& x) {
        // h runs from 250 to 330 ms; the level it is held against is that of the vowel before it,
        // which ends at 250 ms.
        return analysis::level_db(x, at_ms(270), at_ms(40)) - analysis::level_db(x, at_ms(100), at_ms(100));
    });
}

std::vector<cue_figure> h_centroids() {
    return each_vowel(h_between, "h's centroid (Hz)", [](const std::vector<short>& x) {
        return analysis::spectral_centroid(x, at_ms(270), at_ms(40), 500);
    });
}

std::vector<cue_figure> closure_floors() {
    std::vector<cue_figure> figures;
    for (const char* stop : {"p", "t", "k"})
        figures.push_back(figure(std::string("a ") + stop + " a, closure floor (dB re the vowel)",
                                 spoken({"_ 50", line("a", 150), line(stop, 100), line("a", 150), "_ 50"}),
                                 [](const std::vector<short>& x) {
                                     return analysis::lowest_level_db(x, at_ms(200), at_ms(60), at_ms(10)) -
                                            analysis::level_db(x, at_ms(100), at_ms(80));
                                 }));
    return figures;
}

std::vector<cue_figure> dz_centroid() {
    return {figure("a dZ a, centroid (Hz)", spoken({"_ 50", line("a", 150), line("dZ", 120), line("a", 150), "_ 50"}),
                   [](const std::vector<short>& x) {
                       // The envelope's index is taken as milliseconds from the start of dZ at 200
                       // ms. If index 60 is the loudest, the centre is 260 ms, sample 5733 at
                       // 22050 Hz; starting 256 samples earlier, at 5477, centres the 512-sample
                       // window on it.
                       const std::vector<double> high = analysis::band_envelope_db(x, at_ms(200), at_ms(120), 2000, 11025, 512);
                       const std::size_t loudest =
                           static_cast<std::size_t>(std::max_element(high.begin(), high.end()) - high.begin());
                       return analysis::spectral_centroid(x, at_ms(200.0 + static_cast<double>(loudest)) - 256, 512, 1000);
                   })};
}

std::vector<cue_figure> mel_distance() {
    const both r = spoken(pho_file(X_PHO));
    return {{"x.pho, mel-band distance to jp1 (dB)", analysis::mel_band_distance_db(r.ours, r.jp1), 0}};
}

}  // namespace engine_test
