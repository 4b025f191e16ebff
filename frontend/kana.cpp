#include "frontend/kana.h"

#include <cstring>

#include "frontend/utf8.h"

namespace murlane {
namespace frontend {

namespace {

// Katakana sit this far above the hiragana of the same sound.
constexpr long katakana_offset = 0x60;
constexpr long first_hiragana = 0x3041;  // ぁ
constexpr long last_hiragana = 0x3096;   // ゖ
constexpr long prolonged_mark = 0x30FC;  // ー

// What a kana is: a syllable, or one of the marks that change the mora
// before them or stand for one of their own.
enum class sort : char { syllable, small_vowel, small_y, small_tsu, nasal, none };

struct kana_sound {
    sort what;
    phone_name consonant;
    char vowel;
};

constexpr kana_sound S(phone_name consonant, char vowel) { return {sort::syllable, consonant, vowel}; }
constexpr kana_sound V(char vowel) { return {sort::small_vowel, "", vowel}; }
constexpr kana_sound Y(char vowel) { return {sort::small_y, "", vowel}; }

// U+3041 ぁ to U+3096 ゖ, in code point order.
constexpr kana_sound hiragana[] = {
    V('a'),        S("", 'a'),   V('i'),       S("", 'i'),    V('u'),       S("", 'u'),  // ぁあぃいぅう
    V('e'),        S("", 'e'),   V('o'),       S("", 'o'),                               // ぇえぉお
    S("k", 'a'),   S("g", 'a'),  S("k", 'i'),  S("g", 'i'),   S("k", 'u'),  S("g", 'u'),  // かがきぎくぐ
    S("k", 'e'),   S("g", 'e'),  S("k", 'o'),  S("g", 'o'),                               // けげこご
    S("s", 'a'),   S("z", 'a'),  S("S", 'i'),  S("dZ", 'i'),  S("s", 'u'),  S("z", 'u'),  // さざしじすず
    S("s", 'e'),   S("z", 'e'),  S("s", 'o'),  S("z", 'o'),                               // せぜそぞ
    S("t", 'a'),   S("d", 'a'),  S("tS", 'i'), S("dZ", 'i'),                              // ただちぢ
    {sort::small_tsu, "", 0},    S("ts", 'u'), S("z", 'u'),                               // っつづ
    S("t", 'e'),   S("d", 'e'),  S("t", 'o'),  S("d", 'o'),                               // てでとど
    S("n", 'a'),   S("n", 'i'),  S("n", 'u'),  S("n", 'e'),   S("n", 'o'),                // なにぬねの
    S("h", 'a'),   S("b", 'a'),  S("p", 'a'),  S("h", 'i'),   S("b", 'i'),  S("p", 'i'),  // はばぱひびぴ
    S("f", 'u'),   S("b", 'u'),  S("p", 'u'),  S("h", 'e'),   S("b", 'e'),  S("p", 'e'),  // ふぶぷへべぺ
    S("h", 'o'),   S("b", 'o'),  S("p", 'o'),                                             // ほぼぽ
    S("m", 'a'),   S("m", 'i'),  S("m", 'u'),  S("m", 'e'),   S("m", 'o'),                // まみむめも
    Y('a'),        S("j", 'a'),  Y('u'),       S("j", 'u'),   Y('o'),       S("j", 'o'),  // ゃやゅゆょよ
    S("rr", 'a'),  S("rr", 'i'), S("rr", 'u'), S("rr", 'e'),  S("rr", 'o'),               // らりるれろ
    {sort::small_vowel, "w", 'a'}, S("w", 'a'), S("", 'i'),   S("", 'e'),   S("", 'o'),   // ゎわゐゑを
    {sort::nasal, "", 0},        S("v", 'u'),                                             // んゔ
    S("k", 'a'),   S("k", 'e'),                                                           // ゕゖ
};
static_assert(sizeof hiragana / sizeof hiragana[0] == last_hiragana - first_hiragana + 1, "one entry per kana");

// ヷ ヸ ヹ ヺ, which hiragana lacks.
constexpr kana_sound katakana_v[] = {S("v", 'a'), S("v", 'i'), S("v", 'e'), S("v", 'o')};
constexpr long first_katakana_v = 0x30F7;

kana_sound sound_of(long c) {
    if (c >= first_hiragana + katakana_offset && c <= last_hiragana + katakana_offset) c -= katakana_offset;
    if (c >= first_hiragana && c <= last_hiragana) return hiragana[c - first_hiragana];
    if (c >= first_katakana_v && c < first_katakana_v + 4) return katakana_v[c - first_katakana_v];
    return {sort::none, "", 0};
}

bool is_palatal(const phone_name& consonant) {
    return consonant == "S" || consonant == "tS" || consonant == "dZ" || consonant == "j";
}

// A mora the small kana can change: a plain syllable, not ん, っ or ー.
mora* changeable(std::vector<mora>& morae) {
    if (morae.empty() || morae.back().kind != mora::syllable) return nullptr;
    return &morae.back();
}

}  // namespace

bool is_kana(long c) { return c == prolonged_mark || sound_of(c).what != sort::none; }

bool add_kana(std::vector<mora>& morae, long c) {
    mora m;
    if (c == prolonged_mark) {
        m.kind = mora::long_vowel;
        morae.push_back(m);
        return true;
    }
    const kana_sound sound = sound_of(c);
    switch (sound.what) {
    case sort::none:
        return false;
    case sort::nasal:
        m.kind = mora::nasal;
        break;
    case sort::small_tsu:
        m.kind = mora::geminate;
        break;
    case sort::small_y:
        // きゃ is k, j, a; しゃ is S, a.
        if (mora* before = changeable(morae)) {
            if (before->glide.empty() && !is_palatal(before->consonant) && !before->consonant.empty())
                before->glide = "j";
            else if (before->consonant.empty())
                before->consonant = "j";
            before->vowel = sound.vowel;
            return true;
        }
        m.consonant = "j";
        m.vowel = sound.vowel;
        break;
    case sort::small_vowel:
        // ファ is f, a; ウィ is w, i; イェ is j, e; ティ is t, i.
        if (mora* before = changeable(morae)) {
            if (before->consonant.empty()) before->consonant = before->vowel == 'i' ? "j" : "w";
            else if (!sound.consonant.empty()) before->glide = sound.consonant;
            before->vowel = sound.vowel;
            return true;
        }
        m.consonant = sound.consonant;
        m.vowel = sound.vowel;
        break;
    case sort::syllable:
        m.consonant = sound.consonant;
        m.vowel = sound.vowel;
        break;
    }
    morae.push_back(m);
    return true;
}

onset onset_of(std::string_view kana) {
    std::vector<mora> first;
    for (std::size_t at = 0; at < kana.size() && first.empty();) add_kana(first, next_code_point(kana, at));
    if (first.empty() || first[0].kind != mora::syllable) return onset::other;
    const std::string_view c = first[0].consonant.view();
    if (c == "k") return onset::k;
    if (c == "s" || c == "S") return onset::s;
    if (c == "t" || c == "tS" || c == "ts") return onset::t;
    if (c == "h" || c == "f") return onset::h;
    if (c == "p") return onset::p;
    return onset::other;
}

}  // namespace frontend
}  // namespace murlane
