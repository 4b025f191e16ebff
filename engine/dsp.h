// The signal-processing pieces of the formant synthesizer. Each keeps its
// own few numbers of state and does a handful of multiplications a sample.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>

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
struct resonator {
    float a = 1, b = 0, c = 0;
    float y1 = 0, y2 = 0;

    void tune(double f, double bw) {
        const double r = std::exp(-pi * bw * sample_period);
        c = static_cast<float>(-r * r);
        b = static_cast<float>(2 * r * std::cos(2 * pi * f * sample_period));
        a = 1 - b - c;
    }
    // The same poles with the gain at the centre frequency 1 instead: for
    // the frication branch, whose level must not depend on where it sits.
    void tune_peak(double f, double bw) {
        tune(f, bw);
        const std::complex<double> z1 = std::polar(1.0, -2 * pi * f * sample_period);
        a = static_cast<float>(std::abs(1.0 - double(b) * z1 - double(c) * z1 * z1));
    }
    // The coefficients of another resonator; the state stays.
    void tune_like(const resonator& other) {
        a = other.a;
        b = other.b;
        c = other.c;
    }
    float step(float x) {
        const float y = a * x + b * y1 + c * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Zeros instead of poles: the inverse of a resonator with the same
// frequency and bandwidth, y[n] = a' x[n] + b' x[n-1] + c' x[n-2], with
// a' = 1/a, b' = -b/a, c' = -c/a. Cancels a resonator tuned alike.
struct antiresonator {
    float a = 1, b = 0, c = 0;
    float x1 = 0, x2 = 0;

    void tune(double f, double bw) {
        resonator r;
        r.tune(f, bw);
        a = 1 / r.a;
        b = -r.b / r.a;
        c = -r.c / r.a;
    }
    float step(float x) {
        const float y = a * x + b * x1 + c * x2;
        x2 = x1;
        x1 = x;
        return y;
    }
};

// White noise in [-1, 1), the same sequence after every reset.
struct noise_source {
    std::uint32_t state = 0x9E3779B9u;
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(static_cast<std::int32_t>(state)) * (1.0f / 2147483648.0f);
    }
};

// The glottal flow derivative of one period (after Klatt and Klatt's
// KLGLOTT88): during the open phase, x from 0 to 1, the flow is x^2 - x^3
// (rising smoothly, falling faster), so its derivative is 2x - 3x^2; the
// flow then stops at once, and that sudden closure is what excites the
// formants. `open_quotient` is the open share of the period.
struct glottal_source {
    double phase = 0;  // 0 to 1 through the period
    float open_quotient = 0.6f;
    float tilt_state = 0;

    float step(double phase_increment) {
        phase += phase_increment;
        if (phase >= 1) phase -= std::floor(phase);
        float g = 0;
        if (phase < open_quotient) {
            const float x = static_cast<float>(phase) / open_quotient;
            g = x * (2 - 3 * x);
        }
        // A gentle low-pass, the spectral tilt of a natural voice.
        tilt_state += 0.6f * (g - tilt_state);
        return tilt_state;
    }
};

}  // namespace engine
}  // namespace murlane
