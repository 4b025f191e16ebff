// The filters are tuned with exp and cos of their own; they must give what
// the C library gives, to far inside a float's rounding, wherever a voice
// may put a formant or a bandwidth.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/dsp.h"
#include "engine/tuning_math.h"

namespace {

using namespace murlane::engine;

TEST(TuningMath, ExpAsTheLibrarys) {
    // The radii of every bandwidth a voice may give (up to 8 kHz), then the
    // whole range, both signs.
    for (double x = -1.2; x <= 0; x += 1.0 / 4099) EXPECT_NEAR(std::exp(x), tuning_math::exp(x), 1e-13 * std::exp(x)) << x;
    for (double x = -700; x <= 700; x += 0.37) EXPECT_NEAR(std::exp(x), tuning_math::exp(x), 1e-13 * std::exp(x)) << x;
    EXPECT_EQ(1.0, tuning_math::exp(0));
    // Clamped beyond, not wrapped through the exponent's bits.
    EXPECT_EQ(tuning_math::exp(-700), tuning_math::exp(-1e9));
    EXPECT_EQ(tuning_math::exp(700), tuning_math::exp(1e9));
}

TEST(TuningMath, CosAsTheLibrarys) {
    // Every angle of a formant up to and past the top of the band, then
    // many turns, both signs, through each quadrant's edges.
    for (double x = 0; x <= 4; x += 1.0 / 8191) EXPECT_NEAR(std::cos(x), tuning_math::cos(x), 1e-14) << x;
    for (double x = -100; x <= 100; x += 0.0123) EXPECT_NEAR(std::cos(x), tuning_math::cos(x), 1e-13) << x;
    EXPECT_EQ(1.0, tuning_math::cos(0));
}

// What the filters are given: their coefficients as the C library's
// functions would make them, to the float, over the voice file's ranges.
TEST(TuningMath, ResonatorsAsTheLibraryWouldTuneThem) {
    int differ = 0, tried = 0;
    for (double f = 50; f <= 10975; f += 7.3)
        for (double bw = 20; bw <= 8000; bw *= 1.07) {
            const double r = std::exp(-pi * bw * sample_period);
            const float c = static_cast<float>(-r * r);
            const float b = static_cast<float>(2 * r * std::cos(2 * pi * f * sample_period));
            const pole_pair p = pole_pair::tuned(f, bw);
            differ += p.b != b || p.c != c;
            ++tried;
        }
    // A float whose double lies within the difference of a rounding edge
    // may round the other way; that is one in millions.
    EXPECT_LE(differ, tried / 100000) << differ << " of " << tried;
}

}  // namespace
