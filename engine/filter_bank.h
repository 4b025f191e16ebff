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
// Filters glide to where they are aimed: their coefficients move in
// straight lines, a step every `glide_step` samples, so that the sound
// never jumps where the parameters are updated.
//
// The same storage runs one by one (a place at a time, as resonator::step()
// writes it) or side by side (a vector at a time, the same products and sums
// in the same order): the samples are the same to the bit. They must be:
// the cascade lifts any change of rounding in its input far above one step
// of the output.
#pragma once

#include <array>

#include "engine/dsp.h"

namespace murlane {
namespace engine {

class filter_bank {
public:
    static constexpr int width = 4, vectors = 4, places = width * vectors;
    // Places along the chain: the cascade's stages, then the frication
    // branch's two.
    static constexpr int stages = 12;
    static constexpr int cascade_first = 0, hiss_first = stages, hiss_second = hiss_first + 1, hiss_end = hiss_second + 1;
    static_assert(hiss_end <= places, "every filter has a place");
    static_assert(hiss_first % vectors == 0, "the noise goes in with the first vector's shuffle");
    // Samples between the steps of a glide, and the most steps one takes.
    static constexpr int glide_step = 8, most_steps = 8;

    // Sets `place` to `r`'s poles and gain now.
    void set(int place, const resonator& r) {
        std::array<double, places> gains = a_;
        gains[static_cast<std::size_t>(place)] = r.a;
        b_[place % vectors][place / vectors] = r.b;
        c_[place % vectors][place / vectors] = r.c;
        take_gains(gains, s1_, s2_);
    }
    // Aims `place` at `r`, to be reached at the end of the next glide.
    void aim(int place, const resonator& r) {
        aimed_[static_cast<std::size_t>(place)] = {r.a, r.b, r.c};
        moving_[static_cast<std::size_t>(place)] = true;
    }
    // The next `length` samples (at most glide_step * most_steps) glide to
    // where the places are aimed.
    void begin_glide(int length) {
        done_ = 0;
        steps_ = 0;
        for (int p = 0; p < places; ++p)
            if (moving_[static_cast<std::size_t>(p)]) {
                const std::size_t k = static_cast<std::size_t>(p);
                from_[k] = {a_[k], b_[p % vectors][p / vectors], c_[p % vectors][p / vectors]};
                steps_ = (length + glide_step - 1) / glide_step;
            }
        taken_ = 0;
    }
    float cascade_gain() const { return cascade_gain_; }
    float hiss_gain() const { return hiss_gain_; }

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
            if (taken_ < steps_ && done_ % glide_step == 0) {
                ++taken_;
                step(s1, s2);
            }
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
    struct coefficients {
        double a, b, c;
    };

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

    // The next step of the glide: the moving places a share further along
    // their lines, the last step exactly where they were aimed.
    [[gnu::noinline]] void step(vec* s1, vec* s2) {
        const double share = static_cast<double>(taken_) / steps_;
        std::array<double, places> gains = a_;
        for (int p = 0; p < places; ++p) {
            const std::size_t k = static_cast<std::size_t>(p);
            if (!moving_[k]) continue;
            const coefficients& to = aimed_[k];
            const coefficients& from = from_[k];
            const bool last_step = taken_ == steps_;
            gains[k] = last_step ? to.a : from.a + share * (to.a - from.a);
            b_[p % vectors][p / vectors] = static_cast<float>(last_step ? to.b : from.b + share * (to.b - from.b));
            c_[p % vectors][p / vectors] = static_cast<float>(last_step ? to.c : from.c + share * (to.c - from.c));
            if (last_step) moving_[k] = false;
        }
        take_gains(gains, s1, s2);
    }

    // The filters' gains become `gains`: what each place holds is scaled
    // by how much the gains after it in its chain changed, and each chain's
    // input gain is their new product.
    void take_gains(const std::array<double, places>& gains, vec* s1, vec* s2) {
        auto chain = [&](int first, int end) {
            double before = 1, now = 1;  // the products of the gains after a place
            for (int p = end - 1; p >= first; --p) {
                const std::size_t k = static_cast<std::size_t>(p);
                if (before != now) {
                    const float scale = static_cast<float>(now / before);
                    s1[p % vectors][p / vectors] *= scale;
                    s2[p % vectors][p / vectors] *= scale;
                }
                before *= a_[k];
                now *= gains[k];
            }
            return static_cast<float>(now);
        };
        cascade_gain_ = chain(cascade_first, cascade_first + stages);
        hiss_gain_ = chain(hiss_first, hiss_end);
        a_ = gains;
    }

    vec b_[vectors] = {}, c_[vectors] = {};
    vec s1_[vectors] = {}, s2_[vectors] = {};  // each filter's last two outputs
    std::array<double, places> a_ = ones();  // each filter's gain
    float cascade_gain_ = 1, hiss_gain_ = 1;  // their products, for each chain's input

    // The glide: where each moving place started and is aimed, and how far
    // it has come.
    std::array<coefficients, places> from_{}, aimed_{};
    std::array<bool, places> moving_{};
    int steps_ = 0, taken_ = 0, done_ = 0;

    static std::array<double, places> ones() {
        std::array<double, places> a{};
        a.fill(1);
        return a;
    }
};

}  // namespace engine
}  // namespace murlane
