// The signal-processing pieces of the formant synthesizer. Each keeps its
// own few numbers of state and does a handful of multiplications a sample.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>

#include "engine/voice.h"

namespace murlane {
namespace engine {

constexpr double pi = 3.14159265358979323846;
constexpr double sample_period = 1.0 / sample_rate;

// A second-order resonator, one formant (Klatt 1980):
//   y[n] = a x[n] + b y[n-1] + c y[n-2]
// The poles sit at radius r = exp(-pi bw T) and angle 2 pi f T, so that
//   c = -r^2,  b = 2 r cos(2 pi f T).
// With a = 1 - b - c the gain at 0 Hz is 1, which is what lets formants in
// cascade keep their natural relative levels.
struct pole_pair {
    float a = 1, b = 0, c = 0;

    static pole_pair tuned(double f, double bw) {
        const double r = std::exp(-pi * bw * sample_period);
        pole_pair p;
        p.c = static_cast<float>(-r * r);
        p.b = static_cast<float>(2 * r * std::cos(2 * pi * f * sample_period));
        p.a = 1 - p.b - p.c;
        return p;
    }
    // The same poles with the gain at the centre frequency 1 instead: for
    // the frication branch, whose level must not depend on where it sits.
    static pole_pair peak(double f, double bw) {
        pole_pair p = tuned(f, bw);
        const std::complex<double> z1 = std::polar(1.0, -2 * pi * f * sample_period);
        p.a = static_cast<float>(std::abs(1.0 - double(p.b) * z1 - double(p.c) * z1 * z1));
        return p;
    }
    // Zeros instead of poles: the inverse of a resonator with the same
    // frequency and bandwidth, y[n] = a' x[n] + b' x[n-1] + c' x[n-2], with
    // a' = 1/a, b' = -b/a, c' = -c/a. Cancels a resonator tuned alike.
    pole_pair inverse() const {
        pole_pair z;
        z.a = 1 / a;
        z.b = -b / a;
        z.c = -c / a;
        return z;
    }
};

// A resonator's state: its last two outputs.
template <typename lane>
struct resonator_state {
    lane y1{}, y2{};
};

// One step of the resonator, for one filter (a float) or a vector of them
// side by side: every path runs this, so they round alike. The input's
// product is added last: in the cascade the input is what the filter
// before gave a sample earlier, and a sample then waits on the one before
// for one product and one sum along that path, and two sums along its own. (Vectors go by reference: passed by value, an
// AVX vector's place in a call would differ with the instructions compiled.)
// resonate_over() writes the output over the older of the two outputs kept,
// for loops that let the two change places instead of copying one.
template <typename lane>
[[gnu::always_inline]] inline void resonate_over(const lane& x, const lane& a, const lane& b, const lane& c,
                                                 const lane& y1, lane& y2) {
    y2 = a * x + (c * y2 + b * y1);
}
template <typename lane>
[[gnu::always_inline]] inline const lane& resonate(const lane& x, const lane& a, const lane& b, const lane& c,
                                                   resonator_state<lane>& s) {
    resonate_over(x, a, b, c, s.y1, s.y2);
    std::swap(s.y1, s.y2);
    return s.y1;
}

// A fixed resonator run eight samples at a time, for a filter whose
// samples would otherwise each wait on the one before: unrolled eight
// steps, an output is its own eight inputs through the first eight samples
// of the impulse response, plus the two outputs before them through the
// response to each. The eight then wait only on the eight before, and
// are worked out side by side; the products and sums are those of a float
// at a time, in one order, on every path.
struct resonator_in_eights {
    static constexpr int width = 8;
    // Input m's share of output j (0 where j < m); the outputs' shares of
    // the output before the eight, and of the one before that.
    std::array<std::array<float, width>, width> of_input{};
    std::array<float, width> of_y1{}, of_y2{};

    void tune(const pole_pair& p) {
        // The recurrence itself, in double, from an impulse and from each output.
        double h[width], r1[width], r2[width];
        for (int k = 0; k < width; ++k) {
            // Output k - by, where -1 and -2 are the two before the eight.
            const auto back = [&](const double* v, int by, double before1, double before2) {
                return k - by >= 0 ? v[k - by] : k - by == -1 ? before1 : before2;
            };
            h[k] = (k == 0 ? p.a : 0) + p.b * back(h, 1, 0, 0) + p.c * back(h, 2, 0, 0);
            r1[k] = p.b * back(r1, 1, 1, 0) + p.c * back(r1, 2, 1, 0);
            r2[k] = p.b * back(r2, 1, 0, 0) + p.c * back(r2, 2, 0, 1);
        }
        for (int j = 0; j < width; ++j) {
            for (int m = 0; m < width; ++m)
                of_input[static_cast<std::size_t>(m)][static_cast<std::size_t>(j)] =
                    static_cast<float>(j >= m ? h[j - m] : 0);
            of_y1[static_cast<std::size_t>(j)] = static_cast<float>(r1[j]);
            of_y2[static_cast<std::size_t>(j)] = static_cast<float>(r2[j]);
        }
    }
    using eight = float __attribute__((vector_size(4 * width)));
    // The filter in registers while it runs: its coefficients, and the
    // two outputs before the next eight, in every lane.
    struct running {
        const resonator_in_eights* filter;
        eight from1, from2, before1, before2;

        // The next eight samples of `x` into `y`, and into `out`. (Vectors
        // go by reference: as a value, an AVX vector's place in a call would
        // differ with the instructions compiled.)
        [[gnu::always_inline]] void next_eight(const float* x, float* y, eight& out) {
            // The inputs' part first: only the last sums wait on the eight before.
            eight share, in;
            load_share(0, share);
            in = share * x[0];
            for (int m = 1; m < width; ++m) load_share(m, share), in += share * x[m];
            out = in + (from1 * before1 + from2 * before2);
            std::memcpy(y, &out, sizeof out);
            before1 = __builtin_shufflevector(out, out, 7, 7, 7, 7, 7, 7, 7, 7);
            before2 = __builtin_shufflevector(out, out, 6, 6, 6, 6, 6, 6, 6, 6);
        }
        // Input m's shares, read where they are kept: too many for registers.
        [[gnu::always_inline]] void load_share(int m, eight& share) const {
            std::memcpy(&share, filter->of_input[static_cast<std::size_t>(m)].data(), sizeof share);
        }
    };
    static_assert(width == 8, "the lanes above are spelt out for eight");

    // The filter from `state`, its last two outputs.
    [[gnu::always_inline]] running start(const resonator_state<float>& state) const {
        running r;
        r.filter = this;
        std::memcpy(&r.from1, of_y1.data(), sizeof r.from1);
        std::memcpy(&r.from2, of_y2.data(), sizeof r.from2);
        const eight zero{};
        r.before1 = zero + state.y1;
        r.before2 = zero + state.y2;
        return r;
    }
    // Keeps in `state` the last two of the `count` outputs run, `y`.
    static void keep(resonator_state<float>& state, const float* y, int count) {
        if (count <= 0) return;
        state.y2 = count >= 2 ? y[count - 2] : state.y1;
        state.y1 = y[count - 1];
    }
};

// Coefficients that move in straight lines to where they are aimed, a step
// every `every` samples: a step in a filter's coefficients, however small,
// is heard as a click. The filter bank's poles, the nasal zero and the
// frication branch all glide this way, on the same samples.
template <std::size_t count>
class glide {
public:
    static constexpr int every = 8;

    // Where the filters stand.
    std::array<float, count> now{};

    void aim(std::size_t i, float value) {
        if (aimed_[i] == value) return;
        aimed_[i] = value;
        aimed_anew_ = true;
    }
    // Sets the filters where they are aimed, at once.
    void jump() {
        now = aimed_;
        steps_ = taken_ = 0;
        aimed_anew_ = false;
    }
    // The next `length` samples go to where the filters are aimed, in a
    // step every `every` of them; none when nothing was aimed anew (a glide
    // ends where it was aimed).
    void begin(int length) {
        taken_ = 0;
        steps_ = aimed_anew_ ? (length + every - 1) / every : 0;
        aimed_anew_ = false;
        if (steps_ == 0) return;
        const float share = 1.0f / static_cast<float>(steps_);
        for (std::size_t i = 0; i < count; ++i) delta_[i] = (aimed_[i] - now[i]) * share;
    }
    bool moving() const { return taken_ < steps_; }
    // Whether the filters from `first` to before `end` stand where they are
    // aimed: they then stay as they are through the glide.
    bool holds(std::size_t first, std::size_t end) const {
        for (std::size_t i = first; i < end; ++i)
            if (now[i] != aimed_[i]) return false;
        return true;
    }
    // One step further along the lines, the last exactly where aimed.
    void advance() {
        if (++taken_ == steps_) now = aimed_;
        else
            for (std::size_t i = 0; i < count; ++i) now[i] += delta_[i];
    }

private:
    std::array<float, count> aimed_{}, delta_{};
    int steps_ = 0, taken_ = 0;
    bool aimed_anew_ = false;
};

// White noise in [-1, 1) for the sample loop: each sample's value is a
// hash of its number (Wellons's lowbias32, an integer hash whose output
// bits each depend on every input bit), so no sample waits for the one
// before and a block of them is computed a vector at a time. The numbers
// start again at every reset.
struct counted_noise {
    std::uint32_t count = 0;
    void fill(float* out, int n) {
        for (int i = 0; i < n; ++i) {
            std::uint32_t x = count + static_cast<std::uint32_t>(i);
            x ^= x >> 16;
            x *= 0x7FEB352Du;
            x ^= x >> 15;
            x *= 0x846CA68Bu;
            x ^= x >> 16;
            out[i] = static_cast<float>(static_cast<std::int32_t>(x)) * (1.0f / 2147483648.0f);
        }
        count += static_cast<std::uint32_t>(n);
    }
};

// The glottal flow derivative of one period (after Klatt and Klatt's
// KLGLOTT88): during the open phase, x from 0 to 1, the flow is x^2 - x^3
// (rising smoothly, falling faster), so its derivative is 2x - 3x^2; the
// flow then stops, and that sudden closure is what excites the formants.
// It stops over a few samples, not in one: the derivative returns to zero
// as (1 + t / tau) exp(-t / tau) of the time t since the closure (a return
// phase after Fant, Liljencrants and Lin's 1985 model, smooth at its
// start), so that a closure is no spike in the second difference, which
// would be heard as a click. The closure falls where the pitch puts it,
// computed between samples, so that every period's is alike: as in jp1's
// recorded periods, those of a held vowel still line up hundreds of ms
// on, and its harmonics above 4 kHz stay clear of noise. What varies is
// the opening: each period the folds part a little earlier or later
// (`open_quotient` less up to `opening_spread` of the period), which
// changes the low end of each period, as in a natural voice, and not the
// highs the closure excites.
//
// A run of samples at a time: the phase of each sample is worked out from
// the run's start, not from the sample before, and a period's samples are
// two stretches, open and closed, each a loop without branches that the
// compiler does a vector at a time. Only a period's start and its closure
// cost a division.
struct glottal_source {
    static constexpr float open_quotient = 0.6f;  // of the period, at the longest
    static constexpr float opening_spread = 0.15f;
    static constexpr float return_decay = 0.5f;   // a sample's share: a return of about 0.1 ms
    static constexpr float return_rate = 0.6931472f;  // 1 / tau in samples: -ln(return_decay)
    // The most samples a run gives; and how many the return lasts, by when
    // it is below 2^-64 of where it began: then it is 0.
    static constexpr int most = 64, return_length = 64;

    double phase = 0;  // 0 to 1 through the period, at the last sample given
    float opens_at = 0;  // the phase where this period's open phase begins
    float per_open = 1 / open_quotient;  // 1 over the open phase's share
    bool open = false;  // whether the last sample given was in the open phase
    // The last closure: from it to the first sample after it, in samples,
    // and return_decay to that power; and the next closed sample's number
    // after that first one.
    float closed_for = 0, closed_decay = 0;
    int next_closed = return_length;
    std::uint32_t openings = 0x68E31DA4u;  // xorshift (Marsaglia 2003): the same after every reset

    // The next `count` samples (at most `most`) into `out`, the phase
    // moving by `increment` + i `step` at the i-th of them.
    void run(float* out, int count, double increment, double step) {
        if (count <= 0) return;
        double at[most];  // each sample's phase, counted on from where this run's period began
        for (int i = 0; i < count; ++i) at[i] = phase + samples_in[i] * increment + steps_in[i] * step;
        double origin = 0;  // where the current period began, in at's count
        for (int i = 0; i < count;) {
            const int ends = i + below(at + i, count - i, origin + 1);
            const int closes = i + below(at + i, ends - i, origin + open_quotient);
            for (int k = i; k < closes; ++k) {
                // Nothing before the folds part: there x would be below 0.
                const float x = std::max((static_cast<float>(at[k] - origin) - opens_at) * per_open, 0.0f);
                out[k] = x * (2 - 3 * x);
            }
            if (closes > i) open = true;
            if (closes < ends) {
                if (open) close_at(at[closes] - origin, increment + closes * step);
                return_phase(out + closes, ends - closes);
            }
            i = ends;
            if (i < count) {
                origin = std::floor(at[i]);
                next_period();
            }
        }
        phase = at[count - 1] - origin;
    }

    // The next `count` samples (at most `most`) unheard: the periods go on
    // where the pitch puts them, as run() would take them, and the return
    // of a closure among them is over when the glottis is heard again.
    void skip(int count, double increment, double step) {
        if (count <= 0) return;
        const std::size_t last = static_cast<std::size_t>(count - 1);
        double at = phase + samples_in[last] * increment + steps_in[last] * step;
        if (std::max(increment, increment + last * step) < 1) {
            for (; at >= 1; at -= 1) next_period();
        } else {
            // More than a period a sample: run() takes a period's start once
            // a sample, whatever the periods it passes.
            double origin = 0;
            for (std::size_t i = 0; i <= last; ++i) {
                const double now = phase + samples_in[i] * increment + steps_in[i] * step;
                if (now >= origin + 1) origin = std::floor(now), next_period();
            }
            at -= origin;
        }
        phase = at;
        open = phase < open_quotient;
        next_closed = return_length;
    }

private:
    // How many of `count` phases, rising, are below `limit`.
    static int below(const double* at, int count, double limit) {
        // Most runs lie on one side.
        if (count <= 0 || at[count - 1] < limit) return count;
        if (at[0] >= limit) return 0;
        int n = 0;
        for (int i = 0; i < count; ++i) n += at[i] < limit;
        return n;
    }
    // Closed since the sample before, which was open: the return began where
    // the flow stopped, between the two.
    void close_at(double phase_now, double increment) {
        const double since = increment > 0 ? (phase_now - open_quotient) / increment : 0;
        closed_for = static_cast<float>(std::min(std::max(since, 0.0), 1.0));
        closed_decay = static_cast<float>(std::pow(double(return_decay), double(closed_for)));
        next_closed = 0;
        open = false;
    }
    void return_phase(float* out, int count) {
        const int first = std::min(next_closed, return_length);
        for (int k = 0; k < count; ++k) {
            const float t = closed_for + static_cast<float>(first + k);
            out[k] = -(1 + t * return_rate) * (closed_decay * decays[static_cast<std::size_t>(first + k)]);
        }
        next_closed = first + count;
    }
    void next_period() {
        openings ^= openings << 13;
        openings ^= openings >> 17;
        openings ^= openings << 5;
        opens_at = opening_spread * static_cast<float>(openings >> 8) * (1.0f / 16777216.0f);
        per_open = 1 / (open_quotient - opens_at);
    }
    // return_decay to the power of each sample's number after the first
    // closed one: exact, then 0 once the return is over.
    static const std::array<float, return_length + most> decays;
    // For the i-th sample of a run: i + 1, and the steps of pitch taken by
    // then, i (i + 1) / 2.
    static const std::array<double, most> samples_in, steps_in;
};

constexpr std::array<float, glottal_source::return_length + glottal_source::most> decay_table() {
    std::array<float, glottal_source::return_length + glottal_source::most> d{};
    float v = 1;
    for (int k = 0; k < glottal_source::return_length; ++k, v *= glottal_source::return_decay)
        d[static_cast<std::size_t>(k)] = v;
    return d;
}
inline constexpr std::array<float, glottal_source::return_length + glottal_source::most> glottal_source::decays =
    decay_table();
constexpr std::array<double, glottal_source::most> counted(bool steps) {
    std::array<double, glottal_source::most> c{};
    for (int i = 0; i < glottal_source::most; ++i) c[static_cast<std::size_t>(i)] = steps ? 0.5 * i * (i + 1) : i + 1;
    return c;
}
inline constexpr std::array<double, glottal_source::most> glottal_source::samples_in = counted(false);
inline constexpr std::array<double, glottal_source::most> glottal_source::steps_in = counted(true);

// A look-ahead peak limiter (the design of Zoelzer's "Digital Audio
// Signal Processing", ch. 7): each sample asks for the gain that keeps it
// under the ceiling; the least asked over the next `lookahead` samples,
// averaged over as many, is always at or below what each sample asked, and
// moves in straight ramps instead of steps. The gain is then held, and let
// back up slowly: a loud vowel's periods do not make it pump, and the
// quieter consonants between loud vowels are taken down as far as the
// vowels, keeping their balance. Below the ceiling nothing asks, the gain
// reaches exactly 1 again and volume stays a linear ratio. Output lags
// input by lookahead - 1 samples.
class limiter {
public:
    static constexpr int lookahead = 64;
    static constexpr float ceiling = 32000;  // just under full scale: rounding never reaches it

    float step(float x) {
        // Long quiet, every number of the window is at rest: of all the
        // state only the delay moves.
        if (quiet_ && !(std::fabs(x) > ceiling)) {
            delay_[position_] = x;
            position_ = (position_ + 1) % lookahead;
            return delay_[position_];
        }
        return step_limiting(x);
    }
    // `count` samples in place, as step() gives them one by one: a quiet
    // block of `lookahead` in bulk, others with the quiet stretches'
    // position in a register.
    void run(float* x, int count) {
        if (quiet_ && count == lookahead) {
            int loud = 0;  // counted, so that a vector of samples is looked at at once
            for (int i = 0; i < lookahead; ++i) loud += std::fabs(x[i]) > ceiling;
            if (loud == 0) return delay_block(x);
        }
        for (int i = 0; i < count;) {
            unsigned at = position_;
            for (; quiet_ && i < count && !(std::fabs(x[i]) > ceiling); ++i) {
                delay_[at] = x[i];
                at = (at + 1) % lookahead;
                x[i] = delay_[at];
            }
            position_ = at;
            if (i < count) x[i] = step(x[i]), ++i;
        }
    }

private:
    // What the quiet path of step() does to `lookahead` samples, a vector
    // at a time. The delay is first turned so that its oldest sample is
    // at 0; while quiet the other windows hold ones wherever they start,
    // so only the delay moves. Each sample out is then the delay's next,
    // and the last is the first in.
    void delay_block(float* x) {
        if (position_ != 0) {
            std::rotate(delay_.begin(), delay_.begin() + position_, delay_.end());
            position_ = 0;
        }
        // Each sample in and the one it lets out change places, a sample
        // apart, with no copy of the block kept aside.
        const float first_in = x[0];
        float* const delay = delay_.data();
        for (int i = 0; i < lookahead - 1; ++i) {
            const float in = x[i];
            x[i] = delay[i + 1];
            delay[i] = in;
        }
        delay[lookahead - 1] = x[lookahead - 1];
        x[lookahead - 1] = first_in;
    }

    // Out of line: the sample loop calls it seldom, and keeps its own
    // numbers in registers around the quiet path above.
    [[gnu::noinline]] float step_limiting(float x) {
        const float asked = std::fabs(x) > ceiling ? ceiling / std::fabs(x) : 1.0f;
        if (asked < 1) last_asking_ = 0;
        else if (last_asking_ < lookahead) ++last_asking_;
        // The least asked over the window: 1 unless a sample in it asked.
        // (While quiet, every sample asked for 1: the window holds ones.)
        const unsigned at = position_;
        asked_[at] = asked;
        float least = 1;
        if (last_asking_ < lookahead)
            for (float a : asked_) least = std::min(least, a);
        sum_ += least - least_[at];
        least_[at] = least;
        delay_[at] = x;
        position_ = (at + 1) % lookahead;
        const float delayed = delay_[position_];  // the oldest the window holds
        // Averaged; held, then released slowly; never above the average.
        const float average = static_cast<float>(sum_ / lookahead);
        const float released = held_ < hold ? gain_ : std::min(1.0f, gain_ * release);
        if (average < released) gain_ = average, held_ = 0;
        else gain_ = released, held_ += held_ < hold;
        ones_ = least < 1 ? 0 : std::min(ones_ + 1, lookahead);
        quiet_ = last_asking_ == lookahead && ones_ == lookahead && sum_ == lookahead && gain_ == 1;
        return gain_ >= 1 ? delayed : delayed * gain_;
    }

    static constexpr int hold = sample_rate / 10;  // 100 ms
    static constexpr float release = 1.0001044f;  // per sample: 20 dB a second
    std::array<float, lookahead> delay_{};
    // Nothing has asked yet: a window of ones, so a loud start sees only
    // what it asks itself.
    std::array<float, lookahead> asked_ = filled(1.0f), least_ = filled(1.0f);
    double sum_ = lookahead;
    float gain_ = 1;
    unsigned position_ = 0;
    int last_asking_ = lookahead;  // samples since one asked for less than 1
    int ones_ = lookahead;         // samples since the least asked was below 1
    int held_ = 0;                 // samples since the gain last came down
    bool quiet_ = true;

    static std::array<float, lookahead> filled(float v) {
        std::array<float, lookahead> a{};
        a.fill(v);
        return a;
    }
};

}  // namespace engine
}  // namespace murlane
