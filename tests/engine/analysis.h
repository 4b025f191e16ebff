// Measurements of rendered sound for the engine's tests.
#pragma once

#include <cstddef>
#include <vector>

namespace analysis {

constexpr double rate = 22050;

double rms(const std::vector<short>& x, std::size_t from, std::size_t count);
// 20 log10 of the RMS relative to full scale (32768).
double level_db(const std::vector<short>& x, std::size_t from, std::size_t count);
int peak(const std::vector<short>& x, std::size_t from, std::size_t count);

// The fundamental frequency of `count` samples from `from`, by
// autocorrelation, searched between 60 and 500 Hz.
double pitch(const std::vector<short>& x, std::size_t from, std::size_t count);
// How periodic the samples are: the best normalised autocorrelation at a
// lag of a 60 to 500 Hz period (1 for a waveform that repeats exactly).
double periodicity(const std::vector<short>& x, std::size_t from, std::size_t count);

// How strongly the samples repeat at the period of `f0_hz` (the best
// normalised autocorrelation within 3 % of it): near 1 for voicing at that
// pitch, near 0 for noise, however it is filtered.
double voicing(const std::vector<short>& x, std::size_t from, std::size_t count, double f0_hz);

// Formants from linear prediction of order 14 at half the rate: the roots
// of the predictor's polynomial with a bandwidth under 500 Hz, by rising
// frequency.
struct formant {
    double hz, bandwidth_hz;
};
std::vector<formant> formant_peaks(const std::vector<short>& x, std::size_t from, std::size_t count);
// Their frequencies alone.
std::vector<double> formants(const std::vector<short>& x, std::size_t from, std::size_t count);

// Harmonics to noise (dB) of voicing at `f0_hz` between `low_hz` and
// `high_hz`: the samples of that band alone, and their best normalised
// autocorrelation r within 3 % of the period, as 10 log10(r / (1 - r)).
double harmonics_to_noise_db(const std::vector<short>& x, std::size_t from, std::size_t count, double f0_hz,
                             double low_hz, double high_hz);

// The frequency (Hz) where the spectrum of the span, smoothed over 500 Hz,
// is highest above `above_hz`.
double spectral_peak_hz(const std::vector<short>& x, std::size_t from, std::size_t count, double above_hz = 0);

// The level (dB re full scale) between `low_hz` and `high_hz` of the
// `window` samples centred on each millisecond of the span.
std::vector<double> band_envelope_db(const std::vector<short>& x, std::size_t from, std::size_t count,
                                     double low_hz, double high_hz, std::size_t window);

// The power-weighted mean frequency (Hz) of the spectrum above `above_hz`.
double spectral_centroid(const std::vector<short>& x, std::size_t from, std::size_t count, double above_hz = 0);

// The power in each band [edges[i], edges[i + 1]) Hz, in dB relative to the
// band `reference`, from Hann-windowed spectra of 1024 samples (512 for a
// span shorter than that) averaged over the span (Welch's method).
std::vector<double> band_levels(const std::vector<short>& x, std::size_t from, std::size_t count,
                                const std::vector<double>& edges, std::size_t reference = 0);

// The lowest RMS level (dB re full scale) of any `window` samples inside
// the span, slid one millisecond at a time.
double lowest_level_db(const std::vector<short>& x, std::size_t from, std::size_t count, std::size_t window);

// Milliseconds in the span that are heard but not voiced: 20 ms frames,
// 1 ms apart, whose level is within 20 dB of `reference_db` and whose
// periodicity is under 0.5. Aspiration and frication count; silence and
// voicing do not.
double unvoiced_ms(const std::vector<short>& x, std::size_t from, std::size_t count, double reference_db);

// The relative standard deviation of f0 over 30 ms frames 10 ms apart,
// and the largest relative distance of a frame's f0 from `target_hz`.
struct pitch_spread {
    double deviation;
    double largest_offset;
};
pitch_spread pitch_variation(const std::vector<short>& x, std::size_t from, std::size_t count, double target_hz);

// Clicks: single-sample spikes, where the second difference passes 2000
// and 8 times its own RMS over the 32 samples on each side (the 2 next to
// it on each side left out, so that a spike does not raise its own
// reference). A spike within 4 samples of the one before belongs to the
// same click. Where each click starts, in samples.
std::vector<std::size_t> clicks(const std::vector<short>& x);

// A stop's release in a vowel-stop-vowel: `from` and `count` span the stop,
// `vowel_from` the middle 50 ms of the vowel to compare with. Levels are
// those above 1 kHz in 2 ms windows. The release starts at the first
// millisecond after the stop's quietest that is 15 dB above it; the burst
// is the loudest of the 5 ms from there; voicing starts where 200 to
// 1000 Hz comes within 6 dB of the vowel's.
struct stop_release {
    double onset_ms;        // from the stop's start
    double burst_db;        // over the vowel
    double rise_ms;         // from 20 dB to 3 dB under the burst's peak
    double peak_hz;         // of the spectrum from the release on
    double voice_onset_ms;  // from the release
};
stop_release release_of(const std::vector<short>& x, std::size_t from, std::size_t count, std::size_t vowel_from);

// Samples at full scale (32767 or -32768), and the longest run of them.
struct clipping {
    std::size_t samples;
    std::size_t longest_run;
};
clipping clipped(const std::vector<short>& x);

}  // namespace analysis

namespace analysis {

// The mean power spectrum (dB, bins of rate / 1024) of the span's frames of
// 1024 samples, half overlapping, that are within 30 dB of its loudest:
// what is heard over a whole utterance, its pauses left out.
std::vector<double> long_term_spectrum_db(const std::vector<short>& x, std::size_t from, std::size_t count);
constexpr double long_term_bin_hz = rate / 1024;

// Peaks of such a spectrum above `above_hz` that stand more than
// `over_db` above the median of the 600 Hz on each side: the lines a
// filter that never moves leaves, where moving formants average out.
struct fixed_peak {
    double hz, excess_db;
};
std::vector<fixed_peak> fixed_peaks(const std::vector<double>& spectrum_db, double above_hz, double over_db);

// Harmonics to noise (dB) between `low_hz` and `high_hz`, as
// harmonics_to_noise_db(), of each 40 ms frame against the frame `lag_s`
// later (the whole periods nearest it, give or take 2 %): whether the
// periods still line up there, or have drifted apart.
double lagged_harmonics_to_noise_db(const std::vector<short>& x, std::size_t from, std::size_t count, double f0_hz,
                                    double low_hz, double high_hz, double lag_s);

}  // namespace analysis

namespace analysis {

// How far apart two renderings of the same lines sound in spectral shape:
// per frame of 1024 samples (half overlapping) where `reference` is within
// 30 dB of its loudest, the levels of 40 triangular mel bands up to half
// the rate, each frame's mean level taken out, and the RMS of their
// difference in dB; the mean over those frames.
double mel_band_distance_db(const std::vector<short>& x, const std::vector<short>& reference);

}  // namespace analysis
