#include "tests/engine/analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace analysis {

namespace {

constexpr double pi = 3.14159265358979323846;

template <typename sample>
std::vector<double> windowed(const std::vector<sample>& x, std::size_t from, std::size_t count,
                             double pre_emphasis) {
    std::vector<double> w(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double prev = from + i > 0 ? x[from + i - 1] : 0;
        const double hann = 0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / static_cast<double>(count - 1));
        w[i] = (x[from + i] - pre_emphasis * prev) * hann;
    }
    return w;
}

// The roots of z^n + c[1] z^(n-1) + ... + c[n], by Durand-Kerner iteration.
std::vector<std::complex<double>> roots(const std::vector<double>& c) {
    const std::size_t n = c.size() - 1;
    std::vector<std::complex<double>> z(n);
    const std::complex<double> seed(0.4, 0.9);
    for (std::size_t k = 0; k < n; ++k) z[k] = std::pow(seed, static_cast<double>(k));
    for (int iteration = 0; iteration < 2000; ++iteration) {
        double moved = 0;
        for (std::size_t k = 0; k < n; ++k) {
            std::complex<double> p = 1;
            for (std::size_t j = 1; j <= n; ++j) p = p * z[k] + c[j];
            std::complex<double> q = 1;
            for (std::size_t j = 0; j < n; ++j)
                if (j != k) q *= z[k] - z[j];
            const std::complex<double> step = p / q;
            z[k] -= step;
            moved = std::max(moved, std::abs(step));
        }
        if (moved < 1e-12) break;
    }
    return z;
}

// The normalised autocorrelation at the lags of 60 to 500 Hz periods, one
// lag beyond each end for interpolation.
struct correlation {
    std::size_t min_lag, max_lag;
    std::vector<double> r;
};

correlation autocorrelation(const std::vector<short>& x, std::size_t from, std::size_t count) {
    correlation c{static_cast<std::size_t>(rate / 500), static_cast<std::size_t>(rate / 60), {}};
    c.r.assign(c.max_lag + 2, 0);
    for (std::size_t lag = c.min_lag - 1; lag <= c.max_lag + 1; ++lag) {
        double sum = 0, e0 = 0, e1 = 0;
        for (std::size_t i = from; i + lag < from + count; ++i) {
            sum += double(x[i]) * x[i + lag];
            e0 += double(x[i]) * x[i];
            e1 += double(x[i + lag]) * x[i + lag];
        }
        c.r[lag] = sum / std::sqrt(e0 * e1 + 1e-9);
    }
    return c;
}

// An in-place radix-2 FFT; the size is a power of two.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// The mean power spectrum (bins 0 to n/2) of Hann-windowed frames of n
// samples, half overlapping, over the span.
std::vector<double> power_spectrum(const std::vector<short>& x, std::size_t from, std::size_t count,
                                   std::size_t n) {
    std::vector<double> power(n / 2 + 1, 0);
    for (std::size_t start = from; start + n <= from + count; start += n / 2) {
        const std::vector<double> w = windowed(x, start, n, 0);
        std::vector<std::complex<double>> a(w.begin(), w.end());
        fft(a);
        for (std::size_t k = 0; k <= n / 2; ++k) power[k] += std::norm(a[k]);
    }
    return power;
}

}  // namespace

double rms(const std::vector<short>& x, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(count));
}

double level_db(const std::vector<short>& x, std::size_t from, std::size_t count) {
    return 20 * std::log10(rms(x, from, count) / 32768 + 1e-12);
}

int peak(const std::vector<short>& x, std::size_t from, std::size_t count) {
    int largest = 0;
    for (std::size_t i = from; i < from + count; ++i) largest = std::max(largest, std::abs(int(x[i])));
    return largest;
}

double pitch(const std::vector<short>& x, std::size_t from, std::size_t count) {
    const correlation c = autocorrelation(x, from, count);
    const std::vector<double>& r = c.r;
    // The first lag whose correlation comes close to the best: the period,
    // not one of its multiples.
    double best = 0;
    for (std::size_t lag = c.min_lag; lag <= c.max_lag; ++lag) best = std::max(best, r[lag]);
    std::size_t lag = c.min_lag;
    for (; lag <= c.max_lag; ++lag)
        if (r[lag] > 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) break;
    const double a = r[lag - 1], b = r[lag], d = r[lag + 1];
    const double shift = (a - d) / (2 * (a - 2 * b + d));
    return rate / (static_cast<double>(lag) + (std::isfinite(shift) ? shift : 0));
}

double periodicity(const std::vector<short>& x, std::size_t from, std::size_t count) {
    const correlation c = autocorrelation(x, from, count);
    return *std::max_element(c.r.begin() + static_cast<std::ptrdiff_t>(c.min_lag),
                             c.r.begin() + static_cast<std::ptrdiff_t>(c.max_lag) + 1);
}

double voicing(const std::vector<short>& x, std::size_t from, std::size_t count, double f0_hz) {
    const correlation c = autocorrelation(x, from, count);
    const double period = rate / f0_hz;
    double best = 0;
    for (std::size_t lag = c.min_lag; lag <= c.max_lag; ++lag)
        if (std::abs(static_cast<double>(lag) - period) <= 0.03 * period) best = std::max(best, c.r[lag]);
    return best;
}

std::vector<double> formants(const std::vector<short>& x, std::size_t from, std::size_t count) {
    // At half the rate, below 5.5 kHz, where order 14 is enough for the
    // formants that tell vowels apart: a 31-tap windowed-sinc low-pass,
    // then every other sample.
    constexpr int taps = 31;
    std::vector<double> half;
    for (std::size_t i = from; i + taps <= from + count; i += 2) {
        double sum = 0;
        for (int k = 0; k < taps; ++k) {
            const double t = k - (taps - 1) / 2.0;
            const double sinc = t == 0 ? 0.45 : std::sin(pi * 0.45 * t) / (pi * t);
            sum += x[i + static_cast<std::size_t>(k)] * sinc * (0.54 - 0.46 * std::cos(2 * pi * k / (taps - 1)));
        }
        half.push_back(sum);
    }
    // Pre-emphasis once more: the voice's strong fundamental is the
    // source's, not a formant of the tract.
    for (std::size_t i = half.size(); i-- > 1;) half[i] -= 0.9 * half[i - 1];
    const double half_rate = rate / 2;
    constexpr std::size_t order = 14;
    count = half.size();
    const std::vector<double> w = windowed(half, 0, count, 0.97);
    std::vector<double> r(order + 1, 0);
    for (std::size_t lag = 0; lag <= order; ++lag)
        for (std::size_t i = 0; i + lag < count; ++i) r[lag] += w[i] * w[i + lag];
    // Levinson-Durbin: a[0] = 1, prediction error power e.
    std::vector<double> a(order + 1, 0);
    a[0] = 1;
    double e = r[0];
    for (std::size_t i = 1; i <= order; ++i) {
        double k = -r[i];
        for (std::size_t j = 1; j < i; ++j) k -= a[j] * r[i - j];
        k /= e;
        std::vector<double> next = a;
        for (std::size_t j = 1; j < i; ++j) next[j] = a[j] + k * a[i - j];
        next[i] = k;
        a = next;
        e *= 1 - k * k;
    }
    std::vector<double> found;
    for (const auto& z : roots(a)) {
        if (z.imag() <= 0) continue;
        const double f = std::arg(z) * half_rate / (2 * pi);
        const double bw = -std::log(std::abs(z)) * half_rate / pi;
        if (f > 150 && bw < 500) found.push_back(f);
    }
    std::sort(found.begin(), found.end());
    return found;
}

double spectral_centroid(const std::vector<short>& x, std::size_t from, std::size_t count) {
    constexpr std::size_t n = 512;
    const std::vector<double> power = power_spectrum(x, from, count, n);
    double weighted = 0, total = 0;
    for (std::size_t k = 1; k < n / 2; ++k) {
        weighted += power[k] * static_cast<double>(k) * rate / n;
        total += power[k];
    }
    return weighted / total;
}

std::vector<double> band_levels(const std::vector<short>& x, std::size_t from, std::size_t count,
                                const std::vector<double>& edges, std::size_t reference) {
    const std::size_t n = count >= 1024 ? 1024 : 512;
    const std::vector<double> power = power_spectrum(x, from, count, n);
    std::vector<double> band(edges.size() - 1, 1e-30);
    for (std::size_t k = 0; k <= n / 2; ++k) {
        const double hz = static_cast<double>(k) * rate / n;
        for (std::size_t b = 0; b + 1 < edges.size(); ++b)
            if (hz >= edges[b] && hz < edges[b + 1]) band[b] += power[k];
    }
    std::vector<double> db;
    for (double p : band) db.push_back(10 * std::log10(p / band[reference]));
    return db;
}

double lowest_level_db(const std::vector<short>& x, std::size_t from, std::size_t count, std::size_t window) {
    const std::size_t hop = static_cast<std::size_t>(rate / 1000);
    double lowest = 0;
    for (std::size_t start = from; start + window <= from + count; start += hop)
        lowest = std::min(lowest, level_db(x, start, window));
    return lowest;
}

double unvoiced_ms(const std::vector<short>& x, std::size_t from, std::size_t count, double reference_db) {
    const std::size_t frame = static_cast<std::size_t>(rate / 50), hop = static_cast<std::size_t>(rate / 1000);
    double ms = 0;
    for (std::size_t centre = from; centre < from + count; centre += hop) {
        if (centre < frame / 2 || centre + frame / 2 > x.size()) continue;
        const std::size_t start = centre - frame / 2;
        // The level of the millisecond itself; the periodicity of its frame.
        if (level_db(x, centre, hop) > reference_db - 20 && periodicity(x, start, frame) < 0.5) ms += 1;
    }
    return ms;
}

pitch_spread pitch_variation(const std::vector<short>& x, std::size_t from, std::size_t count, double target_hz) {
    const std::size_t frame = static_cast<std::size_t>(rate * 0.03), hop = static_cast<std::size_t>(rate * 0.01);
    std::vector<double> f0;
    for (std::size_t start = from; start + frame <= from + count; start += hop) f0.push_back(pitch(x, start, frame));
    double mean = 0, offset = 0;
    for (double f : f0) {
        mean += f / static_cast<double>(f0.size());
        offset = std::max(offset, std::abs(f - target_hz) / target_hz);
    }
    double variance = 0;
    for (double f : f0) variance += (f - mean) * (f - mean) / static_cast<double>(f0.size());
    return {std::sqrt(variance) / mean, offset};
}

std::vector<std::size_t> clicks(const std::vector<short>& x) {
    constexpr std::ptrdiff_t reach = 32, own = 2;
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(x.size());
    std::vector<double> d2(x.size(), 0), squares(x.size() + 1, 0);  // squares: running sums
    for (std::ptrdiff_t i = 1; i + 1 < n; ++i) d2[i] = double(x[i + 1]) - 2.0 * x[i] + x[i - 1];
    for (std::ptrdiff_t i = 0; i < n; ++i) squares[i + 1] = squares[i] + d2[i] * d2[i];
    auto sum = [&](std::ptrdiff_t from, std::ptrdiff_t to) { return squares[to] - squares[from]; };
    std::vector<std::size_t> found;
    std::ptrdiff_t last = -reach;
    for (std::ptrdiff_t i = 1; i + 1 < n; ++i) {
        const double spike = std::abs(d2[i]);
        if (spike <= 2000) continue;
        const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, i - reach), to = std::min(n, i + reach + 1);
        const std::ptrdiff_t own_from = std::max(from, i - own), own_to = std::min(to, i + own + 1);
        const double around = sum(from, to) - sum(own_from, own_to);
        const double count = static_cast<double>((to - from) - (own_to - own_from));
        if (spike <= 8 * std::sqrt(around / count)) continue;
        if (i - last > 4) found.push_back(static_cast<std::size_t>(i));
        last = i;
    }
    return found;
}

clipping clipped(const std::vector<short>& x) {
    clipping c{0, 0};
    std::size_t run = 0;
    for (short v : x) {
        run = v == 32767 || v == -32768 ? run + 1 : 0;
        if (run > 0) ++c.samples;
        c.longest_run = std::max(c.longest_run, run);
    }
    return c;
}

}  // namespace analysis
