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
// in. The filters' gains are outside them (resonator_cascade), so a place
// adds what the one before it gave to its own two products; the places that
// hold no filter pass on what they are given, which no one reads.
#pragma once

#include "engine/dsp.h"

namespace murlane {
namespace engine {

class filter_lanes {
public:
    static constexpr int stages = 12;
    // Places along the chain.
    static constexpr int first_stage = 0, hiss_first = stages, hiss_second = hiss_first + 1;
    static constexpr int width = 4, vectors = 4;
    static_assert(hiss_first % vectors == 0, "the noise goes in with the first vector's shuffle");

    // The filters of a chain, from place `first` on; their gains are
    // outside them.
    template <std::size_t length>
    void tune(int first, const resonator_cascade<length>& chain) {
        for (std::size_t k = 0; k < length; ++k) set(first + static_cast<int>(k), chain.b[k], chain.c[k]);
    }

    // Multiplies the states of the places from `first` to before `end`.
    void scale(int first, int end, float by) {
        for (int p = first; p < end; ++p) {
            s1_[p % vectors][p / vectors] *= by;
            s2_[p % vectors][p / vectors] *= by;
        }
    }

    // Runs `count` samples of `into_cascade` and `noise` (into the
    // frication branch); stores what the cascade and the frication branch
    // gave the sample before.
    [[gnu::always_inline]] void run(int count, const float* into_cascade, const float* noise, float* tract,
                                    float* hiss) {
        constexpr int last = first_stage + stages - 1;
        // Local, so that the compiler keeps them in registers.
        vec s1[vectors], s2[vectors];
        for (int v = 0; v < vectors; ++v) s1[v] = s1_[v], s2[v] = s2_[v];
        for (int i = 0; i < count; ++i) {
            tract[i] = s1[last % vectors][last / vectors];
            hiss[i] = s1[hiss_second % vectors][hiss_second / vectors];
            // The first vector takes the last one's places a lane up, then
            // the two inputs from outside.
            vec x0 = __builtin_shufflevector(s1[vectors - 1], s1[vectors - 1], 0, 0, 1, 2);
            x0[first_stage / vectors] = into_cascade[i];
            x0[hiss_first / vectors] = noise[i];
            vec y[vectors];
            y[0] = (x0 + c_[0] * s2[0]) + b_[0] * s1[0];  // resonator::step() with a = 1, a vector at once
            for (int v = 1; v < vectors; ++v) y[v] = (s1[v - 1] + c_[v] * s2[v]) + b_[v] * s1[v];
            for (int v = 0; v < vectors; ++v) s2[v] = s1[v], s1[v] = y[v];
        }
        for (int v = 0; v < vectors; ++v) s1_[v] = s1[v], s2_[v] = s2[v];
    }

private:
    using vec = float __attribute__((vector_size(4 * width)));

    void set(int place, float b, float c) {
        b_[place % vectors][place / vectors] = b;
        c_[place % vectors][place / vectors] = c;
    }
    vec b_[vectors] = {}, c_[vectors] = {};
    vec s1_[vectors] = {}, s2_[vectors] = {};  // each filter's last two outputs
};

}  // namespace engine
}  // namespace murlane
