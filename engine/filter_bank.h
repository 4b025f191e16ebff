// The sample loop's resonators, all in one place: the cascade and the
// frication branch, with their coefficients, their states and their gains,
// four to a vector. Every filter takes what the one before it gave a sample
// earlier, so within a sample none waits for another.
//
// The filters are laid out along one chain, the cascade's stages and then
// the frication branch's two, and the chain's place p sits in vector p % 4,
// lane p / 4. Each vector then takes the vector before it as it stands; only
// the first is shuffled, from the last, with the two inputs from outside put
// in. The places that hold no filter pass on what they are given, which no
// one reads.
//
// Each filter's gain a is taken out of it: a place runs resonator::step()
// with a = 1, and each chain's input is multiplied by the product of its
// filters' gains. A place then holds its outputs times the gains of the
// filters after it, and the chain gives what filters keeping their own
// gains would; a place does one product fewer. When a filter's gain
// changes, what the places before it hold, and the chain's input from then
// on, are scaled to it.
//
// Filters glide to where they are aimed: their coefficients and gains move
// in straight lines, a step every 8 samples, so that the sound never jumps
// where the parameters are updated (a step in a resonator's coefficients,
// however small, is heard as a click).
//
// The same storage runs a place at a time, as resonator::step() writes it,
// or a vector at a time, the same products and sums in the same order: the
// samples are the same to the bit. They must be: the cascade lifts any
// change of rounding in its input far above one step of the output.
#pragma once

#include <algorithm>
#include <array>

#include "engine/dsp.h"

namespace murlane {
namespace engine {

class filter_bank {
public:
    static constexpr int width = 4, vectors = 4, places = width * vectors;
    // Places along the chain: the cascade's stages, then the frication
    // branch's two, in the last lane.
    static constexpr int stages = 12;
    static constexpr int cascade_first = 0, hiss_first = stages, hiss_second = hiss_first + 1;
    static_assert(hiss_first == (width - 1) * vectors, "the cascade fills the lanes before the frication branch's");
    // Samples between the steps of a glide.
    static constexpr int glide_step = 8;

    // Sets `place` to `r`'s poles and gain now, between glides.
    void set(int place, const resonator& r) {
        aim(place, r);
        begin_glide(1);
        if (steps_ > 0) step(s1_, s2_);
    }
    // Aims `place` at `r`, to be reached at the end of the next glide.
    void aim(int place, const resonator& r) {
        const int v = place % vectors, lane = place / vectors;
        aimed_a_[v][lane] = static_cast<float>(r.a);
        aimed_b_[v][lane] = r.b;
        aimed_c_[v][lane] = r.c;
    }
    // The next `length` samples glide to where the places are aimed.
    void begin_glide(int length) {
        using mask = int __attribute__((vector_size(4 * width)));
        mask differs = {};
        for (int v = 0; v < vectors; ++v)
            differs |= (aimed_a_[v] != a_[v]) | (aimed_b_[v] != b_[v]) | (aimed_c_[v] != c_[v]);
        const bool moves = (differs[0] | differs[1] | differs[2] | differs[3]) != 0;
        steps_ = moves ? (length + glide_step - 1) / glide_step : 0;
        taken_ = done_ = 0;
        if (!moves) return;
        const float share = 1.0f / static_cast<float>(steps_);
        for (int v = 0; v < vectors; ++v) {
            da_[v] = (aimed_a_[v] - a_[v]) * share;
            db_[v] = (aimed_b_[v] - b_[v]) * share;
            dc_[v] = (aimed_c_[v] - c_[v]) * share;
        }
    }

    // Runs `count` samples of `into_cascade` and `noise` (into the
    // frication branch); stores what the cascade and the frication branch
    // gave the sample before.
    template <bool side_by_side>
    [[gnu::always_inline]] void run(int count, const float* into_cascade, const float* noise, float* tract,
                                    float* hiss) {
        // Local, so that the compiler keeps them in registers.
        vec s1[vectors], s2[vectors];
        for (int v = 0; v < vectors; ++v) s1[v] = s1_[v], s2[v] = s2_[v];
        for (int i = 0; i < count;) {
            if (taken_ < steps_ && done_ % glide_step == 0) step(s1, s2);
            // To the next step, or the end.
            const int stop = taken_ < steps_ ? std::min(count, i + glide_step - done_ % glide_step) : count;
            done_ += stop - i;
            if constexpr (side_by_side) run_vectors(i, stop, into_cascade, noise, tract, hiss, s1, s2);
            else run_places(i, stop, into_cascade, noise, tract, hiss, s1, s2);
            i = stop;
        }
        for (int v = 0; v < vectors; ++v) s1_[v] = s1[v], s2_[v] = s2[v];
    }

private:
    using vec = float __attribute__((vector_size(4 * width)));
    static constexpr int last = cascade_first + stages - 1;

    [[gnu::always_inline]] void run_vectors(int from, int to, const float* into_cascade, const float* noise,
                                            float* tract, float* hiss, vec* s1, vec* s2) const {
        const float cascade_gain = cascade_gain_, hiss_gain = hiss_gain_;
        for (int i = from; i < to; ++i) {
            tract[i] = s1[last % vectors][last / vectors];
            hiss[i] = s1[hiss_second % vectors][hiss_second / vectors];
            // The first vector takes the last one's places a lane up, then
            // the two inputs from outside.
            vec x0 = __builtin_shufflevector(s1[vectors - 1], s1[vectors - 1], 0, 0, 1, 2);
            x0[cascade_first / vectors] = into_cascade[i] * cascade_gain;
            x0[hiss_first / vectors] = noise[i] * hiss_gain;
            vec y[vectors];
            y[0] = (x0 + c_[0] * s2[0]) + b_[0] * s1[0];  // resonator::step() with a = 1, a vector at once
            for (int v = 1; v < vectors; ++v) y[v] = (s1[v - 1] + c_[v] * s2[v]) + b_[v] * s1[v];
            for (int v = 0; v < vectors; ++v) s2[v] = s1[v], s1[v] = y[v];
        }
    }

    // The same, a place at a time.
    void run_places(int from, int to, const float* into_cascade, const float* noise, float* tract, float* hiss,
                    vec* s1, vec* s2) const {
        for (int i = from; i < to; ++i) {
            tract[i] = s1[last % vectors][last / vectors];
            hiss[i] = s1[hiss_second % vectors][hiss_second / vectors];
            std::array<float, places> in;
            for (int p = 1; p < places; ++p) in[static_cast<std::size_t>(p)] = s1[(p - 1) % vectors][(p - 1) / vectors];
            in[cascade_first] = into_cascade[i] * cascade_gain_;
            in[hiss_first] = noise[i] * hiss_gain_;
            for (int p = 0; p < places; ++p) {
                const int v = p % vectors, lane = p / vectors;
                const float y = (in[static_cast<std::size_t>(p)] + c_[v][lane] * s2[v][lane]) + b_[v][lane] * s1[v][lane];
                s2[v][lane] = s1[v][lane];
                s1[v][lane] = y;
            }
        }
    }

    // The next step of the glide, a vector at a time: every place a share
    // further along its line (those that stay, none), the last step exactly
    // where they were aimed. What each place holds is then scaled by how
    // much the gains after it in its chain changed, and each chain's input
    // gain by how much they all did.
    [[gnu::always_inline]] void step(vec* s1, vec* s2) {
        const bool last_step = ++taken_ == steps_;
        vec changed[vectors];  // each place's new gain over its old
        for (int v = 0; v < vectors; ++v) {
            const vec a = last_step ? aimed_a_[v] : a_[v] + da_[v];
            b_[v] = last_step ? aimed_b_[v] : b_[v] + db_[v];
            c_[v] = last_step ? aimed_c_[v] : c_[v] + dc_[v];
            changed[v] = a / a_[v];
            a_[v] = a;
        }
        // In each lane, the places after each one there (p + 1 to the
        // lane's end: vectors v + 1 on), then the whole lane.
        vec after[vectors];
        after[vectors - 1] = vec{1, 1, 1, 1};
        for (int v = vectors - 1; v > 0; --v) after[v - 1] = after[v] * changed[v];
        const vec lane_total = after[0] * changed[0];
        // The lanes after each one in its chain: the cascade's three, then
        // the frication branch's own.
        const vec later = {lane_total[1] * lane_total[2], lane_total[2], 1, 1};
        for (int v = 0; v < vectors; ++v) {
            const vec scale = after[v] * later;
            s1[v] *= scale;
            s2[v] *= scale;
        }
        cascade_gain_ *= lane_total[0] * later[0];
        hiss_gain_ *= lane_total[3];
    }

    vec a_[vectors] = {ones, ones, ones, ones}, b_[vectors] = {}, c_[vectors] = {};  // each place's filter
    vec s1_[vectors] = {}, s2_[vectors] = {};  // its last two outputs
    // Their gains' products, for each chain's input.
    float cascade_gain_ = 1, hiss_gain_ = 1;
    // The glide: where each place is aimed, its steps, and how far it has come.
    vec aimed_a_[vectors] = {ones, ones, ones, ones}, aimed_b_[vectors] = {}, aimed_c_[vectors] = {};
    vec da_[vectors] = {}, db_[vectors] = {}, dc_[vectors] = {};
    int steps_ = 0, taken_ = 0, done_ = 0;

    static constexpr vec ones = {1, 1, 1, 1};
};

}  // namespace engine
}  // namespace murlane
