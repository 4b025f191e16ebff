// How the vocal tract moves through one phone: the phone's own targets,
// blended with its neighbours' near its edges so that nothing jumps from
// one phone to the next.
#pragma once

#include <array>

#include "engine/voice.h"

namespace murlane {
namespace engine {

// A phone beside the one spoken; `sound` is null at an utterance's edge.
struct neighbour {
    const phone* sound;
    double duration_ms;
    double breath_ms = 0;  // a vowel after a voiceless stop: breath for so long before its voicing
};

struct phone_in_context {
    const phone* self;
    neighbour before, after;
    double duration_ms;
    double breath_ms;  // as neighbour::breath_ms, for this phone
    float release_gain;  // how much louder a stop's burst or an aspirate's breath is before the phone after it
};

// What the sample loop is steered to at one moment.
struct targets {
    std::array<float, 3> f, b;  // formant frequencies and bandwidths, Hz
    float av, af, ah;           // voicing, frication and aspiration levels
    float fn, bn;               // frication resonance and its bandwidth, Hz
    float nasal;                // nasal coupling, 0 to 1
};

class articulation {
public:
    void begin(const phone_in_context& spoken);
    // The targets `t_ms` into the phone.
    targets at(double t_ms) const;
    // Only the levels (av, af, ah) of at(t_ms), set in `here`.
    void levels_at(double t_ms, targets& here) const;
    // Whether at() gives the same targets everywhere from `from_ms` to
    // `to_ms` (from_ms <= to_ms): clear of both edges' glides and ramps,
    // and where the phone's own levels hold still. A frame there needs no
    // targets of its own.
    bool steady(double from_ms, double to_ms) const;

private:
    // One edge: how the phone meets its neighbour there.
    struct edge {
        const phone* other = nullptr;
        bool glides = false;  // both shape the tract: the formants meet halfway
        double ramp_ms = 0;   // the levels ramp over so long to `av`, `af`, `ah`
        float av = 0, af = 0, ah = 0;
    };
    void glide(const edge& e, double from_edge, targets& here) const;
    void ramp(const edge& e, double from_edge, targets& here) const;
    int level_stretch(double t_ms) const;

    phone_in_context phone_{nullptr, {nullptr, 0}, {nullptr, 0}, 0, 0, 1};
    // What does not hang on the moment, worked out once a phone.
    bool shapes_tract_ = false;
    const phone* from_ = nullptr;  // where the tract moves from and to, where the phone does not shape it
    const phone* to_ = nullptr;
    float fn_ = 0, bn_ = 0;
    double glide_ms_ = 0;
    edge start_, end_;
};

}  // namespace engine
}  // namespace murlane
