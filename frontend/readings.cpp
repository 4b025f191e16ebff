#include "frontend/readings.h"

#include <algorithm>
#include <cstdlib>

#include "frontend/kana.h"
#include "frontend/letters.h"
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
        default: {
            // Latin letters, spelt (the dictionary, when there is one, reads
            // the words it knows).
            std::string letter, kana;
            append_utf8(letter, ch.c);
            int accent = 0;
            if (!spell_letters(letter, kana, accent)) fail("cannot read " + describe(text, ch));
            add_reading(w.morae, kana);
        }
        }
    }
}

// Latin letters: as the dictionary reads the word, K, J and A as they are
// said in an acronym; else spelt, as one noun (USB, A4).
bool read_letters(word& w) {
    if (!is_latin_word(w.surface)) return false;
    const bool single = w.pos == "記号";  // the dictionary's one letter, エイ for A
    std::vector<mora> morae;
    if (!single && morae_of_pronunciation(letters_as_said(w.pronunciation), morae)) {
        w.morae = std::move(morae);
        return true;
    }
    std::string kana;
    int accent = 0;
    spell_letters(w.surface, kana, accent);
    add_reading(w.morae, kana);
    w.accent = accent;
    w.pos = "名詞";
    w.pos1 = "一般";
    w.rule.clear();
    return true;
}

// A word the dictionary cut: by its pronunciation, else its kana.
void read_dictionary_word(const std::string& text, const std::vector<character>& chars, word& w) {
    if (read_letters(w)) return;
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

namespace {

std::vector<std::string> parts_of(const std::string& column) {
    std::vector<std::string> out;
    for (std::size_t start = 0;;) {
        const std::size_t colon = column.find(':', start);
        out.push_back(column.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) return out;
        start = colon + 1;
    }
}

// A word the dictionary keeps as several (ありがとう:ございます, 昔:々), its
// columns joined by colons, as the words it is made of: each with its own
// pronunciation and nucleus, the later ones keeping the first's accent.
void split_parts(word_list& words) {
    word_list out;
    for (word& w : words) {
        if (w.kind != word::spoken || w.pronunciation.find(':') == std::string::npos) {
            out.push_back(std::move(w));
            continue;
        }
        const std::vector<std::string> sounds = parts_of(w.pronunciation);
        const std::vector<std::string> bases = parts_of(w.base);
        const std::vector<std::string> accents = parts_of(w.accents);
        std::size_t first = w.first;
        for (std::size_t k = 0; k < sounds.size(); ++k) {
            word part = w;
            part.pronunciation = sounds[k];
            part.accent = k < accents.size() ? std::atoi(accents[k].c_str()) : 0;
            if (k > 0) part.rule.clear();
            part.surface = k < bases.size() ? bases[k] : std::string();
            // The characters it covers, as far as its base form says.
            std::size_t count = 0;
            for (std::size_t at = 0; at < part.surface.size(); ++count) next_code_point(part.surface, at);
            part.first = first;
            part.last = k + 1 == sounds.size() ? w.last : std::min(w.last, first + count);
            first = part.last;
            out.push_back(std::move(part));
        }
    }
    words = std::move(out);
}

}  // namespace

void read_words(const std::string& text, const std::vector<character>& chars, word_list& words) {
    split_parts(words);
    for (std::size_t i = 0; i < words.size(); ++i) {
        word& w = words[i];
        if (w.kind != word::spoken) continue;  // a mark between words: nothing to read
        if (w.pos.empty()) read_kana_word(text, chars, w);
        else if (is_number_word(w)) i = read_number_words(words, i);
        else read_dictionary_word(text, chars, w);
    }
    // The pieces of a number, joined into its first.
    words.erase(std::remove_if(words.begin(), words.end(),
                               [](const word& w) { return w.kind == word::spoken && w.surface.empty() && w.morae.empty(); }),
                words.end());
}

}  // namespace frontend
}  // namespace murlane
