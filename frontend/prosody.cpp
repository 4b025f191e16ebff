#include "frontend/prosody.h"

#include <cmath>
#include <cstring>

namespace murlane {
namespace frontend {

namespace {

// Durations in milliseconds at rate 1, by phone class, near those of the
// real voices' own example files.
struct consonant_timing {
    const char* name;
    double ms;
};
constexpr consonant_timing consonant_ms[] = {
    {"k", 80},  {"g", 80},  {"s", 85},  {"S", 70},  {"z", 70},  {"dZ", 70}, {"t", 80}, {"d", 60},
    {"tS", 65}, {"ts", 60}, {"n", 75},  {"m", 80},  {"h", 65},  {"f", 80},  {"v", 65}, {"b", 70},
    {"p", 80},  {"rr", 60}, {"j", 60},  {"w", 60},
};
constexpr double other_consonant_ms = 65;
constexpr double glide_ms = 40;
constexpr double glide_shortens = 0.8;  // the consonant before a glide
constexpr double vowel_ms = 88;
constexpr double devoiced_ms = 45;
// jp1 has no voiceless vowels, and its speaker keeps them nearly whole.
constexpr double jp1_devoiced_share = 0.8;
constexpr double long_vowel_ms = 90;   // the second half of a long vowel
constexpr double nasal_ms = 95;        // ん
constexpr double closure_ms = 90;      // っ
constexpr double phrase_final = 1.15;  // lengthening of the last mora of a phrase
constexpr double before_comma = 1.4;
constexpr double sentence_final = 1.6;
constexpr double comma_pause_ms = 150;
constexpr double sentence_pause_ms = 700;

// Pitch in Hz: a phrase's high and the sentence's low, which declines; each
// phrase starts lower than the one before, the more after an accent.
constexpr double first_high = 200;
constexpr double low_start = 122;
constexpr double low_end = 105;
constexpr double phrase_step = 0.97;
constexpr double downstep = 0.93;
constexpr double min_span = 40;          // the least a high stands above the low
constexpr double rise_share = 0.45;      // a low first mora, between low and high
constexpr double after_nucleus = 0.25;   // the mora after the fall
constexpr double high_decline = 0.2;     // how far a high sinks by the end of its phrase
constexpr double statement_end = 0.92;   // below the low, at the very end
constexpr double question_rise = 1.35;   // above the last mora, at the very end

double consonant_duration(const std::string& c) {
    for (const consonant_timing& t : consonant_ms)
        if (c == t.name) return t.ms;
    return other_consonant_ms;
}

// A mora in its sentence.
struct slot {
    mora m;
    int phrase = 0;
    int index = 0;  // in its phrase, 0-based
    int phrase_size = 0;
    int accent = 0;
    boundary after = boundary::none;  // for the last mora of a phrase
    bool last = false;                // of its phrase
    double hz = 0;
};

struct phone {
    std::string name;
    double ms;
    int slot;  // -1: a pause
};

// The consonant that starts the mora at `i`, counting っ as the consonant
// after it.
const std::string* onset(const std::vector<slot>& slots, std::size_t i) {
    while (i < slots.size() && slots[i].m.kind == mora::geminate) ++i;
    if (i >= slots.size() || slots[i].m.kind != mora::syllable) return nullptr;
    return &slots[i].m.consonant;
}

// jp2's moraic nasal takes the place of what follows.
std::string jp2_nasal(const std::vector<slot>& slots, std::size_t i) {
    const std::string* next = i + 1 < slots.size() && slots[i + 1].m.kind == mora::syllable
                                  ? &slots[i + 1].m.consonant : nullptr;
    if (next == nullptr) return "N:";
    const std::string& c = *next;
    if (c == "m" || c == "b" || c == "p") return "m:";
    if (c == "k" || c == "g") return "G:";
    if (c == "n" && (slots[i + 1].m.vowel == 'i' || !slots[i + 1].m.glide.empty())) return "n1:";
    if (c == "n" || c == "t" || c == "d" || c == "ts" || c == "z" || c == "rr" || c == "tS" || c == "dZ") return "n:";
    return "N:";
}

// A consonant as jp2 spells it: r, C (of hi), n1 (of ni), G (g inside a
// phrase); the glide goes into C and n1.
std::string jp2_consonant(const slot& s, bool& glide_taken) {
    const mora& m = s.m;
    glide_taken = false;
    const bool palatal = m.vowel == 'i' || m.glide == "j";
    if (m.consonant == "rr") return "r";
    if (m.consonant == "h" && palatal) {
        glide_taken = m.glide == "j";
        return "C";
    }
    if (m.consonant == "n" && palatal) {
        glide_taken = m.glide == "j";
        return "n1";
    }
    if (m.consonant == "g" && s.index > 0) return "G";
    return m.consonant;
}

// The geminates jp1 has as phones of their own.
bool jp1_geminate(const std::string& c) {
    static constexpr const char* names[] = {"k", "t", "p", "s", "S", "ts", "tS", "d"};
    for (const char* n : names)
        if (c == n) return true;
    return false;
}

double lengthening(const slot& s, bool sentence_last) {
    if (!s.last) return 1;
    if (s.after == boundary::sentence || sentence_last) return sentence_final;
    if (s.after == boundary::comma) return before_comma;
    return phrase_final;
}

// The phones of one sentence.
std::vector<phone> phones_of(const std::vector<slot>& slots, phone_set set) {
    std::vector<phone> out;
    bool pending_geminate = false;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const slot& s = slots[i];
        const mora& m = s.m;
        const double stretch = lengthening(s, i + 1 == slots.size());
        const int n = static_cast<int>(i);
        switch (m.kind) {
        case mora::geminate: {
            const std::string* next = onset(slots, i + 1);
            if (set == phone_set::jp2) out.push_back({"Q", closure_ms, n});
            else if (next != nullptr && jp1_geminate(*next) && i + 1 < slots.size() &&
                     slots[i + 1].m.kind == mora::syllable)
                pending_geminate = true;
            else
                out.push_back({"_", closure_ms, n});  // a glottal stop
            break;
        }
        case mora::nasal:
            out.push_back({set == phone_set::jp2 ? jp2_nasal(slots, i) : "N", nasal_ms * stretch, n});
            break;
        case mora::long_vowel: {
            // The phone before, held: a vowel, or ん.
            if (out.empty() || out.back().slot < 0 || out.back().name == "_" || out.back().name == "Q") break;
            phone& before = out.back();
            if (set == phone_set::jp2) {
                if (before.name.size() == 1 && std::strchr("aiueo", before.name[0]) != nullptr) before.name += ':';
                before.ms += long_vowel_ms * stretch;
            } else {
                out.push_back({before.name, long_vowel_ms * stretch, n});
            }
            break;
        }
        case mora::syllable: {
            std::string consonant = m.consonant;
            bool glide_taken = false;
            if (set == phone_set::jp2 && !consonant.empty()) consonant = jp2_consonant(s, glide_taken);
            if (!consonant.empty()) {
                double ms = consonant_duration(m.consonant) * (m.glide.empty() ? 1 : glide_shortens);
                if (pending_geminate) {
                    consonant = "Q" + consonant;
                    ms += closure_ms;
                }
                out.push_back({consonant, ms, n});
            }
            pending_geminate = false;
            if (!m.glide.empty() && !glide_taken) out.push_back({m.glide, glide_ms, n});
            std::string vowel(1, m.vowel);
            double ms = vowel_ms * stretch;
            if (m.devoiced && set == phone_set::jp2) {
                ms = devoiced_ms;
                vowel += "_0";
            } else if (m.devoiced) {
                ms *= jp1_devoiced_share;
            }
            out.push_back({vowel, ms, n});
            break;
        }
        }
        if (s.last && s.after == boundary::comma) out.push_back({"_", comma_pause_ms, -1});
        if (s.last && s.after == boundary::sentence) out.push_back({"_", sentence_pause_ms, -1});
    }
    return out;
}

// Each mora's pitch: the Tokyo pattern within each phrase, over a line
// that declines across the sentence.
void set_pitch(std::vector<slot>& slots, int phrases) {
    double high = first_high;
    int phrase = -1;
    int accent_before = 0;  // of the phrase before
    for (slot& s : slots) {
        if (s.phrase != phrase) {
            if (phrase >= 0) high *= accent_before != 0 ? phrase_step * downstep : phrase_step;
            phrase = s.phrase;
            accent_before = s.accent;
        }
        const double along = phrases > 1 ? static_cast<double>(s.phrase) / (phrases - 1) : 0;
        const double low = low_start + (low_end - low_start) * along;
        const double top = high < low + min_span ? low + min_span : high;
        const int a = s.accent;
        const int i = s.index;
        const bool is_high = a == 1 ? i == 0 : i > 0 && (a == 0 || i < a);
        if (is_high) s.hz = top - high_decline * (top - low) * i / s.phrase_size;
        else if (i == 0) s.hz = low + rise_share * (top - low);
        else if (i == a) s.hz = low + after_nucleus * (top - low);
        else s.hz = low + 0.1 * (top - low) * (s.phrase_size - i) / s.phrase_size;
    }
}

struct knot {
    double ms;
    double hz;
};

// The pitch between the knots, asked at times that only grow: each
// question starts where the last one ended, so that a sentence costs its
// length, not its length squared.
class pitch_track {
public:
    explicit pitch_track(const std::vector<knot>& knots) : knots_(knots) {}

    double at(double t) {
        if (knots_.empty()) return first_high;
        if (t <= knots_.front().ms) return knots_.front().hz;
        while (next_ < knots_.size() && t > knots_[next_].ms) ++next_;
        if (next_ == knots_.size()) return knots_.back().hz;
        const knot& a = knots_[next_ - 1];
        const knot& b = knots_[next_];
        const double span = b.ms - a.ms;
        const double w = span > 0 ? (t - a.ms) / span : 1;
        return a.hz + w * (b.hz - a.hz);
    }

private:
    const std::vector<knot>& knots_;
    std::size_t next_ = 1;
};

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

void speak_sentence(const sentence& sent, phone_set set, double rate, std::string& out) {
    std::vector<slot> slots;
    for (std::size_t p = 0; p < sent.phrases.size(); ++p) {
        const accent_phrase& phrase = sent.phrases[p];
        for (std::size_t i = 0; i < phrase.morae.size(); ++i) {
            slot s;
            s.m = phrase.morae[i];
            s.phrase = static_cast<int>(p);
            s.index = static_cast<int>(i);
            s.phrase_size = static_cast<int>(phrase.morae.size());
            s.accent = phrase.accent;
            s.last = i + 1 == phrase.morae.size();
            s.after = s.last ? phrase.after : boundary::none;
            slots.push_back(s);
        }
    }
    set_pitch(slots, static_cast<int>(sent.phrases.size()));
    std::vector<phone> phones = phones_of(slots, set);

    // A knot at the middle of each mora's last phone; the end falls, or
    // rises for a question.
    std::vector<knot> knots;
    double t = 0;
    for (std::size_t k = 0; k < phones.size(); ++k) {
        phones[k].ms /= rate;
        const bool mora_end = phones[k].slot >= 0 &&
                              (k + 1 == phones.size() || phones[k + 1].slot != phones[k].slot);
        if (mora_end) knots.push_back({t + phones[k].ms / 2, slots[phones[k].slot].hz});
        t += phones[k].ms;
    }
    double speech_end = t;
    for (std::size_t k = phones.size(); k-- > 0 && phones[k].slot < 0;) speech_end -= phones[k].ms;
    if (!knots.empty()) {
        const double last = knots.back().hz;
        const double low = low_end;
        knots.push_back({speech_end, sent.question ? last * question_rise : (last < low ? last : low) * statement_end});
    }

    t = 0;
    pitch_track pitch(knots);
    for (const phone& ph : phones) {
        long ms = std::lround(ph.ms);
        if (ms < 1) ms = 1;
        out += ph.name;
        append_number(out, ms);
        if (ph.slot >= 0) {
            for (int position : {20, 50, 80}) {
                append_number(out, position);
                append_number(out, std::lround(pitch.at(t + ph.ms * position / 100)));
            }
        }
        out += '\n';
        t += ph.ms;
    }
}

}  // namespace

std::string speak(std::vector<sentence> sentences, phone_set set, double rate) {
    std::string out;
    for (std::size_t s = 0; s < sentences.size(); ++s) {
        if (s > 0) out += ";kuten\n";
        speak_sentence(sentences[s], set, rate, out);
    }
    return out;
}

}  // namespace frontend
}  // namespace murlane
