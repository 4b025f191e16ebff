// The cues a listener hears, each measured alike on the default engine and
// on the real jp1 speaking the same lines (tests/engine/jp1.h): what the
// cue tests bound, and what `engine_tests --cue-table` prints for
// engine/README.md.
#pragma once

#include <string>
#include <vector>

namespace engine_test {

// One figure of one case, on both voices.
struct cue_figure {
    std::string what;  // the case and the unit
    double ours, jp1;
};

// Nasal murmurs between two /a/: the middle 50 ms of a 100 ms nasal against
// the middle 100 ms of the vowel after it, dB, for m, n and N: its level,
// then its 0.5-1.5 kHz band.
std::vector<cue_figure> nasal_murmurs();
// Lines in the long-term spectrum of x.pho above 2.5 kHz: each peak more
// than 6 dB over the median of the 600 Hz on each side (Hz, dB over), on
// one voice or both; jp1's 0 where it has none there.
std::vector<cue_figure> fixed_lines();
// Octave bands at 2, 4 and 8 kHz over x.pho, dB re the 500 Hz band.
std::vector<cue_figure> upper_octaves();
// 4-8 kHz harmonics to noise of a 600 ms vowel at 120 Hz, dB, for each
// vowel: from period to period, then from each 40 ms to the one 300 ms on.
std::vector<cue_figure> vowel_clarity();
std::vector<cue_figure> vowel_drift();
// A stop between /a/ and each vowel (analysis::release_of against the
// vowel after it): voice onset of t and k, ms; bursts of p and k, dB.
std::vector<cue_figure> voice_onsets();
std::vector<cue_figure> bursts();
// h between two of each vowel: its middle 40 ms against the vowel, dB;
// then its centroid above 500 Hz.
std::vector<cue_figure> h_levels();
std::vector<cue_figure> h_centroids();
// The quietest 10 ms of a voiceless closure between two /a/, dB re the vowel.
std::vector<cue_figure> closure_floors();
// dZ between two /a/: the centroid above 1 kHz around its loudest part, Hz.
std::vector<cue_figure> dz_centroid();
// x.pho's mel-band distance to jp1's (analysis::mel_band_distance_db), dB;
// jp1's own is 0.
std::vector<cue_figure> mel_distance();

}  // namespace engine_test
