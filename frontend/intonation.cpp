#include "frontend/intonation.h"

#include <cmath>

namespace murlane {
namespace frontend {

namespace {

// A rule model of Tokyo intonation in the tradition of Pierrehumbert &
// Beckman 1988 (Japanese Tone Structure, MIT Press) and its J_ToBI
// descendant (Venditti 2005, "The J_ToBI model of Japanese intonation", in
// Prosodic Typology): each accent phrase starts from a low boundary tone
// (%L), rises to a phrasal high (H-) on its second mora, and, where it is
// accented, falls from the nucleus (H*+L). Heights are fractions of the
// voice's span above its floor, in log Hz, so that a register and its range
// scale alike for every voice.

// The floor and the top of the span, as ratios of the voice's default
// pitch: jp1's example runs from about 0.7 to 1.5 times jp1's 138 Hz.
constexpr double floor_ratio = 0.73;
constexpr double top_ratio = 1.5;

// The first phrase's high, and the low it starts from: after a pause the
// phrase starts deep (initial lowering), inside a phrase group less so.
constexpr double first_high = 1.0;
constexpr double initial_low_after_pause = 0.5;
constexpr double initial_low = 0.5;
// A high sinks a little over its phrase, and each phrase starts a little
// lower than the one before: declination.
constexpr double within_phrase_decline = 0.08;
constexpr double declination = 0.93;
// Downstep: after an accented phrase, the next phrase's high is lowered by
// a constant ratio (Poser 1984, The Phonetics and Phonology of Tone and
// Intonation in Japanese, MIT thesis; Pierrehumbert & Beckman 1988 found
// about 0.6 to 0.7 of the span).
constexpr double downstep = 0.72;
// An unaccented phrase has only the phrasal high, which stands lower than
// an accent's (Poser 1984; Pierrehumbert & Beckman 1988, ch. 3).
constexpr double unaccented_high = 0.88;
// The accent's L: the mora after the nucleus, and the low the rest of the
// phrase sinks to.
constexpr double after_nucleus = 0.4;
constexpr double phrase_end_low = 0.25;
// A pause is a major boundary: the high is reset up, though not as high
// as the sentence began (Pierrehumbert & Beckman 1988, ch. 4).
constexpr double reset_high = 0.9;
// Final lowering: the last phrase of a statement sinks more and more
// towards its end, and the voice ends near its floor (Pierrehumbert &
// Beckman 1988, ch. 4).
constexpr double final_lowering = 0.9;
constexpr double statement_end = 0.05;
// A question rises over its last mora, past the phrase's high (the H% of
// J_ToBI).
constexpr double question_rise = 0.3;
// The lowest high a phrase is given, however far the steps went.
constexpr double lowest_high = 0.45;

double hz_of(double height, const voice_register& voice) {
    const double floor = voice.base_hz * voice.pitch * floor_ratio;
    return floor * std::exp(height * voice.range * std::log(top_ratio / floor_ratio));
}

// The height of each mora.
std::vector<double> heights(const std::vector<placed_mora>& morae, bool question) {
    std::vector<double> out(morae.size(), 0);
    const int phrases = morae.empty() ? 0 : morae.back().phrase + 1;
    double high = first_high;
    double reset = first_high;
    bool after_pause = true;
    std::size_t i = 0;
    for (int p = 0; p < phrases; ++p) {
        const std::size_t first = i;
        while (i < morae.size() && morae[i].phrase == p) ++i;
        const placed_mora& head = morae[first];
        const int a = head.accent;
        const int size = head.phrase_size;
        double h = high < lowest_high ? lowest_high : high;
        const bool lowered = p + 1 == phrases && !question;
        if (a == 0) h *= unaccented_high;
        for (std::size_t k = first; k < i; ++k) {
            const int at = morae[k].index;
            const double sink = lowered ? 1 - (1 - final_lowering) * (at + 1) / size : 1;
            const double peak = h * (1 - within_phrase_decline * at / size);
            double v;
            if (a == 1) v = at == 0 ? h : h * (after_nucleus - (after_nucleus - phrase_end_low) * (at - 1) / size);
            else if (at == 0) v = h * (after_pause ? initial_low_after_pause : initial_low);
            else if (a == 0 || at < a) v = peak;
            else v = h * (after_nucleus - (after_nucleus - phrase_end_low) * (at - a) / size);
            out[k] = v * sink;
        }
        const placed_mora& tail = morae[i - 1];
        after_pause = tail.after != boundary::none;
        if (tail.after == boundary::comma) {
            reset *= reset_high;
            high = reset;
        } else {
            high *= a != 0 ? downstep * declination : declination;
        }
    }
    return out;
}

}  // namespace

std::vector<pitch_knot> intonation(const std::vector<placed_mora>& morae, const std::vector<phone>& phones,
                                   bool question, const voice_register& voice) {
    const std::vector<double> height = heights(morae, question);
    std::vector<pitch_knot> knots;
    knots.reserve(morae.size() + 1);  // one a mora, and the end
    // A knot in the middle of each mora's last phone.
    double t = 0, speech_end = 0;
    double last = 0, last_high = 0;
    for (std::size_t k = 0; k < phones.size(); ++k) {
        const phone& ph = phones[k];
        if (ph.mora >= 0) {
            const bool mora_end = k + 1 == phones.size() || phones[k + 1].mora != ph.mora;
            if (mora_end) {
                last = height[static_cast<std::size_t>(ph.mora)];
                const int a = morae[static_cast<std::size_t>(ph.mora)].accent;
                last_high = a == 0 || morae[static_cast<std::size_t>(ph.mora)].index < a ? last : last_high;
                knots.push_back({t + ph.ms / 2, hz_of(last, voice)});
            }
            speech_end = t + ph.ms;
        }
        t += ph.ms;
    }
    if (!knots.empty()) {
        const double end = question ? (last > last_high ? last : last_high) + question_rise : statement_end;
        knots.push_back({speech_end, hz_of(end, voice)});
    }
    return knots;
}

double pitch_at(const std::vector<pitch_knot>& knots, double ms, std::size_t& from) {
    if (knots.empty()) return 0;
    if (from >= knots.size()) from = knots.size() - 1;
    while (from > 0 && knots[from - 1].ms >= ms) --from;
    while (from < knots.size() && knots[from].ms < ms) ++from;
    if (from == 0) return knots.front().hz;
    if (from == knots.size()) return knots.back().hz;
    const pitch_knot& a = knots[from - 1];
    const pitch_knot& b = knots[from];
    const double span = b.ms - a.ms;
    const double w = span > 0 ? (ms - a.ms) / span : 1;
    return a.hz + w * (b.hz - a.hz);
}

}  // namespace frontend
}  // namespace murlane
