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
    void begin(const phone_in_context& phone) { phone_ = phone; }
    // The targets `t_ms` into the phone.
    targets at(double t_ms) const;

private:
    phone_in_context phone_{nullptr, {nullptr, 0}, {nullptr, 0}, 0, 0, 1};
};

}  // namespace engine
}  // namespace murlane
