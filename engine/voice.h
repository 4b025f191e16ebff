// A voice: the phones the engine can say, with the targets it steers its
// formant synthesizer to. engine/README.md describes the file format.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace murlane {
namespace engine {

constexpr int sample_rate = 22050;
constexpr double samples_per_ms = sample_rate / 1000.0;  // 22.05
constexpr std::size_t max_name = 8;  // with the NUL
constexpr int max_phones = 64;
constexpr int max_names = 128;
constexpr int max_parts = 3;
constexpr int max_releases = 64;

enum class phone_kind : unsigned char {
    silence,      // nothing sounds: a pause
    geminate,     // the first part of a geminate: the fricative after it, else a closure
    vowel,        // voicing through the formants
    nasal,        // voicing with the nasal murmur
    approximant,  // a vowel-like glide or liquid
    aspirate,     // breath through the formants of the neighbouring vowel (h)
    fricative,    // shaped noise, voiced or not
    plosive,      // closure, burst, then aspiration or voicing
    affricate,    // closure, then frication
};

struct phone {
    char name[max_name];
    phone_kind kind;
    std::array<float, 3> f;  // formant frequencies, Hz
    std::array<float, 3> b;  // formant bandwidths, Hz
    float av;                // voicing amplitude
    float af;                // frication (and burst) amplitude
    float fn, bn;            // frication resonance and its bandwidth, Hz
    float ah;                // aspiration amplitude
    float closure;           // share of the duration spent closed
    float burst_ms;          // length of a plosive's burst
    float nasal;             // nasal coupling, 0 to 1
    bool voiced;             // plosives and affricates: voicing around the release
    float aspiration_ms;     // a voiceless plosive's breath after its burst, then voicing; 0: to its end
};

// A name the pho text may use: one phone, or a sequence of phones that
// share its duration (ky = k then y), or an alias of another name.
struct phone_name {
    char name[max_name];
    int parts;
    std::array<int, max_parts> phone;     // indices into voice::phones
    std::array<float, max_parts> share;   // of the duration; they sum to 1
};

// How a consonant is released into a vowel where it differs from its own
// targets: how long after a voiceless stop's release the vowel stays
// breath before its voicing starts (`voice_onset STOP VOWEL MS`), and how
// much louder a stop's burst is there (`burst STOP VOWEL DB`), or an
// aspirate's breath (`breath H VOWEL DB`).
struct stop_release {
    int stop, vowel;  // indices into voice::phones
    float breath_ms;
    float gain;  // of the burst or the breath, linear
};

struct voice {
    char name[32];
    int rate;
    float pitch;  // Hz, when the text gives none
    int phone_count;
    int name_count;
    std::array<phone, max_phones> phones;
    std::array<phone_name, max_names> names;
    int silence;  // the phone used around an utterance
    int release_count;
    std::array<stop_release, max_releases> releases;

    const phone_name* find(const char* name, std::size_t length) const;
    // How `stop` (a plosive or an aspirate) is released into `vowel`
    // (either may be null): no breath and its own burst or breath unless
    // the voice says otherwise.
    stop_release release(const phone* stop, const phone* vowel) const;
};

// The bytes of a voice file, read whole.
struct voice_text {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

// Where the voice a `base` statement names is read from (`name` is a bare
// file name). False with a reason in `error` when it cannot be.
class base_reader {
public:
    virtual bool read(const char* name, voice_text& out, char* error, std::size_t error_size) const = 0;

protected:
    ~base_reader() = default;
};

// A path the engine reads a voice from; a longer one cannot be read.
using voice_path = std::array<char, 1024>;

// Reads a voice file, and a base it names from the same folder, whose path
// goes to `base` (empty when it names none). On failure returns false and
// puts a short reason, naming the line, in `error`.
bool load_voice(const char* path, voice& out, char* error, std::size_t error_size, voice_path* base = nullptr);
// The same from text in memory (for tests and fuzzing); without `bases`, a
// base statement is refused.
bool parse_voice(const char* text, std::size_t length, voice& out, char* error, std::size_t error_size,
                 const base_reader* bases = nullptr);

}  // namespace engine
}  // namespace murlane
