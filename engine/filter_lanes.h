// The sample loop's resonators side by side, four to a vector: the cascade
// and the frication branch. Every filter takes what the one before it gave
// a sample earlier, so within a sample none waits for another. Each lane
// does what its resonator's step() does, with the same products and sums in
// the same order: the samples are those of the filters run one by one, to
// the bit. (They must be: the cascade lifts any change of rounding in its
// input far above one step of the output.)
//
// The filters are laid out along one chain, the cascade's stages and then
// the frication branch's two, and the chain's place p sits in vector p % 4,
// lane p / 4. Each vector then takes the vector before it as it stands; only
// the first is shuffled, from the last, with the two inputs from outside put
// in. Places that hold no filter keep zero coefficients and stay silent.
#pragma once

#include "engine/dsp.h"

namespace murlane {
namespace engine {

class filter_lanes {
public:
    static constexpr int stages = 12;
    // Places along the chain.
    static constexpr int first_stage = 0, hiss_first = stages, hiss_second = hiss_first + 1;
    static_assert(first_stage + stages - 1 == 11 && hiss_first == 12 && hiss_second == 13,
                  "run() spells out where each filter sits");

    void tune(int place, const resonator& r) { set(place, r.a, r.b, r.c); }
    void tune(const resonator_cascade<stages>& cascade) {
        for (int k = 0; k < stages; ++k) set(first_stage + k, cascade.a[k], cascade.b[k], cascade.c[k]);
    }

    // Runs `count` samples of `into_cascade` and `noise` (into the
    // frication branch); stores what the cascade and the frication branch
    // gave the sample before.
    void run(int count, const float* into_cascade, const float* noise, float* tract, float* hiss) {
        // Named, not in arrays, so that the compiler keeps them in registers.
        v4 s1_0 = s1_[0], s1_1 = s1_[1], s1_2 = s1_[2], s1_3 = s1_[3];
        v4 s2_0 = s2_[0], s2_1 = s2_[1], s2_2 = s2_[2], s2_3 = s2_[3];
        for (int i = 0; i < count; ++i) {
            tract[i] = s1_3[2];  // place 11, the last stage
            hiss[i] = s1_1[3];   // place 13
            // Place 0 takes the cascade's input, 4 and 8 the stages before
            // them (places 3 and 7), 12 the noise.
            const v4 x0 = {into_cascade[i], s1_3[0], s1_3[1], noise[i]};
            const v4 y0 = step(0, x0, s1_0, s2_0);
            const v4 y1 = step(1, s1_0, s1_1, s2_1);
            const v4 y2 = step(2, s1_1, s1_2, s2_2);
            const v4 y3 = step(3, s1_2, s1_3, s2_3);
            s2_0 = s1_0, s2_1 = s1_1, s2_2 = s1_2, s2_3 = s1_3;
            s1_0 = y0, s1_1 = y1, s1_2 = y2, s1_3 = y3;
        }
        s1_[0] = s1_0, s1_[1] = s1_1, s1_[2] = s1_2, s1_[3] = s1_3;
        s2_[0] = s2_0, s2_[1] = s2_1, s2_[2] = s2_2, s2_[3] = s2_3;
    }

private:
    using v4 = float __attribute__((vector_size(16)));
    // resonator::step(), four at once.
    v4 step(int v, v4 x, v4 y1, v4 y2) const { return (a_[v] * x + c_[v] * y2) + b_[v] * y1; }
    void set(int place, float a, float b, float c) {
        a_[place % 4][place / 4] = a;
        b_[place % 4][place / 4] = b;
        c_[place % 4][place / 4] = c;
    }
    v4 a_[4] = {}, b_[4] = {}, c_[4] = {};
    v4 s1_[4] = {}, s2_[4] = {};  // each filter's last two outputs
};

}  // namespace engine
}  // namespace murlane
