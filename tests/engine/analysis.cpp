#include "tests/engine/analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace analysis {

namespace {

constexpr double pi = 3.14159265358979323846;

std::vector<double> windowed(const std::vector<short>& x, std::size_t from, std::size_t count,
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

}  // namespace

double rms(const std::vector<short>& x, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(count));
}

double pitch(const std::vector<short>& x, std::size_t from, std::size_t count) {
    const std::size_t min_lag = static_cast<std::size_t>(rate / 500);
    const std::size_t max_lag = static_cast<std::size_t>(rate / 60);
    std::vector<double> r(max_lag + 2, 0);
    for (std::size_t lag = min_lag - 1; lag <= max_lag + 1; ++lag) {
        double sum = 0, e0 = 0, e1 = 0;
        for (std::size_t i = from; i + lag < from + count; ++i) {
            sum += double(x[i]) * x[i + lag];
            e0 += double(x[i]) * x[i];
            e1 += double(x[i + lag]) * x[i + lag];
        }
        r[lag] = sum / std::sqrt(e0 * e1 + 1e-9);
    }
    // The first lag whose correlation comes close to the best: the period,
    // not one of its multiples.
    double best = 0;
    for (std::size_t lag = min_lag; lag <= max_lag; ++lag) best = std::max(best, r[lag]);
    std::size_t lag = min_lag;
    for (; lag <= max_lag; ++lag)
        if (r[lag] > 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) break;
    const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
    const double shift = (a - c) / (2 * (a - 2 * b + c));
    return rate / (static_cast<double>(lag) + (std::isfinite(shift) ? shift : 0));
}

std::vector<double> formants(const std::vector<short>& x, std::size_t from, std::size_t count) {
    constexpr std::size_t order = 14;
    const std::vector<double> w = windowed(x, from, count, 0.97);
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
        const double f = std::arg(z) * rate / (2 * pi);
        const double bw = -std::log(std::abs(z)) * rate / pi;
        if (f > 150 && bw < 500) found.push_back(f);
    }
    std::sort(found.begin(), found.end());
    return found;
}

double spectral_centroid(const std::vector<short>& x, std::size_t from, std::size_t count) {
    constexpr std::size_t n = 512;
    double weighted = 0, total = 0;
    for (std::size_t start = from; start + n <= from + count; start += n / 2) {
        const std::vector<double> w = windowed(x, start, n, 0);
        for (std::size_t k = 1; k < n / 2; ++k) {
            std::complex<double> sum = 0;
            for (std::size_t i = 0; i < n; ++i)
                sum += w[i] * std::polar(1.0, -2 * pi * static_cast<double>(k * i) / n);
            const double power = std::norm(sum);
            weighted += power * static_cast<double>(k) * rate / n;
            total += power;
        }
    }
    return weighted / total;
}

}  // namespace analysis
