// The exponential and cosine a resonator is tuned with, a few times every
// frame: short polynomials in place of the C library's calls, which cost
// several times more. Each is within a few units of the last place of a
// double of the true value over the range the filters use (the tests
// compare them with the C library's), far inside a float's rounding, so
// the coefficients come out as they would from the library; and being
// plain arithmetic they round alike on every platform.
#pragma once

#include <cstdint>
#include <cstring>

namespace murlane {
namespace engine {
namespace tuning_math {

// e^x for x from -700 to 700 (beyond, clamped there): x = n ln 2 + r with
// |r| <= ln 2 / 2, e^r by its Taylor series to r^12 (the next term is
// under 2e-16), times 2^n put straight into the exponent's bits. ln 2 is
// split in two (Cody and Waite 1980) so that n ln 2 is taken off exactly.
inline double exp(double x) {
    constexpr double log2e = 1.4426950408889634, ln2_high = 6.93147180369123816490e-01,
                     ln2_low = 1.90821492927058770002e-10;
    x = x < -700 ? -700 : x > 700 ? 700 : x;
    const double k = x * log2e;
    const int n = static_cast<int>(k < 0 ? k - 0.5 : k + 0.5);
    const double r = (x - n * ln2_high) - n * ln2_low;
    double p = 1.0 / 479001600;  // 1/12!
    constexpr double inverse_factorials[] = {1.0 / 39916800, 1.0 / 3628800, 1.0 / 362880, 1.0 / 40320,
                                             1.0 / 5040,     1.0 / 720,     1.0 / 120,    1.0 / 24,
                                             1.0 / 6,        1.0 / 2,       1.0,          1.0};
    for (double c : inverse_factorials) p = p * r + c;
    const std::uint64_t bits = static_cast<std::uint64_t>(n + 1023) << 52;
    double scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return p * scale;
}

// cos x for |x| up to some thousands: x = n pi/2 + r with |r| <= pi/4, then
// the Taylor series of cos r (to r^16) or sin r (to r^15) as the quadrant
// asks; pi/2 split in two as ln 2 is above.
inline double cos(double x) {
    constexpr double two_over_pi = 0.63661977236758134308, half_pi_high = 1.57079632673412561417e+00,
                     half_pi_low = 6.07710050650619224932e-11;
    x = x < 0 ? -x : x;
    const int n = static_cast<int>(x * two_over_pi + 0.5);
    const double r = (x - n * half_pi_high) - n * half_pi_low;
    const double r2 = r * r;
    double v;
    if (n % 2 == 0) {
        constexpr double c[] = {-1.0 / 87178291200, 1.0 / 479001600, -1.0 / 3628800, 1.0 / 40320,
                                -1.0 / 720,         1.0 / 24,        -1.0 / 2,       1.0};
        v = 1.0 / 20922789888000;  // 1/16!
        for (double k : c) v = v * r2 + k;
    } else {
        constexpr double c[] = {1.0 / 6227020800, -1.0 / 39916800, 1.0 / 362880, -1.0 / 5040,
                                1.0 / 120,        -1.0 / 6,        1.0};
        v = -1.0 / 1307674368000;  // -1/15!
        for (double k : c) v = v * r2 + k;
        v *= r;
    }
    // cos r, -sin r, -cos r, sin r in turn.
    const int quadrant = n % 4;
    return quadrant == 0 || quadrant == 3 ? v : -v;
}

}  // namespace tuning_math
}  // namespace engine
}  // namespace murlane
