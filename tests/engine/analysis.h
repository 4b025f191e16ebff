// Measurements of rendered sound for the engine's tests.
#pragma once

#include <vector>

namespace analysis {

constexpr double rate = 22050;

double rms(const std::vector<short>& x, std::size_t from, std::size_t count);

// The fundamental frequency of `count` samples from `from`, by
// autocorrelation, searched between 60 and 500 Hz.
double pitch(const std::vector<short>& x, std::size_t from, std::size_t count);

// Formant frequencies (Hz, rising) from linear prediction of order 14:
// the roots of the predictor's polynomial with a bandwidth under 500 Hz.
std::vector<double> formants(const std::vector<short>& x, std::size_t from, std::size_t count);

// The power-weighted mean frequency of the spectrum (Hz).
double spectral_centroid(const std::vector<short>& x, std::size_t from, std::size_t count);

}  // namespace analysis
