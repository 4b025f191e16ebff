// The sample loop's filters side by side, four to a vector: the nasal zero,
// the cascade and the frication branch. Every filter takes what the one
// before it gave a sample earlier, so within a sample none waits for
// another. Each lane does what its filter's step() does, with the same
// products and sums in the same order: the samples are those of the
// filters run one by one, to the bit. (They must be: the cascade lifts any
// change of rounding in its input far above one step of the output.)
#pragma once

#include "engine/dsp.h"

namespace murlane {
namespace engine {

template <std::size_t stages>
class filter_lanes {
public:
    // Lanes in the order the sound goes through them.
    static constexpr int zero = 0, first_stage = 1, hiss_first = first_stage + static_cast<int>(stages),
                         hiss_second = hiss_first + 1;
    // run() spells out the lanes of a cascade of twelve.
    static_assert(stages == 12, "four vectors of four");

    void tune(int lane, const resonator& r) { set(lane, r.a, r.b, r.c); }
    void tune(int lane, const antiresonator& r) { set(lane, r.a, r.b, r.c); }
    void tune(const resonator_cascade<stages>& cascade) {
        for (std::size_t k = 0; k < stages; ++k)
            set(first_stage + static_cast<int>(k), cascade.a[k], cascade.b[k], cascade.c[k]);
    }

    // Runs `count` samples of `source` (into the zero) and `noise` (into the
    // frication branch); stores what the cascade and the frication branch
    // gave the sample before, as sample_loop::render() uses them.
    void run(int count, const float* source, const float* noise, float* tract, float* hiss) {
        // Named, not in arrays, so that the compiler keeps them in registers.
        v4 s1_0 = s1_[0], s1_1 = s1_[1], s1_2 = s1_[2], s1_3 = s1_[3];
        v4 s2_0 = s2_[0], s2_1 = s2_[1], s2_2 = s2_[2], s2_3 = s2_[3];
        float zero_out = zero_out_;
        for (int i = 0; i < count; ++i) {
            tract[i] = s1_3[last - 12];
            hiss[i] = s1_3[hiss_second - 12];
            const v4 x0 = {source[i], zero_out, s1_0[1], s1_0[2]};
            const v4 x1 = {s1_0[3], s1_1[0], s1_1[1], s1_1[2]};
            const v4 x2 = {s1_1[3], s1_2[0], s1_2[1], s1_2[2]};
            const v4 x3 = {s1_2[3], noise[i], s1_3[1], s1_3[2]};
            const v4 y0 = a_[0] * x0 + b_[0] * s1_0 + c_[0] * s2_0;
            const v4 y1 = a_[1] * x1 + b_[1] * s1_1 + c_[1] * s2_1;
            const v4 y2 = a_[2] * x2 + b_[2] * s1_2 + c_[2] * s2_2;
            const v4 y3 = a_[3] * x3 + b_[3] * s1_3 + c_[3] * s2_3;
            s2_0 = s1_0;
            s2_1 = s1_1;
            s2_2 = s1_2;
            s2_3 = s1_3;
            // The zero remembers its inputs, not its outputs.
            s1_0 = v4{x0[0], y0[1], y0[2], y0[3]};
            s1_1 = y1;
            s1_2 = y2;
            s1_3 = y3;
            zero_out = y0[0];
        }
        s1_[0] = s1_0, s1_[1] = s1_1, s1_[2] = s1_2, s1_[3] = s1_3;
        s2_[0] = s2_0, s2_[1] = s2_1, s2_[2] = s2_2, s2_[3] = s2_3;
        zero_out_ = zero_out;
    }

private:
    using v4 = float __attribute__((vector_size(16)));
    static constexpr int last = first_stage + static_cast<int>(stages) - 1;

    void set(int lane, float a, float b, float c) {
        a_[lane / 4][lane % 4] = a;
        b_[lane / 4][lane % 4] = b;
        c_[lane / 4][lane % 4] = c;
    }
    v4 a_[4] = {}, b_[4] = {}, c_[4] = {};
    v4 s1_[4] = {}, s2_[4] = {};  // each lane's last two outputs (the zero: inputs)
    float zero_out_ = 0;
};

}  // namespace engine
}  // namespace murlane
