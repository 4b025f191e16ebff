#include "engine/sample_loop.h"

#include "engine/sample_blocks.h"
#include "engine/vector_unit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>

namespace murlane {
namespace engine {

namespace {

// The formants above F3 do not change with the phone: a uniform tube's,
// one every 1000 Hz, their bandwidths widening with frequency (Fant 1960).
// All in cascade, they give voicing the level it keeps up to 10 kHz that
// five formants alone cut off (Klatt 1980's higher-pole correction, done
// with the poles themselves at this rate).
struct fixed_formant {
    double f, b;
};
constexpr fixed_formant upper_formants[] = {{3500, 250}, {4500, 300}, {5500, 500}, {6500, 650},
                                            {7500, 800}, {8500, 900}, {9500, 1000}, {10500, 1100}};
// A natural voice has more of its fundamental than the glottal model
// gives: a broad low resonance adds it back to the source.
constexpr double low_end_hz = 200, low_end_bandwidth = 350;
// The nasal pole, and the zero that cancels it unless the phone is nasal.
constexpr double nasal_pole_hz = 270, nasal_zero_hz = 450, nasal_bandwidth = 100;
// Where they sit in the cascade.
constexpr std::size_t nasal_stage = 0, first_formant_stage = 1, first_upper_stage = 4;

sample_path chosen = fastest_path();

}  // namespace

sample_path fastest_path() {
    if (FLT_EVAL_METHOD != 0) return sample_path::one_by_one;
    return has_avx2() ? sample_path::side_by_side_avx2 : sample_path::side_by_side;
}

void use_path(sample_path path) { chosen = path; }

void sample_loop::render(short* out, int count, float volume) {
    switch (path_) {
    case sample_path::one_by_one: render_blocks<sample_path::one_by_one>(out, count, volume); break;
    case sample_path::side_by_side: render_blocks<sample_path::side_by_side>(out, count, volume); break;
    case sample_path::side_by_side_avx2: render_avx2(*this, out, count, volume); break;
    }
}

void sample_loop::clear() {
    *this = sample_loop();
    path_ = chosen;
    // These never move: tuned once here, not every frame.
    cascade_.tune(nasal_stage, nasal_pole_hz, nasal_bandwidth);
    for (std::size_t i = 0; i < std::size(upper_formants); ++i)
        cascade_.tune(first_upper_stage + i, upper_formants[i].f, upper_formants[i].b);
    source_.low_end.tune(low_end_hz, low_end_bandwidth);
    source_.low_end_level = sample_levels::low_end_gain * source_.low_end.a;
    source_.low_end.a = 1;
    lanes_.tune(lanes_.first_stage, cascade_);
}

void sample_loop::begin_frame(const targets& at_start, const targets& at_end, double f0_start_hz,
                              double f0_end_hz, int length) {
    bool formants_moved = false;
    for (std::size_t i = 0; i < 3; ++i)
        if (formant_tuning_[i].changes(at_start.f[i], at_start.b[i])) {
            const float scale = cascade_.tune(first_formant_stage + i, at_start.f[i], at_start.b[i]);
            lanes_.scale(lanes_.first_stage, lanes_.first_stage + first_formant_stage + i, scale);
            formants_moved = true;
        }
    if (formants_moved) lanes_.tune(lanes_.first_stage, cascade_);
    // The nasal zero also carries the cascade's gain.
    const double zero_hz = nasal_pole_hz + at_start.nasal * (nasal_zero_hz - nasal_pole_hz);
    if (nasal_tuning_.changes(zero_hz, nasal_bandwidth) || formants_moved) {
        const double gain = cascade_.gain();
        // What it gave last, not yet in the cascade, goes in at the new gain.
        source_.nasal_out *= static_cast<float>(gain / source_.nasal_zero.gain);
        source_.nasal_zero.tune(zero_hz, nasal_bandwidth, gain);
    }
    if (frication_tuning_.changes(at_start.fn, at_start.bn)) {
        resonator peak;
        peak.tune_peak(at_start.fn, at_start.bn);
        frication_.tune(0, peak);
        const float scale = frication_.tune(1, peak);
        lanes_.scale(lanes_.hiss_first, lanes_.hiss_first + 1, scale);
        lanes_.tune(lanes_.hiss_first, frication_);
        source_.hiss_gain = static_cast<float>(frication_.gain());
    }

    excitation& s = source_;
    const float inv = 1.0f / static_cast<float>(length);
    s.elapsed = 0;
    s.av = at_start.av;
    s.af = at_start.af;
    s.ah = at_start.ah;
    s.av_step = (at_end.av - at_start.av) * inv;
    s.af_step = (at_end.af - at_start.af) * inv;
    s.ah_step = (at_end.ah - at_start.ah) * inv;

    const double wander = wander_.next_factor();
    s.phase_increment = f0_start_hz * wander * sample_period;
    s.phase_step = (f0_end_hz - f0_start_hz) * wander * sample_period / length;
}

// Each filter takes what the one before it gave a sample earlier, as the
// stages of the cascade do: no filter waits for another within a sample.
void sample_loop::filter_one_by_one(int count, const float* into_cascade, const float* noise, float* tract,
                                    float* hiss) {
    for (int i = 0; i < count; ++i) {
        tract[i] = tract_out_;
        hiss[i] = hiss_out_;
        tract_out_ = cascade_.step(into_cascade[i]);
        hiss_out_ = frication_.step(noise[i]);
    }
}

}  // namespace engine
}  // namespace murlane
