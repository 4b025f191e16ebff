/*
 * Measures spans of 16-bit samples (level, pitch, spectrum, formants, noise, clicks, spectral
 * distance) with stateless free functions, so calls can come in any order. A span is `from` and
 * `count` in samples, and the loops that read it directly do not check it against the vector's
 * size. Time-domain measures correlate or sum the samples; spectral ones go through windowed(),
 * fft() and power_spectrum(); those limited to a band first filter with band_passed(), whose
 * result is indexed from the span's start instead of from x's. Larger measures such as
 * release_of() and pitch_variation() are built by running the smaller ones over many short frames.
 */
#include "tests/engine/analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace analysis {

namespace {

constexpr double pi = 3.14159265358979323846;

// Applies pre-emphasis and a symmetric Hann window, which is zero at both ends. The window divides
// by count - 1, so a span that is not empty needs at least 2 samples.
template <typename sample>
std::vector<double> windowed(const std::vector<sample>& x, std::size_t from, std::size_t count,
                             double pre_emphasis) {
    std::vector<double> w(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The sample before the span is used when there is one; only the very first sample of x
        // has 0 as its predecessor.
        const double prev = from + i > 0 ? x[from + i - 1] : 0;
        const double hann = 0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(i) / static_cast<double>(count - 1));
        w[i] = (x[from + i] - pre_emphasis * prev) * hann;
    }
    return w;
}

// The roots of z^n + c[1] z^(n-1) + ... + c[n], by Durand-Kerner iteration.
std::vector<std::complex<double>> roots(const std::vector<double>& c) {
    // c holds n + 1 coefficients with c[0] taken as 1: it is not read, because the evaluation of p
    // below starts from 1.
    const std::size_t n = c.size() - 1;
    std::vector<std::complex<double>> z(n);
    // The starting points are powers of a number that is neither real nor of modulus 1, so they
    // are distinct and not symmetric about the real axis. With real coefficients, all-real starts
    // would stay real and could not reach complex roots.
    const std::complex<double> seed(0.4, 0.9);
    for (std::size_t k = 0; k < n; ++k) z[k] = std::pow(seed, static_cast<double>(k));
    for (int iteration = 0; iteration < 2000; ++iteration) {
        double moved = 0;
        for (std::size_t k = 0; k < n; ++k) {
            std::complex<double> p = 1;
            // Horner's scheme: p ends as the polynomial's value at z[k].
            for (std::size_t j = 1; j <= n; ++j) p = p * z[k] + c[j];
            std::complex<double> q = 1;
            for (std::size_t j = 0; j < n; ++j)
                if (j != k) q *= z[k] - z[j];
            const std::complex<double> step = p / q;
            // Updated in place, so the roots after k in the same sweep already use the improved
            // value.
            z[k] -= step;
            moved = std::max(moved, std::abs(step));
        }
        // Ends when the largest step of a whole sweep is negligible; the limit of 2000 sweeps
        // bounds the time when that does not happen.
        if (moved < 1e-12) break;
    }
    return z;
}

// The normalised autocorrelation at the lags of 60 to 500 Hz periods, one
// lag beyond each end for interpolation.
struct correlation {
    // At 22050 samples a second these are 44 and 367. r is indexed by the lag itself, and its
    // entries below min_lag - 1 stay 0.
    std::size_t min_lag, max_lag;
    std::vector<double> r;
};

correlation autocorrelation(const std::vector<short>& x, std::size_t from, std::size_t count) {
    correlation c{static_cast<std::size_t>(rate / 500), static_cast<std::size_t>(rate / 60), {}};
    c.r.assign(c.max_lag + 2, 0);
    for (std::size_t lag = c.min_lag - 1; lag <= c.max_lag + 1; ++lag) {
        double sum = 0, e0 = 0, e1 = 0;
        // The number of pairs shrinks as the lag grows, so each side's energy is summed over the
        // same pairs as the product. A long lag is then not marked down for its shorter overlap.
        for (std::size_t i = from; i + lag < from + count; ++i) {
            sum += double(x[i]) * x[i + lag];
            e0 += double(x[i]) * x[i];
            e1 += double(x[i + lag]) * x[i + lag];
        }
        // The small term makes silence, or a lag with no pairs, give 0 instead of 0 / 0.
        c.r[lag] = sum / std::sqrt(e0 * e1 + 1e-9);
    }
    return c;
}

// An in-place radix-2 FFT; the size is a power of two.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    // Bit-reversal reordering: j counts in step with i but carries from the top bit downwards.
    // Swapping only when i < j exchanges each pair once; swapping both times would undo it.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Butterflies join transforms of len / 2 into transforms of len, with wk stepping through the
    // powers of the len-th root of unity. The result is not scaled by 1 / n.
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
    // The frames' powers are added up without dividing by their number, so the scale grows with
    // the span. Callers that pass several frames use only ratios or the place of the maximum.
    std::vector<double> power(n / 2 + 1, 0);
    // Samples at the end that do not fill a frame are left out, and a span shorter than n gives
    // all zeros.
    for (std::size_t start = from; start + n <= from + count; start += n / 2) {
        const std::vector<double> w = windowed(x, start, n, 0);
        std::vector<std::complex<double>> a(w.begin(), w.end());
        fft(a);
        for (std::size_t k = 0; k <= n / 2; ++k) power[k] += std::norm(a[k]);
    }
    return power;
}

// The span with every frequency outside [low_hz, high_hz) taken out, by a
// Blackman-windowed sinc of 127 taps (about 1 kHz of transition, side
// lobes 74 dB down, 3 ms each side), fed the samples around the span
// where there are any.
std::vector<double> band_passed(const std::vector<short>& x, std::size_t from, std::size_t count, double low_hz,
                                double high_hz) {
    constexpr int taps = 127, half = taps / 2;
    std::array<double, taps> h;
    for (int k = 0; k < taps; ++k) {
        // Measured from the middle tap, which makes the filter symmetric and leaves the band in
        // time with the input.
        const double t = k - half;
        auto low_pass = [&](double hz) {
            const double w = 2 * hz / rate;  // of the Nyquist frequency
            // At t = 0 the sinc is replaced by its limit, w.
            return t == 0 ? w : std::sin(pi * w * t) / (pi * t);
        };
        const double blackman = 0.42 - 0.5 * std::cos(2 * pi * k / (taps - 1)) + 0.08 * std::cos(4 * pi * k / (taps - 1));
        // A low-pass at the upper edge less one at the lower edge leaves the band between. With
        // the upper edge at half the rate the first term is a unit impulse, so the result is a
        // high-pass.
        h[static_cast<std::size_t>(k)] = (low_pass(std::min(high_hz, rate / 2)) - low_pass(low_hz)) * blackman;
    }
    std::vector<double> band(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        double sum = 0;
        for (int k = 0; k < taps; ++k) {
            // Signed, since the first 63 taps can reach before the start of x. Positions outside x
            // count as zero, while those outside the span but inside x use the real samples.
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(from + i) + k - half;
            if (at >= 0 && at < static_cast<std::ptrdiff_t>(x.size())) sum += h[static_cast<std::size_t>(k)] * x[static_cast<std::size_t>(at)];
        }
        band[i] = sum;
    }
    return band;
}

}  // namespace

// Divides by count, so the span must not be empty.
double rms(const std::vector<short>& x, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(count));
}

double level_db(const std::vector<short>& x, std::size_t from, std::size_t count) {
    // The added 1e-12 puts silence at -240 dB instead of minus infinity. An RMS of 3276.8 gives
    // -20 dB.
    return 20 * std::log10(rms(x, from, count) / 32768 + 1e-12);
}

int peak(const std::vector<short>& x, std::size_t from, std::size_t count) {
    int largest = 0;
    // Widened to int because the magnitude of -32768 is 32768, which a short cannot hold.
    for (std::size_t i = from; i < from + count; ++i) largest = std::max(largest, std::abs(int(x[i])));
    return largest;
}

double pitch(const std::vector<short>& x, std::size_t from, std::size_t count) {
    const correlation c = autocorrelation(x, from, count);
    const std::vector<double>& r = c.r;
    // The first lag whose correlation comes close to the best: the period,
    // not one of its multiples.
    double best = 0;
    // A steady 200 Hz tone repeats at about 110, 220 and 331 samples with nearly equal
    // correlation. Taking the first local peak above 0.9 of the best picks 110; taking the best
    // itself could give an octave error.
    for (std::size_t lag = c.min_lag; lag <= c.max_lag; ++lag) best = std::max(best, r[lag]);
    std::size_t lag = c.min_lag;
    for (; lag <= c.max_lag; ++lag)
        if (r[lag] > 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) break;
    // A parabola through the peak and its two neighbours gives the period to a fraction of a
    // sample. With 0.8, 1.0 and 0.9 the shift is -0.1 / -0.6, about 0.17 towards the higher side,
    // so lag 110 becomes 110.17, or 200.15 Hz.
    const double a = r[lag - 1], b = r[lag], d = r[lag + 1];
    const double shift = (a - d) / (2 * (a - 2 * b + d));
    // Three equal values make the shift 0 / 0, in which case the whole lag is used.
    return rate / (static_cast<double>(lag) + (std::isfinite(shift) ? shift : 0));
}

double periodicity(const std::vector<short>& x, std::size_t from, std::size_t count) {
    const correlation c = autocorrelation(x, from, count);
    // The end is exclusive, hence the + 1 to take in max_lag; the extra lag at each end is left
    // out. The result may be negative, unlike that of voicing(), which starts from 0.
    return *std::max_element(c.r.begin() + static_cast<std::ptrdiff_t>(c.min_lag),
                             c.r.begin() + static_cast<std::ptrdiff_t>(c.max_lag) + 1);
}

double voicing(const std::vector<short>& x, std::size_t from, std::size_t count, double f0_hz) {
    const correlation c = autocorrelation(x, from, count);
    const double period = rate / f0_hz;
    double best = 0;
    // For 200 Hz the period is 110.25 samples and the lags tried are 107 to 113. A pitch whose 3 %
    // range lies wholly outside the searched lags gives 0.
    for (std::size_t lag = c.min_lag; lag <= c.max_lag; ++lag)
        if (std::abs(static_cast<double>(lag) - period) <= 0.03 * period) best = std::max(best, c.r[lag]);
    return best;
}

// Decimates, pre-emphasises, fits a linear predictor and reads formants from its poles. The
// pre-emphasis loop over `half` runs backwards so that each sample subtracts its neighbour's
// original value; forwards it would become a recursive filter.
std::vector<formant> formant_peaks(const std::vector<short>& x, std::size_t from, std::size_t count) {
    // At half the rate, below 5.5 kHz, where order 14 is enough for the
    // formants that tell vowels apart: a 31-tap windowed-sinc low-pass,
    // then every other sample.
    constexpr int taps = 31;
    std::vector<double> half;
    // Filtering and decimation in one step: i moves by 2, so only the samples that are kept get
    // computed. The bound keeps all 31 taps inside the span.
    for (std::size_t i = from; i + taps <= from + count; i += 2) {
        double sum = 0;
        for (int k = 0; k < taps; ++k) {
            const double t = k - (taps - 1) / 2.0;
            // 0.45 is a fraction of half the full rate, about 4961 Hz, under the new limit of
            // 5512.5 Hz so that little folds back.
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
    // From here on count is the length of the half-rate signal, not of the caller's span.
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
        // k is the reflection coefficient that extends the predictor from order i - 1 to order i.
        // It is divided by the error power left so far, so the signal must have some energy.
        double k = -r[i];
        for (std::size_t j = 1; j < i; ++j) k -= a[j] * r[i - j];
        k /= e;
        // The update reads a[j] and a[i - j] of the old order, so it writes into a copy.
        std::vector<double> next = a;
        for (std::size_t j = 1; j < i; ++j) next[j] = a[j] + k * a[i - j];
        next[i] = k;
        a = next;
        e *= 1 - k * k;
    }
    std::vector<formant> found;
    for (const auto& z : roots(a)) {
        // With real coefficients complex roots come in conjugate pairs; one of each pair is kept,
        // and real roots, which are not resonances, are dropped.
        if (z.imag() <= 0) continue;
        // The root's angle is the frequency: a quarter of pi is 11025 / 8, about 1378 Hz.
        const double f = std::arg(z) * half_rate / (2 * pi);
        // The nearer the root is to the unit circle, the sharper the resonance: a radius of 0.95
        // gives about 180 Hz, and the 500 Hz limit corresponds to a radius of about 0.867.
        const double bw = -std::log(std::abs(z)) * half_rate / pi;
        if (f > 150 && bw < 500) found.push_back({f, bw});
    }
    std::sort(found.begin(), found.end(), [](const formant& p, const formant& q) { return p.hz < q.hz; });
    return found;
}

std::vector<double> formants(const std::vector<short>& x, std::size_t from, std::size_t count) {
    std::vector<double> hz;
    for (const formant& f : formant_peaks(x, from, count)) hz.push_back(f.hz);
    return hz;
}

double harmonics_to_noise_db(const std::vector<short>& x, std::size_t from, std::size_t count, double f0_hz,
                             double low_hz, double high_hz) {
    const std::vector<double> band = band_passed(x, from, count, low_hz, high_hz);
    // In frames of 40 ms, 10 ms apart, where a slow drift of the pitch
    // moves the period by less than a sample; the peak of each frame's
    // correlation placed between lags by a parabola.
    const std::size_t frame = static_cast<std::size_t>(rate * 0.04), hop = static_cast<std::size_t>(rate * 0.01);
    const double period = rate / f0_hz;
    // Peaks are looked for from shortest to longest - 1, and the correlation is filled one lag
    // further on each side for their neighbours. At 200 Hz that is 106 to 114, with r filled from
    // 105 to 115.
    const std::size_t shortest = static_cast<std::size_t>(0.97 * period), longest = static_cast<std::size_t>(1.03 * period) + 2;
    double total = 0;
    int frames = 0;
    // The bound leaves room for the longest lag after the frame, so every lag correlates the same
    // number of samples.
    for (std::size_t start = 0; start + frame + longest <= count; start += hop, ++frames) {
        std::vector<double> r(longest + 1, 0);
        for (std::size_t lag = shortest - 1; lag <= longest; ++lag) {
            double sum = 0, e0 = 0, e1 = 0;
            for (std::size_t i = start; i < start + frame; ++i) {
                sum += band[i] * band[i + lag];
                e0 += band[i] * band[i];
                e1 += band[i + lag] * band[i + lag];
            }
            r[lag] = sum / std::sqrt(e0 * e1 + 1e-30);
        }
        double best = 0;
        for (std::size_t lag = shortest; lag < longest; ++lag)
            if (r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
                // The height of the parabola's top, used only where it bends downwards. For 0.8,
                // 0.9 and 0.7 the bend is -0.3 and the top 0.9 + 0.01 / 2.4, about 0.904.
                const double a = r[lag - 1], b = r[lag], c = r[lag + 1], bend = a - 2 * b + c;
                best = std::max(best, bend < 0 ? b - (a - c) * (a - c) / (8 * bend) : b);
            }
        // The interpolated top can pass 1, which no true correlation does. A frame without a local
        // peak adds 0 but still counts in the mean.
        total += std::min(best, 1.0);
    }
    // The limits keep the ratio finite, holding the result within about 90 dB either way. A span
    // too short for one frame gives -90 dB; r = 0.9 gives about 9.5 dB.
    const double r = std::min(frames > 0 ? total / frames : 0.0, 1 - 1e-9);
    return 10 * std::log10(std::max(r, 1e-9) / (1 - r));
}

double spectral_peak_hz(const std::vector<short>& x, std::size_t from, std::size_t count, double above_hz) {
    constexpr std::size_t n = 256;
    const std::vector<double> power = power_spectrum(x, from, count, n);
    const double bin_hz = rate / n;
    // Bins are about 86 Hz wide, so this is 2 and the mean covers 5 bins.
    const int half_width = static_cast<int>(250 / bin_hz);
    double best = -1, best_hz = 0;
    for (int k = 0; k <= static_cast<int>(n / 2); ++k) {
        const double hz = k * bin_hz;
        if (hz < above_hz) continue;
        double sum = 0;
        int bins = 0;
        // Fewer bins are in reach near 0 Hz and half the rate, so the sum is divided by the number
        // taken. Bins below above_hz still count in their neighbours' means.
        for (int j = std::max(0, k - half_width); j <= std::min(static_cast<int>(n / 2), k + half_width); ++j, ++bins)
            sum += power[static_cast<std::size_t>(j)];
        // Starting from -1 lets even a zero spectrum choose the first bin allowed, and among equal
        // means the lowest frequency wins.
        if (sum / bins > best) best = sum / bins, best_hz = hz;
    }
    return best_hz;
}

std::vector<double> band_envelope_db(const std::vector<short>& x, std::size_t from, std::size_t count,
                                     double low_hz, double high_hz, std::size_t window) {
    // The band of a little more than the span, so that every window is whole.
    const std::size_t start = from >= window / 2 ? from - window / 2 : 0;
    const std::size_t end = std::min(x.size(), from + count + window / 2);
    const std::vector<double> band = band_passed(x, start, end - start, low_hz, high_hz);
    // 22 samples, slightly under a true millisecond.
    const std::size_t hop = static_cast<std::size_t>(rate / 1000);
    std::vector<double> db;
    for (std::size_t centre = from; centre < from + count; centre += hop) {
        // Turns a position in x into an index into band. Taking the maximum first keeps the
        // unsigned subtraction from wrapping near the start of x: with a window of 44 and start 0,
        // centres up to 22 all use the window beginning at 0.
        const std::size_t first = std::max(centre, start + window / 2) - window / 2 - start;
        const std::size_t last = std::min(first + window, band.size());
        double sum = 0;
        for (std::size_t i = first; i < last; ++i) sum += band[i] * band[i];
        // Divides by the samples actually taken, as the window may be cut at the end of x. The
        // 1e-24 is a power, giving the same -240 dB floor as level_db().
        db.push_back(10 * std::log10(sum / static_cast<double>(std::max<std::size_t>(1, last - first)) / (32768.0 * 32768.0) + 1e-24));
    }
    return db;
}

double spectral_centroid(const std::vector<short>& x, std::size_t from, std::size_t count, double above_hz) {
    constexpr std::size_t n = 512;
    const std::vector<double> power = power_spectrum(x, from, count, n);
    double weighted = 0, total = 0;
    // Starts at the first bin at or above above_hz but never at bin 0, so a constant offset does
    // not count. For 1000 Hz it is bin 24, since 23.2 is rounded up.
    for (std::size_t k = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(above_hz * n / rate))); k < n / 2;
         ++k) {
        weighted += power[k] * static_cast<double>(k) * rate / n;
        total += power[k];
    }
    // The span must hold at least one frame of 512 samples with some power in these bins.
    return weighted / total;
}

std::vector<double> band_levels(const std::vector<short>& x, std::size_t from, std::size_t count,
                                const std::vector<double>& edges, std::size_t reference) {
    const std::size_t n = count >= 1024 ? 1024 : 512;
    const std::vector<double> power = power_spectrum(x, from, count, n);
    // The tiny starting power keeps empty bands out of log10(0). It needs at least two edges, in
    // rising order; bands are half open, so a bin on a shared edge counts once.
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
    // 0 dB is full scale, so any quieter window replaces it; it is also the result when the span
    // is shorter than the window.
    double lowest = 0;
    for (std::size_t start = from; start + window <= from + count; start += hop)
        lowest = std::min(lowest, level_db(x, start, window));
    return lowest;
}

double unvoiced_ms(const std::vector<short>& x, std::size_t from, std::size_t count, double reference_db) {
    const std::size_t frame = static_cast<std::size_t>(rate / 50), hop = static_cast<std::size_t>(rate / 1000);
    double ms = 0;
    for (std::size_t centre = from; centre < from + count; centre += hop) {
        // Centres closer than half a frame to either end of x are passed over and add nothing.
        if (centre < frame / 2 || centre + frame / 2 > x.size()) continue;
        const std::size_t start = centre - frame / 2;
        // The level of the millisecond itself; the periodicity of its frame.
        if (level_db(x, centre, hop) > reference_db - 20 && periodicity(x, start, frame) < 0.5) ms += 1;
    }
    return ms;
}

pitch_spread pitch_variation(const std::vector<short>& x, std::size_t from, std::size_t count, double target_hz) {
    // 661 and 220 samples. The span must hold at least one frame, because the deviation is divided
    // by the mean.
    const std::size_t frame = static_cast<std::size_t>(rate * 0.03), hop = static_cast<std::size_t>(rate * 0.01);
    std::vector<double> f0;
    for (std::size_t start = from; start + frame <= from + count; start += hop) f0.push_back(pitch(x, start, frame));
    double mean = 0, offset = 0;
    for (double f : f0) {
        mean += f / static_cast<double>(f0.size());
        // Frames at 198, 200 and 205 Hz with a target of 200 give a largest offset of 0.025, and a
        // deviation of 2.94 / 201, about 0.015.
        offset = std::max(offset, std::abs(f - target_hz) / target_hz);
    }
    double variance = 0;
    for (double f : f0) variance += (f - mean) * (f - mean) / static_cast<double>(f0.size());
    return {std::sqrt(variance) / mean, offset};
}

std::vector<std::size_t> clicks(const std::vector<short>& x) {
    constexpr std::ptrdiff_t reach = 32, own = 2;
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(x.size());
    // squares[i] is the sum before index i, so sum(from, to) covers the half-open range in
    // constant time, however many candidates there are.
    std::vector<double> d2(x.size(), 0), squares(x.size() + 1, 0);  // squares: running sums
    for (std::ptrdiff_t i = 1; i + 1 < n; ++i) d2[i] = double(x[i + 1]) - 2.0 * x[i] + x[i - 1];
    for (std::ptrdiff_t i = 0; i < n; ++i) squares[i + 1] = squares[i] + d2[i] * d2[i];
    auto sum = [&](std::ptrdiff_t from, std::ptrdiff_t to) { return squares[to] - squares[from]; };
    std::vector<std::size_t> found;
    // Far enough back that a spike at the first index tested counts as a new click.
    std::ptrdiff_t last = -reach;
    for (std::ptrdiff_t i = 1; i + 1 < n; ++i) {
        const double spike = std::abs(d2[i]);
        if (spike <= 2000) continue;
        const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, i - reach), to = std::min(n, i + reach + 1);
        const std::ptrdiff_t own_from = std::max(from, i - own), own_to = std::min(to, i + own + 1);
        // The neighbours left out matter because one odd sample disturbs three second differences.
        // A lone 3000 at sample 100 in silence gives 3000, -6000 and 3000 at 99 to 101; all three
        // pass, and the click is reported once, at 99.
        const double around = sum(from, to) - sum(own_from, own_to);
        const double count = static_cast<double>((to - from) - (own_to - own_from));
        if (spike <= 8 * std::sqrt(around / count)) continue;
        if (i - last > 4) found.push_back(static_cast<std::size_t>(i));
        // Moved on even for a spike that was merged, so a chain stays one click while its gaps are
        // at most 4: 100, 104 and 108 give only 100.
        last = i;
    }
    return found;
}

stop_release release_of(const std::vector<short>& x, std::size_t from, std::size_t count, std::size_t vowel_from) {
    constexpr double top = rate / 2;
    const std::size_t ms = static_cast<std::size_t>(rate / 1000), vowel = 50 * ms;
    // Past the stop's end: the release may come late, and voicing after it.
    const std::vector<double> high = band_envelope_db(x, from, count + 60 * ms, 1000, top, 2 * ms);
    const std::vector<double> voice = band_envelope_db(x, from, count + 60 * ms, 200, 1000, 10 * ms);
    // A count of 1 yields a single entry, whose window of 50 ms is centred 25 ms after vowel_from.
    const double vowel_high = band_envelope_db(x, vowel_from + vowel / 2, 1, 1000, top, vowel)[0];
    const double vowel_voice = band_envelope_db(x, vowel_from + vowel / 2, 1, 200, 1000, vowel)[0];
    const std::size_t stop_ms = count / ms;
    // The quietest point is sought within the stop only, not in the 60 ms added after it.
    std::size_t quiet = 0;
    for (std::size_t i = 0; i < stop_ms; ++i)
        if (high[i] < high[quiet]) quiet = i;
    // The search goes at least one entry past the quietest, and stops early enough to leave five
    // entries for the burst. If nothing rises by 15 dB, the onset is that last position.
    std::size_t onset = quiet;
    while (onset + 5 < high.size() && high[onset] < high[quiet] + 15) ++onset;
    const double burst = *std::max_element(high.begin() + static_cast<std::ptrdiff_t>(onset),
                                           high.begin() + static_cast<std::ptrdiff_t>(onset + 5));
    // The rise: from 20 dB under the burst's peak to 3 dB under it.
    std::size_t rising = quiet;
    while (high[rising] < burst - 20) ++rising;
    // Neither rise loop needs a bound, since the burst's own peak ends both at the latest. With a
    // burst at -30 dB the rise runs from the first entry at -50 dB or above to the first at -33 dB
    // or above.
    std::size_t risen = rising;
    while (high[risen] < burst - 3) ++risen;
    // Starts at the onset, so the voicing delay is never negative; if voicing is not reached, it
    // ends at the last entry.
    std::size_t voiced = onset;
    while (voiced + 1 < voice.size() && voice[voiced] < vowel_voice - 6) ++voiced;
    // The spectrum is one frame of 256 samples from a millisecond before the onset, as the Hann
    // window fades its first samples. The onset is at least 1, so subtracting 1 does not wrap.
    return {static_cast<double>(onset), burst - vowel_high, static_cast<double>(risen - rising),
            spectral_peak_hz(x, from + (onset - 1) * ms, 256, 500), static_cast<double>(voiced - onset)};
}

clipping clipped(const std::vector<short>& x) {
    clipping c{0, 0};
    std::size_t run = 0;
    for (short v : x) {
        // Both extremes feed the same run: 32767, -32768, 5, 32767 gives 3 samples and a longest
        // run of 2.
        run = v == 32767 || v == -32768 ? run + 1 : 0;
        if (run > 0) ++c.samples;
        c.longest_run = std::max(c.longest_run, run);
    }
    return c;
}

std::vector<double> long_term_spectrum_db(const std::vector<short>& x, std::size_t from, std::size_t count) {
    constexpr std::size_t n = 1024;
    // The loudest frame must be known before any can be judged, hence two passes over the same
    // frames.
    double loudest = -300;
    for (std::size_t start = from; start + n <= from + count; start += n / 2)
        loudest = std::max(loudest, level_db(x, start, n));
    std::vector<double> power(n / 2 + 1, 1e-30);
    for (std::size_t start = from; start + n <= from + count; start += n / 2) {
        if (level_db(x, start, n) < loudest - 30) continue;
        const std::vector<double> frame = power_spectrum(x, start, n, n);
        // Summed, not averaged, so the overall level rises with the number of frames kept.
        // fixed_peaks() compares bins with their neighbours, where such an offset cancels.
        for (std::size_t k = 0; k <= n / 2; ++k) power[k] += frame[k];
    }
    std::vector<double> db;
    for (double p : power) db.push_back(10 * std::log10(p));
    return db;
}

std::vector<fixed_peak> fixed_peaks(const std::vector<double>& spectrum_db, double above_hz, double over_db) {
    // 27 bins. The spectrum must have the bin width of long_term_spectrum_db(), as the frequencies
    // here are worked out from it.
    const std::size_t reach = static_cast<std::size_t>(600 / long_term_bin_hz);
    std::vector<double> excess(spectrum_db.size(), 0);
    // Bins without 27 neighbours on both sides keep an excess of 0, so they cannot pass a positive
    // over_db.
    for (std::size_t k = reach; k + reach < spectrum_db.size(); ++k) {
        std::vector<double> around(spectrum_db.begin() + static_cast<std::ptrdiff_t>(k - reach),
                                   spectrum_db.begin() + static_cast<std::ptrdiff_t>(k + reach + 1));
        // Puts the median of the 55 values in the middle, reordering the copy. A narrow peak
        // hardly moves a median, whereas it would raise a mean.
        std::nth_element(around.begin(), around.begin() + static_cast<std::ptrdiff_t>(reach), around.end());
        excess[k] = spectrum_db[k] - around[reach];
    }
    std::vector<fixed_peak> found;
    for (std::size_t k = 1; k + 1 < excess.size(); ++k) {
        const double hz = static_cast<double>(k) * long_term_bin_hz;
        if (hz >= above_hz && excess[k] > over_db && excess[k] >= excess[k - 1] && excess[k] >= excess[k + 1])
            found.push_back({hz, excess[k]});
    }
    return found;
}

double lagged_harmonics_to_noise_db(const std::vector<short>& x, std::size_t from, std::size_t count, double f0_hz,
                                    double low_hz, double high_hz, double lag_s) {
    const std::vector<double> band = band_passed(x, from, count, low_hz, high_hz);
    const std::size_t frame = static_cast<std::size_t>(rate * 0.04), hop = static_cast<std::size_t>(rate * 0.01);
    // The lag rounded to whole periods: 0.1 s at 123 Hz is 12.3 periods, so 12 are used, about
    // 2151 samples. The lag must be at least half a period, or it rounds to 0 and each frame is
    // compared with itself.
    const double whole = std::round(lag_s * f0_hz) * rate / f0_hz;
    // The 2 % is of the whole lag, so at 25 periods it reaches half a period to each side.
    const std::size_t shortest = static_cast<std::size_t>(0.98 * whole), longest = static_cast<std::size_t>(1.02 * whole) + 1;
    double total = 0;
    int frames = 0;
    for (std::size_t start = 0; start + frame + longest <= count; start += hop, ++frames) {
        double best = 0;
        for (std::size_t lag = shortest; lag <= longest; ++lag) {
            double sum = 0, e0 = 0, e1 = 0;
            for (std::size_t i = start; i < start + frame; ++i) {
                sum += band[i] * band[i + lag];
                e0 += band[i] * band[i];
                e1 += band[i + lag] * band[i + lag];
            }
            // Taken at whole lags without a parabola, so unlike in harmonics_to_noise_db() the
            // value needs no limit of 1 per frame.
            best = std::max(best, sum / std::sqrt(e0 * e1 + 1e-30));
        }
        total += best;
    }
    const double r = std::min(frames > 0 ? total / frames : 0.0, 1 - 1e-9);
    return 10 * std::log10(std::max(r, 1e-9) / (1 - r));
}

}  // namespace analysis

namespace analysis {

namespace {

// mel() and hz_of_mel() are inverses of each other and must be changed together.
double mel(double hz) { return 2595 * std::log10(1 + hz / 700); }
double hz_of_mel(double m) { return 700 * (std::pow(10, m / 2595) - 1); }

// One frame's mel-band levels (dB), their mean taken out.
std::vector<double> mel_shape_db(const std::vector<short>& x, std::size_t from, std::size_t n, std::size_t bands) {
    const std::vector<double> power = power_spectrum(x, from, n, n);
    const double bin_hz = rate / static_cast<double>(n);
    std::vector<double> db(bands);
    const double top = mel(rate / 2);
    double mean = 0;
    // The bands' edges are equally spaced in mel, and each triangle starts at the centre of the
    // one before. The first runs from 0 to about 103 Hz with its top near 50 Hz.
    for (std::size_t b = 0; b < bands; ++b) {
        const double low = hz_of_mel(top * static_cast<double>(b) / static_cast<double>(bands + 1));
        const double centre = hz_of_mel(top * static_cast<double>(b + 1) / static_cast<double>(bands + 1));
        const double high = hz_of_mel(top * static_cast<double>(b + 2) / static_cast<double>(bands + 1));
        // Keeps the logarithm finite; a silent frame has equal levels in every band and so a flat
        // shape of zeros.
        double sum = 1e-3;
        for (std::size_t k = 0; k < power.size(); ++k) {
            const double f = static_cast<double>(k) * bin_hz;
            const double weight = f <= low || f >= high ? 0 : f < centre ? (f - low) / (centre - low) : (high - f) / (high - centre);
            sum += weight * power[k];
        }
        db[b] = 10 * std::log10(sum);
        mean += db[b] / static_cast<double>(bands);
    }
    // Removing the mean makes a plain difference in gain vanish, leaving the spectral shape.
    for (double& d : db) d -= mean;
    return db;
}

}  // namespace

double mel_band_distance_db(const std::vector<short>& x, const std::vector<short>& reference) {
    constexpr std::size_t n = 1024, bands = 40;
    // Frames are compared at the same positions with no alignment in time, and the longer
    // rendering's tail is ignored.
    const std::size_t count = std::min(x.size(), reference.size());
    double loudest = -300;
    for (std::size_t start = 0; start + n <= count; start += n / 2) loudest = std::max(loudest, level_db(reference, start, n));
    double total = 0;
    std::size_t frames = 0;
    for (std::size_t start = 0; start + n <= count; start += n / 2) {
        // Only the reference decides which frames count, so a frame where x alone is silent still
        // adds its distance.
        if (level_db(reference, start, n) < loudest - 30) continue;
        const std::vector<double> a = mel_shape_db(x, start, n, bands), b = mel_shape_db(reference, start, n, bands);
        double square = 0;
        for (std::size_t i = 0; i < bands; ++i) square += (a[i] - b[i]) * (a[i] - b[i]) / bands;
        total += std::sqrt(square);
        ++frames;
    }
    // 0 is also the result when the shorter input does not fill one frame, so it does not by
    // itself show a match.
    return frames ? total / static_cast<double>(frames) : 0;
}

}  // namespace analysis
