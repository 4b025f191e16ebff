// The sample loop's filters, all in one place: the nasal zero, then the
// cascade and the frication branch, with their coefficients and their
// states. Every resonator takes what the one before it gave a sample
// earlier, so within a sample none waits for another, and they run side by
// side, as many to a vector as the processor holds.
//
// The resonators are laid out along one chain, the cascade's stages and
// then the frication branch's two: place p is lane p % width of vector
// p / width. Each vector takes its own lanes a place up, the lane that
// falls off the vector before it coming in at the bottom; the two inputs
// from outside are then put in. The places that hold no filter pass on
// what they are given, which no one reads.
//
// One loop body serves every width: a float at a time (the oracle the
// tests hold the others to), four or eight. Each place does the same
// products and sums in the same order whatever the width, so the samples
// are the same to the bit. They must be: the cascade lifts any change of
// rounding in its input far above one step of the output.
#pragma once

#include <algorithm>
#include <cstring>

#include "engine/dsp.h"

namespace murlane {
namespace engine {

// `width` floats, side by side; one is a float. (A vector's size cannot
// hang on a template's parameter: each is spelt out.)
template <int width>
struct lanes_of;
template <>
struct lanes_of<1> {
    using type = float;
};
template <>
struct lanes_of<4> {
    using type = float __attribute__((vector_size(16)));
};
template <>
struct lanes_of<8> {
    using type = float __attribute__((vector_size(32)));
};

class filter_bank {
public:
    static constexpr int places = 16;
    // Places along the chain: the cascade's stages, then the frication
    // branch's two.
    static constexpr int stages = 12;
    static constexpr int cascade_first = 0, hiss_first = stages, hiss_second = hiss_first + 1;
    static constexpr int last = cascade_first + stages - 1;

    // Aims `place` at `r`, reached by the end of the next glide.
    void aim(int place, const pole_pair& r) {
        coefficients_.aimed[static_cast<std::size_t>(place)] = r.a;
        coefficients_.aimed[static_cast<std::size_t>(places + place)] = r.b;
        coefficients_.aimed[static_cast<std::size_t>(2 * places + place)] = r.c;
    }
    // Aims the nasal zero (in front of the cascade) at the inverse of `r`.
    void aim_zero(const pole_pair& r) {
        const pole_pair z = r.inverse();
        coefficients_.aimed[zero] = z.a;
        coefficients_.aimed[zero + 1] = z.b;
        coefficients_.aimed[zero + 2] = z.c;
    }
    // Every filter where it is aimed, now.
    void jump() { coefficients_.jump(); }
    // The next `length` samples glide to where the filters are aimed.
    void begin_glide(int length) {
        coefficients_.begin(length);
        done_ = 0;
    }

    // Runs `count` samples (at most a block) of `source` through the nasal
    // zero into the cascade, and `noise` into the frication branch; stores
    // what the cascade and the frication branch gave the sample before.
    template <int width>
    [[gnu::always_inline]] void run(int count, const float* source, const float* noise, float* tract, float* hiss) {
        using lane = typename lanes_of<width>::type;
        constexpr int vectors = places / width;
        static_assert(vectors * width == places, "the places fill whole vectors");
        // Local, so that the compiler keeps them in registers.
        resonator_state<lane> s[vectors];
        for (int v = 0; v < vectors; ++v) load(s[v].y1, y1_ + v * width), load(s[v].y2, y2_ + v * width);
        float into[max_block];
        for (int i = 0; i < count;) {
            if (coefficients_.moving() && done_ % glide::every == 0) coefficients_.advance();
            // To the next step, or the end.
            const int stop = coefficients_.moving() ? std::min(count, i + glide::every - done_ % glide::every) : count;
            done_ += stop - i;
            nasal_zero(source, i, stop, into);
            const float* k = coefficients_.now.data();
            lane a[vectors], b[vectors], c[vectors];
            for (int v = 0; v < vectors; ++v) {
                load(a[v], k + v * width);
                load(b[v], k + places + v * width);
                load(c[v], k + 2 * places + v * width);
            }
            for (; i < stop; ++i) {
                tract[i] = lane_at(s[last / width].y1, last % width);
                hiss[i] = lane_at(s[hiss_second / width].y1, hiss_second % width);
                lane in[vectors];
                for (int v = 0; v < vectors; ++v) shift_in(s[v > 0 ? v - 1 : vectors - 1].y1, s[v].y1, in[v]);
                set_lane(in[cascade_first / width], cascade_first % width, into[i]);
                set_lane(in[hiss_first / width], hiss_first % width, noise[i]);
                for (int v = 0; v < vectors; ++v) resonate(in[v], a[v], b[v], c[v], s[v]);
            }
        }
        for (int v = 0; v < vectors; ++v) store(s[v].y1, y1_ + v * width), store(s[v].y2, y2_ + v * width);
    }

private:
    static constexpr int max_block = 64;
    using glide = engine::glide<3 * places + 3>;
    static constexpr std::size_t zero = 3 * places;  // where the zero's coefficients sit

    // The nasal zero's outputs for samples `from` to `to` of `source`,
    // `x1_` and `x2_` keeping the two inputs before the next run.
    void nasal_zero(const float* source, int from, int to, float* into) {
        const float a = coefficients_.now[zero], b = coefficients_.now[zero + 1], c = coefficients_.now[zero + 2];
        float x[max_block + 2];
        x[0] = x2_, x[1] = x1_;
        std::copy(source + from, source + to, x + 2);
        for (int i = 0; i < to - from; ++i) into[from + i] = (a * x[i + 2] + b * x[i + 1]) + c * x[i];
        x2_ = x[to - from], x1_ = x[to - from + 1];
    }

    template <typename lane>
    static void load(lane& v, const float* p) {
        std::memcpy(&v, p, sizeof v);
    }
    template <typename lane>
    static void store(const lane& v, float* p) {
        std::memcpy(p, &v, sizeof v);
    }
    static float lane_at(float v, int) { return v; }
    template <typename lane>
    static float lane_at(const lane& v, int i) {
        return v[i];
    }
    static void set_lane(float& v, int, float x) { v = x; }
    template <typename lane>
    static void set_lane(lane& v, int i, float x) {
        v[i] = x;
    }
    // The lanes of `self` a place up, the last of `before` at the bottom.
    template <typename lane>
    static void shift_in(const lane& before, const lane& self, lane& out) {
        constexpr int width = sizeof(lane) / sizeof(float);
        if constexpr (width == 1) out = before;
        else if constexpr (width == 4) out = __builtin_shufflevector(before, self, 3, 4, 5, 6);
        else out = __builtin_shufflevector(before, self, 7, 8, 9, 10, 11, 12, 13, 14);
    }

    // The poles' a, b and c, place by place, then the zero's: unmoved, a
    // place passes its input on.
    glide coefficients_ = passing();
    int done_ = 0;  // samples into the glide
    // The filters' states: the resonators' last two outputs, the zero's
    // last two inputs.
    float y1_[places] = {}, y2_[places] = {};
    float x1_ = 0, x2_ = 0;

    static glide passing() {
        glide g;
        for (int p = 0; p < places; ++p) g.aimed[static_cast<std::size_t>(p)] = 1;
        g.aimed[zero] = 1;
        g.jump();
        return g;
    }
};

}  // namespace engine
}  // namespace murlane
