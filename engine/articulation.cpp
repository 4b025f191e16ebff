#include "engine/articulation.h"

#include <algorithm>

namespace murlane {
namespace engine {

namespace {

constexpr double formant_glide_ms = 30;  // formant transitions at each edge
constexpr double amplitude_ramp_ms = 6;  // amplitude ramps at each edge
constexpr double pause_ramp_ms = 25;     // and at a pause's: speech dies away and begins again gently
constexpr double voice_bar = 0.1;        // voicing heard through a voiced closure
// A closed tract is not a dead one: a breath too faint to hear, as a
// recording has, instead of samples that are exactly zero.
constexpr float closure_breath = 0.19f;  // of the stop's aspiration
// A geminate's closure keeps the vowels' formants, which pass more of it.
constexpr float geminate_breath = 0.03f;
// A burst starts this many times louder than it ends: the pressure behind
// the closure is let go at once.
constexpr float burst_attack = 3;

// The shape of the vocal tract where nothing gives one.
const phone neutral = {"", phone_kind::vowel, {{500, 1500, 2500}}, {{200, 200, 250}}, 0, 0, 0, 0, 0, 0, 0, 0, false, 0};

double smooth(double x) { return x * x * (3 - 2 * x); }

// Silence, breath and the closure of a geminate are heard through the
// formants of the phones beside them; every other phone shapes the tract
// itself.
bool shapes_the_tract(const phone* p) {
    return p != nullptr && p->kind != phone_kind::silence && p->kind != phone_kind::aspirate &&
           p->kind != phone_kind::geminate;
}

// Anything but silence: breath alone falls back to formants of its own.
bool sounds(const phone* p) { return p != nullptr && p->kind != phone_kind::silence; }

// One phone's own levels at `t` ms into its `d` ms: closure, burst and
// release for the stops; for a vowel after a voiceless stop, the stop's
// aspiration for `breath_ms` (of `before`), then its voicing; steady for
// the rest. A stop's burst, or an aspirate's breath, is `release_gain`
// times its own.
void phone_levels(const phone& p, double t, double d, double breath_ms, const phone* before, float release_gain,
                  float& av, float& af, float& ah) {
    av = p.av;
    af = 0;
    ah = p.ah;
    if (p.kind == phone_kind::vowel && breath_ms > 0 && before != nullptr) {
        // The folds close over a few ms, as the breath fades.
        const float voiced = static_cast<float>(smooth(std::clamp((t - breath_ms) / amplitude_ramp_ms + 0.5, 0.0, 1.0)));
        av = voiced * p.av;
        ah = voiced * p.ah + (1 - voiced) * before->ah;
        return;
    }
    switch (p.kind) {
        case phone_kind::silence:
            av = ah = 0;
            break;
        case phone_kind::aspirate:
            // Breath, with the voicing of a breathy h between vowels where it
            // has any; softer before some vowels, or louder, growing towards
            // the vowel so that it does not burst out of the one before.
            ah *= release_gain <= 1 ? release_gain
                                    : 1 + (release_gain - 1) * static_cast<float>(smooth(d > 0 ? std::min(1.0, t / d) : 1.0));
            break;
        case phone_kind::geminate:
            av = 0;
            ah = geminate_breath;
            break;
        case phone_kind::fricative:
            af = p.af;
            break;
        case phone_kind::plosive:
        case phone_kind::affricate:
            if (t < p.closure * d) {
                av = p.voiced ? static_cast<float>(voice_bar) : 0;
                ah = p.voiced ? 0 : closure_breath * p.ah;
            } else {
                const double into_burst = t - p.closure * d;
                av = p.voiced ? p.av : 0;
                // A short-lag stop: the folds close soon after the burst.
                if (!p.voiced && p.aspiration_ms > 0 && into_burst >= p.burst_ms + p.aspiration_ms) {
                    av = p.av;
                    ah = 0;
                }
                if (p.kind == phone_kind::affricate) af = p.af;
                else if (into_burst < p.burst_ms)
                    af = release_gain * p.af * (1 + (burst_attack - 1) * static_cast<float>(1 - into_burst / p.burst_ms));
            }
            break;
        default:
            break;
    }
}

}  // namespace

// On both sides of a boundary the values meet halfway.
targets articulation::at(double t_ms) const {
    const phone& self = *phone_.self;
    const phone* before = phone_.before.sound;
    const phone* after = phone_.after.sound;
    const double d = phone_.duration_ms;
    targets here;
    phone_levels(self, t_ms, d, phone_.breath_ms, before, phone_.release_gain, here.av, here.af, here.ah);

    if (shapes_the_tract(&self)) {
        here.f = self.f;
        here.b = self.b;
        here.nasal = self.nasal;
    } else {
        // Through silence and breath the tract moves from the shape of the
        // phone before to that of the phone after: the filters still ring
        // with the one when the other begins, and a sudden switch clicks.
        const phone* fallback = sounds(&self) ? &self : sounds(after) ? after : sounds(before) ? before : &neutral;
        const phone* from = shapes_the_tract(before) ? before : shapes_the_tract(after) ? after : fallback;
        const phone* to = shapes_the_tract(after) ? after : from;
        const float w = static_cast<float>(smooth(d > 0 ? std::min(1.0, t_ms / d) : 1.0));
        for (std::size_t i = 0; i < 3; ++i) {
            here.f[i] = from->f[i] + w * (to->f[i] - from->f[i]);
            here.b[i] = from->b[i] + w * (to->b[i] - from->b[i]);
        }
        here.nasal = from->nasal + w * (to->nasal - from->nasal);
    }
    // Likewise the frication resonance, where the phone has no noise.
    const phone* hiss = self.af > 0                 ? &self
                        : after && after->af > 0   ? after
                        : before && before->af > 0 ? before
                                                   : &self;
    here.fn = hiss->fn > 0 ? hiss->fn : 3000;
    here.bn = hiss->bn > 0 ? hiss->bn : 1000;

    const double glide = std::min(formant_glide_ms, d / 2);
    auto blend_edge = [&](const neighbour& other, double from_edge, bool is_start) {
        const bool pause = !sounds(&self) || !sounds(other.sound);
        const double ramp = std::min(pause ? pause_ramp_ms : amplitude_ramp_ms, d / 2);
        if (from_edge < glide && shapes_the_tract(other.sound) && shapes_the_tract(&self)) {
            const float w = static_cast<float>(0.5 * (1 - smooth(from_edge / glide)));
            for (std::size_t i = 0; i < 3; ++i) {
                here.f[i] += w * (other.sound->f[i] - here.f[i]);
                here.b[i] += w * (other.sound->b[i] - here.b[i]);
            }
            here.nasal += w * (other.sound->nasal - here.nasal);
        }
        if (from_edge < ramp) {
            // At the boundary: halfway between this phone's edge levels and
            // the neighbour's, or nothing at an utterance's edge.
            float av = 0, af = 0, ah = 0;
            if (other.sound != nullptr) {
                float my_av, my_af, my_ah, their_av, their_af, their_ah;
                phone_levels(self, is_start ? 0 : d, d, phone_.breath_ms, before, phone_.release_gain, my_av, my_af,
                             my_ah);
                phone_levels(*other.sound, is_start ? other.duration_ms : 0, other.duration_ms,
                             is_start ? 0 : other.breath_ms, &self, 1, their_av, their_af, their_ah);
                av = 0.5f * (my_av + their_av);
                af = 0.5f * (my_af + their_af);
                ah = 0.5f * (my_ah + their_ah);
            }
            const float w = static_cast<float>(1 - smooth(from_edge / ramp));
            here.av += w * (av - here.av);
            here.af += w * (af - here.af);
            here.ah += w * (ah - here.ah);
        }
    };
    blend_edge(phone_.before, t_ms, true);
    blend_edge(phone_.after, d - t_ms, false);
    return here;
}

}  // namespace engine
}  // namespace murlane
