#include "frontend/marked_kana.h"

#include <cstring>
#include <map>
#include <utility>

#include "frontend/kana.h"
#include "frontend/utf8.h"

namespace murlane {
namespace frontend {

namespace {

using sound = std::pair<std::string, char>;  // consonant and glide, vowel

sound sound_of(const mora& m) {
    std::string names(m.consonant.view());
    names += '|';
    names += m.glide.view();
    return {names, m.vowel};
}

constexpr long first_katakana = 0x30A2;  // ア
constexpr long last_katakana = 0x30F4;   // ヴ: ヷ to ヺ are spelt ヴァ to ヴォ
constexpr long small_kana[] = {0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30EE};

bool is_small(long c) {
    for (long s : small_kana)
        if (s == c) return true;
    return c == 0x30C3 || c == 0x30F5 || c == 0x30F6;  // ッ ヵ ヶ
}

// How natural a kana is before a small one (lower is better): キャ, not
// カャ; ウィ and イェ, of the vowels; ティ and ファ, not タィ and ハァ;
// トゥ, not テゥ.
int rank_before(long small, const mora& base, char vowel) {
    const bool y = small == 0x30E3 || small == 0x30E5 || small == 0x30E7;  // ャ ュ ョ
    const char* const order = y ? "ieuoa" : vowel == 'u' ? "oeuia" : "ueoia";
    int rank = base.consonant.empty() ? 0 : 10;
    for (int i = 0; order[i] != '\0' && order[i] != base.vowel; ++i) ++rank;
    return rank + 1;
}

// The katakana for each syllable, found by reading every kana and every
// kana with a small one after it: a kana alone where there is one, else
// the most natural pair, so that reading it gives the same mora back.
const std::map<sound, std::string>& spellings() {
    // Never freed, so that a thread still reading while the process exits
    // finds it whole.
    static const std::map<sound, std::string>& table = *[] {
        std::map<sound, std::pair<int, std::string>> ranked;
        const auto add = [&ranked](long a, long b) {
            std::vector<mora> morae;
            if (!add_kana(morae, a)) return;
            const mora base = morae.empty() ? mora() : morae[0];
            if (b != 0 && !add_kana(morae, b)) return;
            if (morae.size() != 1 || morae[0].kind != mora::syllable) return;
            std::string text;
            append_utf8(text, a);
            if (b != 0) append_utf8(text, b);
            const int rank = b == 0 ? 0 : rank_before(b, base, morae[0].vowel);
            const auto found = ranked.find(sound_of(morae[0]));
            if (found == ranked.end() || rank < found->second.first)
                ranked[sound_of(morae[0])] = {rank, text};
        };
        for (long c = first_katakana; c <= last_katakana; ++c) {
            if (is_small(c)) continue;
            add(c, 0);
            for (long s : small_kana) add(c, s);
        }
        auto* out = new std::map<sound, std::string>;
        for (const auto& entry : ranked) (*out)[entry.first] = entry.second.second;
        return out;
    }();
    return table;
}

void append_mora(std::string& out, const mora& m) {
    switch (m.kind) {
    case mora::nasal: out += "ン"; return;
    case mora::geminate: out += "ッ"; return;
    case mora::long_vowel: out += "ー"; return;
    case mora::syllable: break;
    }
    const auto& table = spellings();
    const auto found = table.find(sound_of(m));
    if (found != table.end()) {
        out += found->second;
        return;
    }
    // A syllable no kana spells: its vowel, which is what is heard most.
    const auto vowel = table.find(sound("|", m.vowel));
    if (vowel != table.end()) out += vowel->second;
}

}  // namespace

void marked_kana(const std::vector<sentence>& sentences, std::string& out) {
    const auto ends_phrase = [&out] {
        static constexpr const char* ends[] = {"、", "。", "？"};
        for (const char* end : ends) {
            const std::size_t n = std::strlen(end);
            if (out.size() >= n && out.compare(out.size() - n, n, end) == 0) return true;
        }
        return out.empty();
    };
    if (!sentences.empty() && !ends_phrase()) out += '/';
    for (const sentence& s : sentences) {
        for (std::size_t p = 0; p < s.phrases.size(); ++p) {
            const accent_phrase& phrase = s.phrases[p];
            for (std::size_t i = 0; i < phrase.morae.size(); ++i) {
                append_mora(out, phrase.morae[i]);
                if (static_cast<int>(i) + 1 == phrase.accent) out += '\'';
            }
            if (phrase.after == boundary::comma) out += "、";
            else if (phrase.after == boundary::sentence || phrase.after == boundary::paragraph)
                out += s.question ? "？" : "。";
            else if (p + 1 < s.phrases.size()) out += '/';
        }
    }
}

}  // namespace frontend
}  // namespace murlane
