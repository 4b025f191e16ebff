// The sample loop's filters, all in one place: the nasal zero, then the
// cascade, and the frication branch beside it, with their coefficients and
// their states. Every resonator of the cascade takes what the one before it
// gave a sample earlier, so within a sample none waits for another, and
// they run side by side, as many to a vector as the processor holds.
//
// The cascade's stages are dealt out over the vectors, from the top lane
// down: stage p is lane stages / vectors - 1 - p / vectors of vector
// p % vectors. Each vector then takes the one before it as it stands, lane
// for lane, and the first takes the last a lane down, with the input from
// outside at the top: one move of lanes a sample, and the last stage's
// output in the lowest lane, where it is stored without a move. Where they
// sit thus hangs on the width, which a bank is made for.
//
// One loop body serves every width: a float at a time (the oracle the
// tests hold the others to), four or eight. Each stage does the same
// products and sums in the same order whatever the width, so the samples
// are the same to the bit. They must be: the cascade lifts any change of
// rounding in its input far above one step of the output.
//
// The frication branch, two alike resonators one after the other, runs
// only while frication is heard: most of speech has none. As the cascade
// does, the second takes what the first gave a sample earlier, so the two
// run side by side in one vector, the same products and sums on every path.
#pragma once

#include <algorithm>
#include <array>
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
    // The cascade's stages, and the places their vectors hold: a vector
    // that the stages do not fill passes its input on in the places left,
    // and no one reads them.
    static constexpr int stages = 12;
    static constexpr int last = stages - 1;
    static constexpr int places = 16;

    // A bank run `width` places at a time (1, 4 or 8).
    explicit filter_bank(int width) : width_(width) {
        const int vectors = vectors_of(width);
        for (int stage = 0; stage < stages; ++stage)
            place_[static_cast<std::size_t>(stage)] =
                static_cast<unsigned char>(stage % vectors * width + stages / vectors - 1 - stage / vectors);
    }

    // Aims cascade stage `stage` at `r`, reached by the end of the next glide.
    void aim(int stage, const pole_pair& r) {
        const std::size_t p = place_[static_cast<std::size_t>(stage)];
        coefficients_.aim(p, r.a);
        coefficients_.aim(places + p, r.b);
        coefficients_.aim(2 * places + p, r.c);
    }
    // Aims the nasal zero (in front of the cascade) at the inverse of `r`.
    void aim_zero(const pole_pair& r) { aim_at(zero, r.inverse()); }
    // Aims both of the frication branch's resonators at `r`.
    void aim_frication(const pole_pair& r) { aim_at(frication, r); }
    // Every filter where it is aimed, now.
    void jump() { coefficients_.jump(); }
    // The next `length` samples glide to where the filters are aimed.
    void begin_glide(int length) {
        coefficients_.begin(length);
        done_ = 0;
    }

    // Runs `count` samples (at most a block) of `source` through the nasal
    // zero into the cascade (`source` has room for two samples before it,
    // where the zero's inputs before go), and, where `frication_heard`, `noise` into the
    // frication branch (else it holds still, and `hiss` is left as it
    // was); stores what the cascade gave the sample before and what the
    // frication branch gives.
    template <int width>
    [[gnu::always_inline]] void run(int count, float* source, const float* noise, bool frication_heard,
                                    float* tract, float* hiss) {
        using lane = typename lanes_of<width>::type;
        constexpr int vectors = vectors_of(width);
        static_assert(vectors * width <= places, "the vectors fit the places");
        static_assert(stages % vectors == 0, "every vector holds its share of the stages");
        if (width != width_) __builtin_trap();  // its places are laid out for another width
        // Local, so that the compiler keeps them in registers. Two samples
        // at a time, the newer output and the older changing places, so
        // that no state is copied from one to the other.
        lane y1[vectors], y2[vectors];
        for (int v = 0; v < vectors; ++v) load(y1[v], y1_ + v * width), load(y2[v], y2_ + v * width);
        // The nasal zero's outputs, with room on either side for a vector
        // read around any of them (shift_down()).
        float into_and_room[input_room + max_block + input_room];
        float* const into = into_and_room + input_room;
        std::fill(into - input_room, into, 0.0f);
        std::fill(into + count, into + count + input_room, 0.0f);
        source[-2] = x2_;
        source[-1] = x1_;
        // The zero and the frication branch seldom move: where they hold
        // still, each is worked out for the whole run at once.
        const bool zero_holds = coefficients_.holds(zero, zero + 3);
        const bool hiss_holds = coefficients_.holds(frication, frication + 3);
        if (zero_holds) nasal_zero(source, 0, count, into);
        if (frication_heard && hiss_holds) frication_branch(noise, 0, count, hiss);
        lane a[vectors], b[vectors], c[vectors];
        const auto load_coefficients = [&] {
            const float* k = coefficients_.now.data();
            for (int v = 0; v < vectors; ++v) {
                load(a[v], k + v * width);
                load(b[v], k + places + v * width);
                load(c[v], k + 2 * places + v * width);
            }
        };
        load_coefficients();
        // Sample `at`, from `newer` (the outputs a sample before) and
        // `older` (two before), its outputs written over `older`.
        auto step = [&](int at, const lane* newer, lane* older) __attribute__((always_inline)) {
            tract[at] = lane_at(newer[last % vectors], stages / vectors - 1 - last / vectors);
            lane in[vectors];
            shift_down(newer[vectors - 1], into + at, in[0]);
            for (int v = 1; v < vectors; ++v) in[v] = newer[v - 1];
            for (int v = 0; v < vectors; ++v) resonate_over(in[v], a[v], b[v], c[v], newer[v], older[v]);
        };
        static_assert((glide::every & (glide::every - 1)) == 0, "samples into a step are counted by a mask");
        for (int i = 0; i < count;) {
            const int into_step = done_ & (glide::every - 1);
            if (coefficients_.moving() && into_step == 0) coefficients_.advance(), load_coefficients();
            // To the next step, or the end.
            const int stop = coefficients_.moving() ? std::min(count, i + glide::every - into_step) : count;
            done_ += stop - i;
            if (!zero_holds) nasal_zero(source, i, stop, into);
            if (frication_heard && !hiss_holds) frication_branch(noise, i, stop, hiss);
            // A glide's step apart at a time, as far as they go: the loop's
            // own counting then costs little beside the filters'. While the
            // filters glide, that is the whole of the stretch.
            if (stop - i == glide::every) {
                for (int k = 0; k < glide::every; k += 2) {
                    step(i + k, y1, y2);
                    step(i + k + 1, y2, y1);
                }
                i = stop;
                continue;
            }
            for (; i + glide::every <= stop; i += glide::every)
                for (int k = 0; k < glide::every; k += 2) {
                    step(i + k, y1, y2);
                    step(i + k + 1, y2, y1);
                }
            for (; i + 1 < stop; i += 2) {
                step(i, y1, y2);
                step(i + 1, y2, y1);
            }
            if (i < stop) {
                step(i++, y1, y2);
                for (int v = 0; v < vectors; ++v) std::swap(y1[v], y2[v]);
            }
        }
        for (int v = 0; v < vectors; ++v) store(y1[v], y1_ + v * width), store(y2[v], y2_ + v * width);
        // What the nasal zero keeps of them, for the next run.
        x2_ = source[count - 2];
        x1_ = source[count - 1];
    }

private:
    static constexpr int max_block = 64;
    static constexpr int input_room = 8;
    static constexpr int vectors_of(int width) { return (stages + width - 1) / width; }
    // Where the nasal zero's coefficients sit, and the frication branch's.
    static constexpr std::size_t zero = 3 * places, frication = zero + 3;
    // Counted up to a whole number of vectors, so that a step along the
    // glide is a few vector sums.
    using glide = engine::glide<(frication + 3 + 7) / 8 * 8>;

    void aim_at(std::size_t at, const pole_pair& r) {
        coefficients_.aim(at, r.a);
        coefficients_.aim(at + 1, r.b);
        coefficients_.aim(at + 2, r.c);
    }

    // The nasal zero's outputs for samples `from` to `to` of `source`, whose
    // two samples before the first are the inputs before.
    // Eight at a time as far as they go (a glide's steps are eight apart).
    void nasal_zero(const float* source, int from, int to, float* into) const {
        using eight = lanes_of<8>::type;
        const float a = coefficients_.now[zero], b = coefficients_.now[zero + 1], c = coefficients_.now[zero + 2];
        int i = from;
        for (; i + 8 <= to; i += 8) {
            eight now, before, earlier;
            load(now, source + i);
            load(before, source + i - 1);
            load(earlier, source + i - 2);
            const eight out = (a * now + b * before) + c * earlier;
            store(out, into + i);
        }
        for (; i < to; ++i) into[i] = (a * source[i] + b * source[i - 1]) + c * source[i - 2];
    }

    void frication_branch(const float* noise, int from, int to, float* hiss) {
        const float a = coefficients_.now[frication], b = coefficients_.now[frication + 1],
                    c = coefficients_.now[frication + 2];
        resonator_state<float> first = hiss_[0], second = hiss_[1];
        if (from >= to) return;
        // The first resonator alone for the first sample, then both side by
        // side, the first in lane 0 at sample i and the second in lane 1 at
        // i - 1; the second alone for the last.
        resonate(noise[from], a, b, c, first);
        using pair = lanes_of<4>::type;
        const pair av = {a, a, a, a}, bv = {b, b, b, b}, cv = {c, c, c, c};
        pair y1 = {first.y1, second.y1, 0, 0}, y2 = {first.y2, second.y2, 0, 0};
        const auto step = [&](int i, const pair& newer, pair& older) __attribute__((always_inline)) {
            const pair in = {noise[i], newer[0], 0, 0};
            resonate_over(in, av, bv, cv, newer, older);
            hiss[i - 1] = older[1];
        };
        int i = from + 1;
        for (; i + 1 < to; i += 2) {
            step(i, y1, y2);
            step(i + 1, y2, y1);
        }
        if (i < to) step(i, y1, y2), std::swap(y1, y2);
        first = {y1[0], y2[0]};
        second = {y1[1], y2[1]};
        hiss[to - 1] = resonate(first.y1, a, b, c, second);
        hiss_[0] = first, hiss_[1] = second;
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
    // The lanes of `self` a place down, `*top` in the highest the stages
    // fill (the sixth of eight: the places above it pass on what they hold).
    static void shift_down(float, const float* top, float& out) { out = *top; }
    template <typename lane>
    static void shift_down(const lane& self, const float* top, lane& out) {
        constexpr int width = sizeof(lane) / sizeof(float);
        constexpr int lane_of_top = width == 4 ? 3 : 5;
        static_assert(width == 4 || stages / vectors_of(width) == 6, "the top lane is where the input goes");
        // Read as the vector around `top` that has it in that lane, so that
        // the blend takes it straight from memory, with no broadcast first.
        lane around;
        load(around, top - lane_of_top);
        if constexpr (width == 4) out = __builtin_shufflevector(self, around, 1, 2, 3, 7);
        else out = __builtin_shufflevector(self, around, 1, 2, 3, 4, 5, 13, 7, 7);
    }

    // The cascade's a, b and c, stage by stage, then the zero's and the
    // frication branch's: at rest, each passes its input on.
    glide coefficients_ = passing();
    int width_;
    std::array<unsigned char, stages> place_;  // each stage's place, for the width
    int done_ = 0;  // samples into the glide
    // The filters' states: the cascade's last two outputs, stage by stage;
    // the zero's last two inputs; the frication branch's two resonators.
    float y1_[places] = {}, y2_[places] = {};
    float x1_ = 0, x2_ = 0;
    resonator_state<float> hiss_[2];

    static glide passing() {
        glide g;
        for (std::size_t p = 0; p < places; ++p) g.aim(p, 1);
        g.aim(zero, 1);
        g.aim(frication, 1);
        g.jump();
        return g;
    }
};

}  // namespace engine
}  // namespace murlane
