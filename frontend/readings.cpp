#include "frontend/readings.h"

#include "frontend/kana.h"
#include "frontend/numbers.h"
#include "frontend/utf8.h"

namespace murlane {
namespace frontend {

namespace {

[[noreturn]] void fail(const std::string& message) { throw reading_error{message}; }

// う after an o is the long vowel, as ー is (とうきょう, ちょう).
bool lengthens(const std::vector<mora>& morae, long c) {
    return (c == 0x3046 || c == 0x30A6) && !morae.empty() && morae.back().kind == mora::syllable &&
           morae.back().vowel == 'o';
}

void add_long_vowel(std::vector<mora>& morae) {
    mora m;
    m.kind = mora::long_vowel;
    morae.push_back(m);
}

bool is_number_text(const std::string& s) {
    if (s.empty()) return false;
    for (std::size_t at = 0; at < s.size();) {
        const long c = next_code_point(s, at);
        if (!is_digit(c) && c != '.' && c != 0xFF0E) return false;
    }
    return true;
}

bool is_unit_text(const std::string& s) {
    std::size_t at = 0;
    return !s.empty() && is_number_unit(next_code_point(s, at)) && at == s.size();
}

bool is_kana_text(const std::string& s) {
    if (s.empty()) return false;
    for (std::size_t at = 0; at < s.size();) {
        const long c = next_code_point(s, at);
        if (c < 0 || !is_kana(c)) return false;
    }
    return true;
}

// The dictionary's pronunciation as morae; false when it holds anything
// but kana (the mark ’ after a devoiced mora is left out).
bool morae_of_pronunciation(const std::string& pronunciation, std::vector<mora>& morae) {
    if (pronunciation.empty() || pronunciation == "*") return false;
    std::vector<mora> out;
    for (std::size_t at = 0; at < pronunciation.size();) {
        const long c = next_code_point(pronunciation, at);
        if (c == 0x2019) continue;
        if (c < 0 || !add_kana(out, c)) return false;
    }
    morae = std::move(out);
    return true;
}

// Whether `c` is a small kana that changes the mora before it (ウェ, ウォ):
// the う before it is then no long vowel.
bool changes_mora_before(long c) {
    if (c >= 0x30A1 && c <= 0x30FA) c -= 0x60;
    switch (c) {
    case 0x3041: case 0x3043: case 0x3045: case 0x3047: case 0x3049:  // ぁぃぅぇぉ
    case 0x3083: case 0x3085: case 0x3087: case 0x308E:                // ゃゅょゎ
        return true;
    default:
        return false;
    }
}

// A word read without the dictionary: kana, digits and accent marks.
void read_kana_word(const std::string& text, const std::vector<character>& chars, word& w) {
    for (std::size_t i = w.first; i < w.last; ++i) {
        const character& ch = chars[i];
        switch (ch.what) {
        case char_class::kana:
        case char_class::long_mark:
            if (ch.what == char_class::long_mark ||
                (lengthens(w.morae, ch.c) && i > w.first && chars[i - 1].what == char_class::kana &&
                 !(i + 1 < w.last && changes_mora_before(chars[i + 1].c))))
                add_long_vowel(w.morae);
            else
                add_kana(w.morae, ch.c);
            break;
        case char_class::digit: {
            std::size_t end = i;
            while (end < w.last && chars[end].what == char_class::digit) ++end;
            std::string digits;
            for (std::size_t k = i; k < end; ++k) append_utf8(digits, chars[k].c);
            add_reading(w.morae, read_number(digits));
            i = end - 1;
            break;
        }
        case char_class::accent_mark:
            if (w.morae.empty()) fail("an accent mark must follow the mora it marks: " + describe(text, ch));
            w.accent = static_cast<int>(w.morae.size());
            w.marked = true;
            break;
        default:
            fail("cannot read " + describe(text, ch));
        }
    }
}

bool has_point(const std::string& s) { return s.find('.') != std::string::npos || s.find("\xEF\xBC\x8E") != std::string::npos; }

// A word the dictionary cut: by its pronunciation, else its kana.
void read_dictionary_word(const std::string& text, const std::vector<character>& chars, word& w) {
    if (morae_of_pronunciation(w.pronunciation, w.morae)) return;
    // The accent columns go with the pronunciation.
    w.accent = 0;
    w.rule.clear();
    if (is_kana_text(w.surface)) {
        add_reading(w.morae, w.surface);
        return;
    }
    for (std::size_t i = w.first; i < w.last; ++i)
        if (chars[i].what != char_class::kana) fail("cannot read " + describe(text, chars[i]));
    fail("cannot read " + describe(text, chars[w.first]));
}

}  // namespace

void add_reading(std::vector<mora>& morae, const std::string& kana) {
    for (std::size_t at = 0; at < kana.size();) {
        const long c = next_code_point(kana, at);
        std::size_t after = at;
        const bool changed = at < kana.size() && changes_mora_before(next_code_point(kana, after));
        if (lengthens(morae, c) && !changed) add_long_vowel(morae);
        else add_kana(morae, c);
    }
}

void read_words(const std::string& text, const std::vector<character>& chars, word_list& words) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::size_t at = i;
        word& w = words[at];
        if (w.kind != word::spoken) {
            // A mark between words: nothing to read.
        } else if (w.pos.empty()) {
            read_kana_word(text, chars, w);
        } else if (is_number_text(w.surface)) {
            // The dictionary may cut 3.5 into three, and 3千 into two.
            while (i + 1 < words.size() && words[i + 1].kind == word::spoken && words[i + 1].first == w.last &&
                   (is_number_text(words[i + 1].surface) ||
                    (is_unit_text(words[i + 1].surface) && !has_point(w.surface)))) {
                w.surface += words[i + 1].surface;
                w.last = words[i + 1].last;
                ++i;
            }
            add_reading(w.morae, read_number(w.surface));
            w.pos = "名詞";
            w.pos1 = "数";
            w.accent = 0;
            w.rule.clear();
        } else {
            read_dictionary_word(text, chars, w);
        }
        if (kept != at) words[kept] = std::move(w);
        ++kept;
    }
    words.resize(kept);
}

}  // namespace frontend
}  // namespace murlane
