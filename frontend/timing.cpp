#include "frontend/timing.h"

#include <cstring>
#include <string_view>

namespace murlane {
namespace frontend {

namespace {

// Durations in ms at rate 1, for a careful reading voice (jp1's example
// runs at about 7.5 morae a second); where the studies below give a
// range, the value is the one that fits jp1's own example, TEST/x.pho. Japanese keeps the mora near constant:
// a vowel gives back part of what its consonant takes, and a consonant's
// class sets how much it takes (Sagisaka & Tohkura 1984, "Phoneme duration
// control for speech synthesis by rule", Trans. IECE J67-A(7); Kaiki,
// Takeda & Sagisaka 1990, "Statistical analysis for segmental duration
// rules in Japanese speech synthesis", ICSLP 90). The singleton consonants,
// as those studies measured them: fricatives longest, voiced stops, the
// flap and the glides shortest.
struct consonant_timing {
    phone_name name;
    double ms;
};
constexpr consonant_timing consonant_ms[] = {
    {"k", 75},  {"g", 70},  {"s", 95}, {"S", 65},  {"z", 70},  {"dZ", 70}, {"t", 75}, {"d", 55},
    {"tS", 70}, {"ts", 60}, {"n", 75}, {"m", 80},  {"h", 65},  {"f", 80},  {"v", 65}, {"b", 65},
    {"p", 80},  {"rr", 95}, {"j", 60}, {"w", 60},
};
constexpr double other_consonant_ms = 70;
constexpr double mean_consonant_ms = 75;  // of the table, weighted by use
constexpr double glide_ms = 45;           // the j of kya
constexpr double before_glide = 0.8;      // the k of kya

// Each vowel's own length, longest for the open a, shortest for the high
// i and u (Han 1962, "The feature of duration in Japanese", Onsei no
// Kenkyuu 10; Sagisaka & Tohkura 1984). Plain vowels after a consonant of
// mean length.
constexpr double vowel_ms[] = {/* a */ 100, /* i */ 82, /* u */ 84, /* e */ 96, /* o */ 95};
// How much of a consonant's excess over the mean its vowel gives back
// (Kaiki, Takeda & Sagisaka 1990 found the vowel shortening by about half
// or more of what its consonant lengthens; 0.6 fits jp1's example best).
constexpr double compensation = 0.6;
constexpr double shortest_vowel_ms = 35;
// The real voices' r is labelled from the end of the vowel before it: that
// vowel is short and the flap long, as jp1's own example has them.
constexpr double before_flap = 0.55;
// A vowel before a geminate is longer (Han 1994; Kawahara 2015, below).
constexpr double before_geminate = 1.4;

// The start and the end of a phrase are slower (Takeda, Sagisaka &
// Kuwabara 1989, "On sentence-level factors governing segmental duration
// in Japanese", JASA 86(6)): the first consonant of a phrase is longer, the
// last mora longer still, the more the deeper the boundary after it.
constexpr double phrase_initial_consonant = 1.15;
constexpr double phrase_final = 1.05;  // with no pause after: little
constexpr double before_comma = 1.3;
constexpr double sentence_final = 1.45;
constexpr double sentence_final_consonant = 1.8;
// The accent nucleus lengthens its vowel only a little: Tokyo's accent is
// one of pitch (Beckman 1986, Stress and Non-Stress Accent, ch. 6).
constexpr double nucleus = 1.08;

// A devoiced i or u keeps much of its mora in the frication of the
// consonant before it (Beckman 1982, "Segment duration and the 'mora' in
// Japanese", Phonetica 39; Beckman & Shoji 1984): the consonant grows and
// the vowel, which jp1 can only voice, shrinks.
// Devoicing keeps the mora's length (Beckman 1982), so a voice that
// voices the vowel keeps nearly all of it.
constexpr double devoiced_consonant = 1.1;
constexpr double devoiced_vowel = 0.9;
constexpr double jp2_devoiced_vowel = 0.5;  // jp2's voiceless u_0 and i_0

// The special morae, each near a mora of its own (Han 1962; Han 1994,
// "Acoustic manifestations of mora timing in Japanese", JASA 96(1)).
// A long vowel's second half is a little longer than a short vowel, since
// a long vowel lasts over twice a short one (Hirata 2004, "Effects of
// speaking rate on the vowel length distinction in Japanese", J. Phonetics
// 32).
constexpr double long_vowel = 1.45;
// ん is longest where it is a nasal vowel, before a vowel, a fricative or
// a pause, and shorter before the closure of a stop or a nasal (Han 1962).
constexpr double nasal_ms = 90;          // ん
constexpr double open_nasal = 1.25;
constexpr double closed_nasal = 0.85;
constexpr double nasal_held_ms = 85;     // ンー
// A geminate's closure, or its frication, beyond the singleton's: a
// geminate stop's closure is two to three times a singleton's, a
// fricative's frication under twice (Kawahara 2015, "The phonetics of
// sokuon, or geminate obstruents", Handbook of Japanese Phonetics and
// Phonology; Han 1994).
constexpr double geminate_stop_ms = 95;
constexpr double geminate_fricative_ms = 75;
constexpr double geminate_affricate_ms = 85;

// Pauses. A comma's pause grows with the length of what it ends, a
// sentence's is longer and a paragraph's longer still (Kaiki & Sagisaka
// 1992, "Pause characteristics and local phrase-dependency structure in
// Japanese", ICSLP 92).
constexpr double comma_pause_ms = 100;
constexpr double comma_pause_per_mora_ms = 4;
constexpr double longest_comma_pause_ms = 300;
constexpr double sentence_pause_ms = 700;
constexpr double paragraph_pause_ms = 1000;

double consonant_duration(const phone_name& c) {
    for (const consonant_timing& t : consonant_ms)
        if (c == t.name) return t.ms;
    return other_consonant_ms;
}

double vowel_duration(char v) {
    const int at = vowel_index(v);
    return vowel_ms[at >= 0 ? at : 0];
}

double geminate_duration(const phone_name& c) {
    if (c == "s" || c == "S" || c == "h" || c == "f" || c == "z") return geminate_fricative_ms;
    if (c == "ts" || c == "tS" || c == "dZ") return geminate_affricate_ms;
    return geminate_stop_ms;
}

// The consonant that starts the mora at `i`, counting っ as the consonant
// after it.
const phone_name* onset(const std::vector<placed_mora>& morae, std::size_t i) {
    while (i < morae.size() && morae[i].m.kind == mora::geminate) ++i;
    if (i >= morae.size() || morae[i].m.kind != mora::syllable) return nullptr;
    return &morae[i].m.consonant;
}

// How much the phrase's end stretches mora `i`'s vowel.
double final_stretch(const std::vector<placed_mora>& morae, std::size_t i) {
    const placed_mora& p = morae[i];
    if (i + 1 == morae.size() || p.after == boundary::sentence || p.after == boundary::paragraph)
        return sentence_final;
    if (!p.last) return 1;
    return p.after == boundary::comma ? before_comma : phrase_final;
}

// jp2's moraic nasal takes the place of what follows.
phone_name jp2_nasal(const std::vector<placed_mora>& morae, std::size_t i) {
    const mora* next = i + 1 < morae.size() && morae[i + 1].m.kind == mora::syllable ? &morae[i + 1].m : nullptr;
    if (next == nullptr) return "N:";
    const phone_name& c = next->consonant;
    if (c == "m" || c == "b" || c == "p") return "m:";
    if (c == "k" || c == "g") return "G:";
    if (c == "n" && (next->vowel == 'i' || !next->glide.empty())) return "n1:";
    if (c == "n" || c == "t" || c == "d" || c == "ts" || c == "z" || c == "rr" || c == "tS" || c == "dZ")
        return "n:";
    return "N:";
}

// A consonant as jp2 spells it: r, C (of hi), n1 (of ni), G (g inside a
// phrase); the glide goes into C and n1.
phone_name jp2_consonant(const placed_mora& p, bool& glide_taken) {
    const mora& m = p.m;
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
    if (m.consonant == "g" && p.index > 0) return "G";
    return m.consonant;
}

bool is_vowel_name(const phone_name& name) {
    return name.size() == 1 && vowel_index(name[0]) >= 0;
}

}  // namespace

std::vector<placed_mora> place_morae(const sentence& s) {
    std::vector<placed_mora> out;
    place_morae(s, out);
    return out;
}

void place_morae(const sentence& s, std::vector<placed_mora>& out) {
    out.clear();
    std::size_t count = 0;
    for (const accent_phrase& phrase : s.phrases) count += phrase.morae.size();
    out.reserve(count);
    for (std::size_t p = 0; p < s.phrases.size(); ++p) {
        const accent_phrase& phrase = s.phrases[p];
        for (std::size_t i = 0; i < phrase.morae.size(); ++i) {
            placed_mora m;
            m.m = phrase.morae[i];
            m.phrase = static_cast<int>(p);
            m.index = static_cast<int>(i);
            m.phrase_size = static_cast<int>(phrase.morae.size());
            m.accent = phrase.accent;
            m.last = i + 1 == phrase.morae.size();
            m.after = m.last ? phrase.after : boundary::none;
            out.push_back(m);
        }
    }
}

double pause_ms(boundary after, int morae_before) {
    switch (after) {
    case boundary::none:
        return 0;
    case boundary::comma: {
        const double ms = comma_pause_ms + comma_pause_per_mora_ms * morae_before;
        return ms < longest_comma_pause_ms ? ms : longest_comma_pause_ms;
    }
    case boundary::sentence:
        return sentence_pause_ms;
    case boundary::paragraph:
        return paragraph_pause_ms;
    }
    return 0;
}

std::vector<phone> time_sentence(const std::vector<placed_mora>& morae, phone_set set, double rate) {
    std::vector<phone> out;
    time_sentence(morae, set, rate, out);
    return out;
}

void time_sentence(const std::vector<placed_mora>& morae, phone_set set, double rate, std::vector<phone>& out) {
    out.clear();
    // At most a consonant, a glide and a vowel a mora, and a pause after it.
    out.reserve(morae.size() * 4);
    int since_pause = 0;
    for (std::size_t i = 0; i < morae.size(); ++i) {
        const placed_mora& p = morae[i];
        const mora& m = p.m;
        const double stretch = final_stretch(morae, i);
        const int n = static_cast<int>(i);
        switch (m.kind) {
        case mora::geminate: {
            const phone_name* next = onset(morae, i + 1);
            out.push_back({"Q", next != nullptr ? geminate_duration(*next) : geminate_stop_ms, n});
            break;
        }
        case mora::nasal: {
            const phone_name* next = onset(morae, i + 1);
            const bool closed = next != nullptr && !next->empty() && std::strchr("sShfzj", (*next)[0]) == nullptr;
            const double ms = nasal_ms * (closed ? closed_nasal : open_nasal) * stretch;
            out.push_back({set == phone_set::jp2 ? jp2_nasal(morae, i) : "N", ms, n});
            break;
        }
        case mora::long_vowel: {
            // The phone before, held: a vowel, or ん.
            if (out.empty() || out.back().mora < 0 || out.back().name == "Q") break;
            phone& before = out.back();
            const bool nasal = !is_vowel_name(before.name) && before.name.view().find('_') == std::string_view::npos;
            const double ms = (nasal ? nasal_held_ms : long_vowel * vowel_duration(before.name[0])) * stretch;
            if (set == phone_set::jp2) {
                if (is_vowel_name(before.name)) before.name += ':';
                before.ms += ms;
            } else {
                out.push_back({before.name, ms, n});
            }
            break;
        }
        case mora::syllable: {
            const bool sentence_end = stretch == sentence_final;
            // What the vowel gives back is set by its consonant's class, not
            // by the consonant's place.
            double consonant_total = 0;
            if (!m.consonant.empty()) {
                phone_name name = m.consonant;
                bool glide_taken = false;
                if (set == phone_set::jp2) name = jp2_consonant(p, glide_taken);
                const double own_ms = consonant_duration(m.consonant) * (m.glide.empty() ? 1 : before_glide);
                double ms = own_ms;
                if (p.index == 0) ms *= phrase_initial_consonant;
                if (sentence_end) ms *= sentence_final_consonant;
                if (m.devoiced) ms *= devoiced_consonant;
                out.push_back({name, ms, n});
                consonant_total += own_ms;
                if (!m.glide.empty() && !glide_taken) {
                    out.push_back({m.glide, glide_ms, n});
                    consonant_total += glide_ms;
                }
            } else if (!m.glide.empty()) {
                out.push_back({m.glide, glide_ms, n});
                consonant_total += glide_ms;
            }
            double ms = vowel_duration(m.vowel);
            if (consonant_total > 0) ms -= compensation * (consonant_total - mean_consonant_ms);
            if (ms < shortest_vowel_ms) ms = shortest_vowel_ms;
            if (p.accent == p.index + 1) ms *= nucleus;
            if (i + 1 < morae.size() && morae[i + 1].m.kind == mora::geminate) ms *= before_geminate;
            const phone_name* next = onset(morae, i + 1);
            if (next != nullptr && *next == "rr" && morae[i + 1].m.kind == mora::syllable) ms *= before_flap;
            ms *= stretch;
            phone_name vowel;
            vowel += m.vowel;
            if (m.devoiced && set == phone_set::jp2) {
                ms *= jp2_devoiced_vowel;
                vowel += "_0";
            } else if (m.devoiced) {
                ms *= devoiced_vowel;
            }
            out.push_back({vowel, ms, n});
            break;
        }
        }
        ++since_pause;
        if (p.last && p.after != boundary::none) {
            out.push_back({"_", pause_ms(p.after, since_pause), -1});
            since_pause = 0;
        }
    }
    for (phone& ph : out) ph.ms /= rate;
}

}  // namespace frontend
}  // namespace murlane
