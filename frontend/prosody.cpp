#include "frontend/prosody.h"

#include <cmath>

#include "frontend/jp1_diphones.h"

namespace murlane {
namespace frontend {

namespace {

// " 123", without snprintf, which cost more than the rest of a line.
void append_number(std::string& out, long value) {
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    unsigned long magnitude = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    out += ' ';
    if (negative) out += '-';
    while (n > 0) out += digits[--n];
}

void speak_sentence(const sentence& sent, const speech_settings& settings, std::string& out) {
    const std::vector<placed_mora> morae = place_morae(sent);
    std::vector<phone> phones = time_sentence(morae, settings.set, settings.rate);
    if (settings.set == phone_set::jp1 && settings.recorded_diphones_only) make_jp1_speakable(phones);
    else if (settings.set == phone_set::jp1) name_jp1_geminates(phones);
    const std::vector<pitch_knot> knots = intonation(morae, phones, sent.question, settings.voice);

    double t = 0;
    std::size_t from = 0;
    for (const phone& ph : phones) {
        long ms = std::lround(ph.ms);
        if (ms < 1) ms = 1;
        out += ph.name;
        append_number(out, ms);
        if (ph.mora >= 0) {
            for (int position : {20, 50, 80}) {
                append_number(out, position);
                append_number(out, std::lround(pitch_at(knots, t + ph.ms * position / 100, from)));
            }
        }
        out += '\n';
        t += ph.ms;
    }
}

}  // namespace

std::string speak(std::vector<sentence> sentences, const speech_settings& settings) {
    std::string out;
    for (std::size_t s = 0; s < sentences.size(); ++s) {
        if (s > 0) out += ";kuten\n";
        speak_sentence(sentences[s], settings, out);
    }
    return out;
}

}  // namespace frontend
}  // namespace murlane
