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

void articulation::begin(const phone_in_context& spoken) {
    phone_ = spoken;
    const phone& self = *spoken.self;
    const phone* before = spoken.before.sound;
    const phone* after = spoken.after.sound;
    const double d = spoken.duration_ms;
    shapes_tract_ = shapes_the_tract(&self);
    // Through silence and breath the tract moves from the shape of the
    // phone before to that of the phone after: the filters still ring
    // with the one when the other begins, and a sudden switch clicks.
    const phone* fallback = sounds(&self) ? &self : sounds(after) ? after : sounds(before) ? before : &neutral;
    from_ = shapes_the_tract(before) ? before : shapes_the_tract(after) ? after : fallback;
    to_ = shapes_the_tract(after) ? after : from_;
    // Likewise the frication resonance, where the phone has no noise.
    const phone* hiss = self.af > 0                 ? &self
                        : after && after->af > 0   ? after
                        : before && before->af > 0 ? before
                                                   : &self;
    fn_ = hiss->fn > 0 ? hiss->fn : 3000;
    bn_ = hiss->bn > 0 ? hiss->bn : 1000;
    glide_ms_ = std::min(formant_glide_ms, d / 2);
    auto edge_of = [&](const neighbour& other, bool is_start) {
        edge e;
        e.other = other.sound;
        e.glides = shapes_the_tract(other.sound) && shapes_tract_;
        const bool pause = !sounds(&self) || !sounds(other.sound);
        e.ramp_ms = std::min(pause ? pause_ramp_ms : amplitude_ramp_ms, d / 2);
        // At the boundary: halfway between this phone's edge levels and
        // the neighbour's, or nothing at an utterance's edge.
        if (other.sound != nullptr) {
            float my_av, my_af, my_ah, their_av, their_af, their_ah;
            phone_levels(self, is_start ? 0 : d, d, spoken.breath_ms, before, spoken.release_gain, my_av, my_af, my_ah);
            phone_levels(*other.sound, is_start ? other.duration_ms : 0, other.duration_ms,
                         is_start ? 0 : other.breath_ms, &self, 1, their_av, their_af, their_ah);
            e.av = 0.5f * (my_av + their_av);
            e.af = 0.5f * (my_af + their_af);
            e.ah = 0.5f * (my_ah + their_ah);
        }
        return e;
    };
    start_ = edge_of(spoken.before, true);
    end_ = edge_of(spoken.after, false);
}

// On both sides of a boundary the values meet halfway: the formants
// over the glide, the levels over the ramp.
void articulation::glide(const edge& e, double from_edge, targets& here) const {
    if (from_edge < glide_ms_ && e.glides) {
        const float w = static_cast<float>(0.5 * (1 - smooth(from_edge / glide_ms_)));
        for (std::size_t i = 0; i < 3; ++i) {
            here.f[i] += w * (e.other->f[i] - here.f[i]);
            here.b[i] += w * (e.other->b[i] - here.b[i]);
        }
        here.nasal += w * (e.other->nasal - here.nasal);
    }
}

void articulation::ramp(const edge& e, double from_edge, targets& here) const {
    if (from_edge < e.ramp_ms) {
        const float w = static_cast<float>(1 - smooth(from_edge / e.ramp_ms));
        here.av += w * (e.av - here.av);
        here.af += w * (e.af - here.af);
        here.ah += w * (e.ah - here.ah);
    }
}

void articulation::levels_at(double t_ms, targets& here) const {
    const double d = phone_.duration_ms;
    phone_levels(*phone_.self, t_ms, d, phone_.breath_ms, phone_.before.sound, phone_.release_gain, here.av, here.af,
                 here.ah);
    ramp(start_, t_ms, here);
    ramp(end_, d - t_ms, here);
}

targets articulation::at(double t_ms) const {
    const phone& self = *phone_.self;
    const double d = phone_.duration_ms;
    targets here;
    levels_at(t_ms, here);
    if (shapes_tract_) {
        here.f = self.f;
        here.b = self.b;
        here.nasal = self.nasal;
    } else {
        const float w = static_cast<float>(smooth(d > 0 ? std::min(1.0, t_ms / d) : 1.0));
        for (std::size_t i = 0; i < 3; ++i) {
            here.f[i] = from_->f[i] + w * (to_->f[i] - from_->f[i]);
            here.b[i] = from_->b[i] + w * (to_->b[i] - from_->b[i]);
        }
        here.nasal = from_->nasal + w * (to_->nasal - from_->nasal);
    }
    here.fn = fn_;
    here.bn = bn_;
    glide(start_, t_ms, here);
    glide(end_, d - t_ms, here);
    return here;
}

// Which stretch of its levels phone_levels() gives at `t_ms`: -1 where
// they move, else a number the same all through a stretch where they hold.
int articulation::level_stretch(double t_ms) const {
    const phone& p = *phone_.self;
    const double d = phone_.duration_ms;
    if (p.kind == phone_kind::vowel && phone_.breath_ms > 0 && phone_.before.sound != nullptr) {
        const double voicing = (t_ms - phone_.breath_ms) / amplitude_ramp_ms + 0.5;
        return voicing >= 1 ? 1 : voicing <= 0 ? 0 : -1;
    }
    switch (p.kind) {
        case phone_kind::aspirate:
            return phone_.release_gain <= 1 ? 0 : -1;
        case phone_kind::plosive:
        case phone_kind::affricate: {
            if (t_ms < p.closure * d) return 0;
            const double into_burst = t_ms - p.closure * d;
            if (!p.voiced && p.aspiration_ms > 0 && into_burst >= p.burst_ms + p.aspiration_ms) return 2;
            return p.kind == phone_kind::plosive && into_burst < p.burst_ms ? -1 : 1;
        }
        default:
            return 0;
    }
}

bool articulation::steady(double from_ms, double to_ms) const {
    // The edges' blends shrink as the time from the edge grows, so a
    // stretch is clear of each once its nearer end is.
    auto clear_of = [&](const edge& e, double from_edge) {
        return !(from_edge < glide_ms_ && e.glides) && !(from_edge < e.ramp_ms);
    };
    if (!shapes_tract_ || !clear_of(start_, from_ms) || !clear_of(end_, phone_.duration_ms - to_ms)) return false;
    const int stretch = level_stretch(from_ms);
    return stretch >= 0 && stretch == level_stretch(to_ms);
}

}  // namespace engine
}  // namespace murlane
