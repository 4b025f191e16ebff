#include "engine/sample_loop.h"

#include "engine/sample_blocks.h"
#include "engine/vector_unit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>

namespace murlane {
namespace engine {

namespace {

// Above F3, formants about every 1000 Hz, as in a uniform tube (Fant
// 1960). All in cascade, they give voicing the level it keeps up to 10 kHz
// that five formants alone cut off (Klatt 1980's higher-pole correction,
// done with the poles themselves at this rate). Most are narrow, so that
// they ring on through a good part of the period: the highs of each
// glottal closure are then spread over many samples instead of landing in
// one, a click. The lowest follows F3 (where it sits with F3 at 2600 Hz,
// moving as far as F3 moves), so that no line stays where it sits through
// an utterance, as none does in a recorded voice; the others stay, broad
// enough that they leave none; the last, near the top of the band, is
// broadest: narrower, it rings at every glottal closure of a loud vowel, a
// click too.
struct formant {
    double hz, b;
};
constexpr formant following_f3 = {3800, 140};
constexpr formant fixed_formants[] = {{4600, 200}, {5500, 250}, {6500, 200}, {7500, 400},
                                      {8500, 760}, {9500, 400}, {10500, 1500}};
constexpr double usual_f3_hz = 2600;
// F3 as the lowest follows it, in steps, so that it is tuned again only
// when F3 has moved by one.
constexpr double f3_step_hz = 50;
// A natural voice has more of its fundamental than the glottal model
// gives: a broad low resonance adds it back to the source.
constexpr double low_end_hz = 200, low_end_bandwidth = 350;
// The glottal pulses' spectral tilt: y[n] = 0.8 x[n] + 0.2 y[n-1], a
// gentle low-pass; the voice's zeros at the top of the band
// (sample_blocks.h) do the rest.
constexpr pole_pair voice_tilt = {0.8f, 0.2f, 0};
// The nasal pole, and the zero that cancels it unless the phone is nasal.
constexpr double nasal_pole_hz = 270, nasal_zero_hz = 450, nasal_bandwidth = 100;
// Where they sit in the cascade.
constexpr int nasal_stage = 0, first_formant_stage = 1, following_stage = 4, first_fixed_stage = 5;
static_assert(first_fixed_stage + static_cast<int>(std::size(fixed_formants)) == filter_bank::stages,
              "the fixed formants fill the cascade");

}  // namespace

sample_path fastest_path() {
    if (FLT_EVAL_METHOD != 0) return sample_path::one_by_one;
    return has_avx2() ? sample_path::side_by_side_avx2 : sample_path::side_by_side;
}

void sample_loop::render(short* out, int count, float volume) {
    switch (path_) {
    case sample_path::one_by_one: render_blocks<sample_path::one_by_one>(out, count, volume); break;
    case sample_path::side_by_side: render_blocks<sample_path::side_by_side>(out, count, volume); break;
    case sample_path::side_by_side_avx2: render_avx2(*this, out, count, volume); break;
    }
}

void sample_loop::clear() {
    *this = sample_loop(path_);
    // These never move: tuned once here, not every frame.
    filters_.aim(nasal_stage, pole_pair::tuned(nasal_pole_hz, nasal_bandwidth));
    for (std::size_t i = 0; i < std::size(fixed_formants); ++i)
        filters_.aim(first_fixed_stage + static_cast<int>(i), pole_pair::tuned(fixed_formants[i].hz, fixed_formants[i].b));
    tilt_.tune(voice_tilt);
    low_end_.tune(pole_pair::tuned(low_end_hz, low_end_bandwidth));
}

void sample_loop::glide_filters(const targets& from, const targets& to, int length) {
    // The first frame starts where it is told; every later one from where
    // the filters are, so that they never jump.
    auto aim = [&](const targets& at) {
        bool f3_moved = false;
        for (std::size_t i = 0; i < 3; ++i)
            if (formant_tuning_[i].changes(at.f[i], at.b[i])) {
                filters_.aim(first_formant_stage + static_cast<int>(i), pole_pair::tuned(at.f[i], at.b[i]));
                f3_moved |= i == 2;
            }
        if (f3_moved) {
            const double f3 = f3_step_hz * std::round(at.f[2] / f3_step_hz);
            if (f3_tuning_.changes(f3, following_f3.b))
                filters_.aim(following_stage, pole_pair::tuned(following_f3.hz + (f3 - usual_f3_hz), following_f3.b));
        }
        if (frication_tuning_.changes(at.fn, at.bn)) {
            const pole_pair peak = pole_pair::peak(at.fn, at.bn);
            filters_.aim_frication(peak);
        }
        // The nasal zero cancels the nasal pole, or moves up to let it sound.
        const double zero_hz = nasal_pole_hz + at.nasal * (nasal_zero_hz - nasal_pole_hz);
        if (zero_tuning_.changes(zero_hz, nasal_bandwidth))
            filters_.aim_zero(pole_pair::tuned(zero_hz, nasal_bandwidth));
    };
    if (!started_) {
        aim(from);
        filters_.jump();
    }
    // Aimed where the glide before was, the filters are tuned already.
    if (!started_ || std::memcmp(&to, &aimed_, sizeof aimed_) != 0) aim(to);
    started_ = true;
    aimed_ = to;
    filters_.begin_glide(length);
}

void sample_loop::begin_levels(const targets& at_start, const targets& at_end, double f0_start_hz,
                               double f0_end_hz, int length) {
    excitation& s = source_;
    const float inv = 1.0f / static_cast<float>(length);
    s.elapsed = 0;
    s.av = at_start.av;
    s.af = at_start.af;
    s.ah = at_start.ah;
    s.av_step = (at_end.av - at_start.av) * inv;
    s.af_step = (at_end.af - at_start.af) * inv;
    s.ah_step = (at_end.ah - at_start.ah) * inv;

    s.phase_increment = f0_start_hz * sample_period;
    s.phase_step = (f0_end_hz - f0_start_hz) * sample_period / length;
}

}  // namespace engine
}  // namespace murlane
