// The formant synthesizer proper: a glottal source and noise through the
// nasal branch, the cascade of formants and the parallel frication branch,
// and the limit of the output. Steered frame by frame, run sample by sample.
#pragma once

#include <array>

#include "engine/articulation.h"
#include "engine/dsp.h"
#include "engine/filter_bank.h"

namespace murlane {
namespace engine {

// Which loop renders: the filter bank a place at a time, or four places to
// a vector (filter_bank.h), or eight in AVX2's encoding where the processor
// has it (vector_unit.h): the same operations in the same order, to the same
// bits where floats are computed as floats. Where floats are kept wider
// (the x87 unit), two ways of ordering the same work round differently,
// and only the first is used.
enum class sample_path { one_by_one, side_by_side, side_by_side_avx2 };
sample_path fastest_path();
// The places a path runs at once.
constexpr int width_of(sample_path path) {
    return path == sample_path::one_by_one ? 1 : path == sample_path::side_by_side ? 4 : 8;
}

class sample_loop {
public:
    // Samples of each pass, and of a frame at most: the limiter delays a
    // quiet block of its look-ahead at once.
    static constexpr int block = 64;
    static_assert(block == limiter::lookahead, "a quiet block is delayed in bulk");
    static_assert(block <= glottal_source::most, "the glottis gives a block at a time");

    explicit sample_loop(sample_path path) : path_(path), filters_(width_of(path)) {}
    // Silence, with every filter at rest.
    void clear();
    // Glides the filters from where they are to `to` over the next
    // `length` samples, which may take more than a frame: the frame it
    // begins with calls begin_levels() after it, the frames inside it
    // begin_levels() alone. The first frame after clear() starts them at
    // `from`.
    void glide_filters(const targets& from, const targets& to, int length);
    // Sets the per-sample steps that carry levels and pitch from `at_start`
    // to `at_end` over the frame's `length` samples (at most a block).
    void begin_levels(const targets& at_start, const targets& at_end, double f0_start_hz, double f0_end_hz,
                      int length);
    // `count` samples of the current frame, scaled by `volume`.
    void render(short* out, int count, float volume);
    // What render() does on one path (sample_blocks.h).
    template <sample_path path>
    void render_blocks(short* out, int count, float volume);

private:
    // What goes into the filters, sample by sample: the voice from the
    // glottis, made fuller at its fundamental, through the nasal zero into
    // the cascade; the noise for breath, aspiration and frication; and the
    // levels of each.
    struct excitation {
        glottal_source glottis;
        counted_noise noise;
        // The states of the tilt and the low end (sample_loop's tilt_ and low_end_).
        resonator_state<float> tilt, low_end;
        float voice_out = 0, voice_before = 0, voice_earlier = 0, voice_earliest = 0, low_end_out = 0;
        float noise_before = 0, noise_earlier = 0;
        // Levels at the frame's start and their steps a sample: a level is
        // its start plus so many steps, so that a vector of samples is
        // worked out at once.
        float av = 0, af = 0, ah = 0;
        float av_step = 0, af_step = 0, ah_step = 0;
        int elapsed = 0;  // samples into the frame
        double phase_increment = 0, phase_step = 0;

        // The next `count` samples' inputs (at most a block): the voice and
        // aspiration, for the nasal zero and the cascade; the noise, for the
        // frication branch, with room for two samples before it.
        [[gnu::always_inline]] void run(const sample_loop& loop, int count, float* voice_out, float* noise_out);
    };

    // Tells whether a filter's aim moves: steady phones keep their filters
    // from frame to frame.
    struct tuning {
        double f = -1, bw = -1;
        bool changes(double new_f, double new_bw) {
            if (new_f == f && new_bw == bw) return false;
            f = new_f;
            bw = new_bw;
            return true;
        }
    };
    std::array<tuning, 3> formant_tuning_;
    tuning frication_tuning_, zero_tuning_, f3_tuning_;
    bool started_ = false;  // whether a frame has tuned the filters since clear()
    targets aimed_{};       // where the last frame aimed them

    sample_path path_;
    excitation source_;
    // The spectral tilt of a natural voice, a gentle low-pass; and the
    // fundamental, added back to the voice: their coefficients, apart from
    // their states in the source.
    resonator_in_eights tilt_, low_end_;
    // The nasal zero, the cascade (the nasal pole, F1 to F3 from the phone,
    // then the fixed formants up to 10.5 kHz) and the frication branch.
    filter_bank filters_;
    limiter limit_;
};

}  // namespace engine
}  // namespace murlane
