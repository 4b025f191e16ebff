#include "frontend/readings.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "frontend/analyse.h"
#include "frontend/kana.h"
#include "frontend/kanji_readings.h"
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

// An on-reading ending in ツ or チ before k, s, t or h (h then p), or in ク
// before k, is said with っ (ケツ+サツ ケッサツ, ハツ+ヒョウ ハッピョウ,
// ガク+コウ ガッコウ).
void geminate_before(std::string& before, std::string& next) {
    std::vector<mora> a;
    for (std::size_t at = 0; at < before.size();) add_kana(a, next_code_point(before, at));
    if (a.size() < 2 || a.back().kind != mora::syllable) return;
    const phone_name& end = a.back().consonant;
    const bool t_end = (end == "ts" && a.back().vowel == 'u') || (end == "tS" && a.back().vowel == 'i');
    const bool k_end = end == "k" && a.back().vowel == 'u';
    const onset start = onset_of(next);
    const bool h = start == onset::h;
    if (!((t_end && (start == onset::k || start == onset::s || start == onset::t || h)) ||
          (k_end && start == onset::k)))
        return;
    before.erase(before.size() - 3);  // the last kana, three bytes
    before += "ッ";
    if (h) {
        // ヒョウ after っ is ピョウ: the kana two along its row.
        std::size_t at = 0;
        const long first = next_code_point(next, at);
        std::string p;
        append_utf8(p, first + 2);
        next = p + next.substr(at);
    }
}

// `kana` written in `out` with ー for each イ after an e and each ウ after
// the vowel `u_after` (o, or u): those vowels said long.
void lengthen_vowels(std::string_view kana, char u_after, std::string& out) {
    out.clear();
    std::vector<mora> morae;
    for (std::size_t at = 0; at < kana.size();) {
        const std::size_t start = at;
        const long c = next_code_point(kana, at);
        const char vowel = !morae.empty() && morae.back().kind == mora::syllable ? morae.back().vowel : 0;
        if ((c == 0x30A4 && vowel == 'e') || (c == 0x30A6 && vowel == u_after)) {
            out += "ー";
            add_kana(morae, 0x30FC);
            continue;
        }
        if (c >= 0) add_kana(morae, c);
        out.append(kana.data() + start, at - start);
    }
}

bool ends_with(const std::string& s, const char* end) {
    const std::size_t n = std::strlen(end);
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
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
bool morae_of_pronunciation(std::string_view pronunciation, std::vector<mora>& morae) {
    if (pronunciation.empty() || pronunciation == "*") return false;
    std::vector<mora> out;
    // A kana is three bytes and at most a mora: room for all at once.
    out.reserve(pronunciation.size() / 3 + 1);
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
// The kana of a marked word, without its marks, and the mora each kana
// ends in, for the dictionary to say how they are read.
struct kana_run {
    std::string text;
    std::vector<std::size_t> mora_of;  // per kana, in order
    bool whole = true;                 // false when the word holds more than kana
};

void read_kana_word(const std::string& text, const std::vector<character>& chars, word& w, kana_run& run) {
    long before = 0;  // the last kana, past any accent mark
    for (std::size_t i = w.first; i < w.last; ++i) {
        const character& ch = chars[i];
        switch (ch.what) {
        case char_class::kana:
        case char_class::long_mark:
            // Katakana are taken as said, as readings are written: a long
            // vowel there is ー, and ウ is a u (オモ'ウ).
            if (ch.what == char_class::long_mark ||
                (ch.c == 0x3046 && lengthens(w.morae, ch.c) && before != 0 &&
                 !(i + 1 < w.last && changes_mora_before(chars[i + 1].c))))
                add_long_vowel(w.morae);
            else
                add_kana(w.morae, ch.c);
            before = ch.c;
            append_utf8(run.text, ch.c);
            run.mora_of.push_back(w.morae.size() - 1);
            break;
        case char_class::digit: {
            run.whole = false;
            before = 0;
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
            run.whole = false;
            before = 0;
        }
        }
    }
}

std::string_view long_vowels_of(const word& w, std::string& buffer);

// Marked kana read as the dictionary reads them, the marks kept: a
// particle は, へ as わ, え; えい and おう long where the word is so said
// (せんせい センセー). Only those morae change, so the marks stay on theirs.
void respell_marked(word& w, const kana_run& run, analyser& dictionary) {
    std::string lines, why;
    if (!run.whole || run.text.empty() || !dictionary.parse(run.text, lines, why)) return;
    std::size_t kana = 0;  // the first kana of the next word
    for (std::size_t at = 0; at < lines.size();) {
        std::size_t end = lines.find('\n', at);
        if (end == std::string::npos) end = lines.size();
        word t;
        const bool is_word = word_of_line(lines.data() + at, end - at, t);
        at = end + 1;
        if (!is_word) continue;
        // Its kana, and which are katakana: those are taken as said
        // (トウキョウ is no トーキョー), only vowels written in hiragana made long.
        std::vector<bool> katakana;
        for (std::size_t k = 0; k < t.surface.size();) katakana.push_back(next_code_point(t.surface, k) >= 0x30A0);
        const std::size_t count = katakana.size();
        if (kana + count > run.mora_of.size()) return;
        const std::size_t word_kana = kana;
        kana += count;
        const std::size_t first = word_kana == 0 ? 0 : run.mora_of[word_kana - 1] + 1;
        const std::size_t last = run.mora_of[kana - 1];
        std::vector<mora> said;
        std::string buffer;
        if (!morae_of_pronunciation(long_vowels_of(t, buffer), said) || said.size() != last - first + 1) continue;
        std::vector<bool> as_said(said.size(), false);
        for (std::size_t k = 0; k < count; ++k)
            if (katakana[k]) as_said[run.mora_of[word_kana + k] - first] = true;
        for (std::size_t k = 0; k < said.size(); ++k) {
            mora& m = w.morae[first + k];
            const mora& s = said[k];
            const bool particle = m.consonant == "h" && (m.vowel == 'a' || m.vowel == 'e') && s.consonant.size() <= 1 &&
                                  s.vowel == m.vowel && (s.consonant == "w" || s.consonant.empty());
            const bool long_vowel = s.kind == mora::long_vowel && m.kind == mora::syllable && m.consonant.empty() &&
                                    (m.vowel == 'i' || m.vowel == 'u');
            if (particle || (long_vowel && !as_said[k])) m = s;
        }
    }
}

// Latin letters: as the dictionary reads the word, K, J and A as they are
// said in an acronym; else spelt, as one noun (USB, A4).
bool read_letters(word& w) {
    if (!is_latin_word(w.surface)) return false;
    const bool single = w.pos == "記号";  // the dictionary's one letter, エイ for A
    std::string kana;
    int accent = 0;
    spell_letters(w.surface, kana, accent);
    std::vector<mora> morae, spelt;
    if (!single && morae_of_pronunciation(letters_as_said(w.pronunciation), morae)) {
        // An acronym the dictionary spells as its letters are named takes
        // an acronym's nucleus (エヌエイチケ'ー, オーケ'ー); a word it says
        // otherwise keeps the dictionary's.
        add_reading(spelt, kana);
        const auto same = [](const mora& a, const mora& b) {
            return a.kind == b.kind && a.consonant == b.consonant && a.glide == b.glide && a.vowel == b.vowel;
        };
        if (std::equal(morae.begin(), morae.end(), spelt.begin(), spelt.end(), same)) w.accent = accent;
        w.morae = std::move(morae);
        return true;
    }
    add_reading(w.morae, kana);
    w.accent = accent;
    w.pos = "名詞";
    w.pos1 = "一般";
    w.rule = {};
    return true;
}

// The dictionary's entries written in hiragana give a pronunciation with
// えい and おう as written; a noun is said with them long, as its kanji form
// is (せんせい センセー, とうきょう トーキョー). A verb is not (おもう), nor is
// katakana, which writes a long vowel ー. The pronunciation itself where it
// stays so, else the one said, written in `buffer`.
std::string_view long_vowels_of(const word& w, std::string& buffer) {
    const bool said_long = w.pos == "名詞" || w.pos == "副詞" || w.pos == "連体詞" || w.pos == "感動詞" ||
                           w.pos == "接頭詞";
    bool hiragana = !w.surface.empty();
    for (std::size_t at = 0; at < w.surface.size() && hiragana;) {
        const long c = next_code_point(w.surface, at);
        hiragana = c >= 0x3041 && c <= 0x309F;
    }
    if (!said_long || !hiragana) return w.pronunciation;
    lengthen_vowels(w.pronunciation, 'o', buffer);
    return buffer;
}

// A word the dictionary cut: by its pronunciation, else its kana.
void read_dictionary_word(const std::string& text, const std::vector<character>& chars, word& w) {
    if (read_letters(w)) return;
    // The dictionary reads 日本 as the formal ニッポン; a reader says ニホン.
    if (surface_is(w, "日本") && w.pronunciation == "ニッポン") {
        w.pronunciation = "ニホン";
        w.accent = 2;
    }
    std::string buffer;
    std::size_t at = 0;
    // A word that begins with letters says them as an acronym does (Jリーグ ジェーリーグ).
    if (!w.surface.empty() && is_latin_letter(next_code_point(w.surface, at)) &&
        morae_of_pronunciation(letters_as_said(w.pronunciation), w.morae))
        return;
    if (morae_of_pronunciation(long_vowels_of(w, buffer), w.morae)) return;
    // The accent columns go with the pronunciation.
    w.accent = 0;
    w.rule = {};
    if (is_kana_text(w.surface)) {
        add_reading(w.morae, w.surface);
        return;
    }
    // A word the dictionary does not know: each kanji by its own reading
    // (偵伺 テイシ), 々 as the kanji before it, kana as they are.
    std::string kana;
    std::string last_kanji;
    std::size_t kanji = 0;
    std::string first_two;  // the readings of the first two kanji
    for (std::size_t i = w.first; i < w.last; ++i) {
        const character& ch = chars[i];
        if (ch.what == char_class::kana || ch.what == char_class::long_mark) {
            append_utf8(kana, ch.c);
            continue;
        }
        std::string reading = ch.c == 0x3005 ? last_kanji : ch.c == 0x3007 ? "レイ" : kanji_reading(ch.c);
        if (ch.what != char_class::kanji || reading.empty()) fail("cannot read " + describe(text, ch));
        last_kanji = reading;
        geminate_before(kana, reading);
        if (++kanji == 3) first_two = kana;
        kana += reading;
    }
    if (kana.empty()) fail("cannot read " + describe(text, chars[w.first]));
    // As an on-reading is said: えい and うう long (テイ テー, シュウ シュー),
    // as おう is.
    lengthen_vowels(kana, 'u', buffer);
    add_reading(w.morae, buffer);
    // Four kanji are two compounds of two, the nucleus on the second's
    // first mora (ニゲキケ'ッサツ); two are most often without one.
    if (kanji == 4 && w.last - w.first == 4) {
        std::vector<mora> half;
        add_reading(half, first_two);
        w.accent = static_cast<int>(half.size()) + 1;
    }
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

std::vector<std::string_view> parts_of(std::string_view column) {
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        const std::size_t colon = column.find(':', start);
        out.push_back(column.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) return out;
        start = colon + 1;
    }
}

// A word the dictionary keeps as several (ありがとう:ございます, 昔:々), its
// columns joined by colons, as the words it is made of: each with its own
// pronunciation and nucleus, the later ones keeping the first's accent.
bool has_parts(const word& w) {
    return w.kind == word::spoken && w.pronunciation.find(':') != std::string_view::npos;
}

void split_parts(word_list& words) {
    // Most pieces have none: the list is then left as it is, not moved.
    if (std::none_of(words.begin(), words.end(), has_parts)) return;
    word_list out;
    out.reserve(words.size() + 8);
    for (word& w : words) {
        if (!has_parts(w)) {
            out.push_back(std::move(w));
            continue;
        }
        const std::vector<std::string_view> sounds = parts_of(w.pronunciation);
        // A word and its repeat mark (昔々 ムカシムカシ) are said as one word.
        if (w.base.size() > 3 && w.base.substr(w.base.size() - 4) == ":々") {
            std::string whole;
            for (std::string_view sound : sounds) whole.append(sound.data(), sound.size());
            w.pronunciation = out.keep(std::move(whole));
            w.accent = 0;
            out.push_back(std::move(w));
            continue;
        }
        const std::vector<std::string_view> bases = parts_of(w.base);
        const std::vector<std::string_view> accents = parts_of(w.accents);
        std::size_t first = w.first;
        for (std::size_t k = 0; k < sounds.size(); ++k) {
            word part = w;
            part.pronunciation = sounds[k];
            part.accent = k < accents.size() ? leading_number(accents[k]) : 0;
            if (k > 0) part.rule = {};
            part.surface = k < bases.size() ? std::string(bases[k]) : std::string();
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


// Letters and digits written together (A4, 5G) are one word, its nucleus
// the last part's (エーヨ'ン, ゴジ'ー): `w` joined into `before`, if so.
bool join_mixed_token(word& before, word& w) {
    const bool mixed = w.first == before.last && ((w.pos1 == "数" && is_latin_word(before.surface)) ||
                                                  (before.pos1 == "数" && is_latin_word(w.surface)));
    if (!mixed) return false;
    before.accent = w.accent != 0 ? static_cast<int>(before.morae.size()) + w.accent : before.accent;
    before.morae.insert(before.morae.end(), w.morae.begin(), w.morae.end());
    before.surface += w.surface;
    before.last = w.last;
    before.pos = "名詞";
    before.pos1 = "一般";
    before.rule = {};
    w.surface.clear();
    w.morae.clear();
    return true;
}

bool is_long_marks(const std::string& s) {
    for (std::size_t at = 0; at < s.size();)
        if (next_code_point(s, at) != 0x30FC) return false;
    return !s.empty();
}

// What a word's reading becomes beside the next: 何 is なん before です, で,
// だ, と and の; the auxiliary う after an o is the long vowel it is said
// as (でしょう, ましょう, 行こう); a counter after 何 changes as after さん
// (なんぼん); letters and digits together are one word, as is a word and a
// long mark after it.
void read_in_context(word_list& words) {
    word* before = nullptr;
    for (word& w : words) {
        if (w.kind != word::spoken || w.morae.empty()) {
            if (w.kind != word::spoken) before = nullptr;
            continue;
        }
        if (before != nullptr && join_mixed_token(*before, w)) continue;
        // A long mark the dictionary cut off draws out the word before it
        // (すごいー), rather than being a phrase of its own.
        if (before != nullptr && w.first == before->last && is_long_marks(w.surface)) {
            before->morae.insert(before->morae.end(), w.morae.begin(), w.morae.end());
            before->last = w.last;
            w.surface.clear();
            w.morae.clear();
            continue;
        }
        if (before != nullptr && surface_is(*before, "何") && before->morae.size() == 2 &&
            before->morae[1].consonant == "n" && before->morae[1].vowel == 'i') {
            const mora& next = w.morae.front();
            if (next.consonant == "d" || next.consonant == "t" || surface_is(w, "の")) {
                before->morae.pop_back();
                before->morae.back().kind = mora::syllable;
                mora n;
                n.kind = mora::nasal;
                before->morae.push_back(n);
            }
        }
        if (before != nullptr && surface_is(*before, "何") && w.first == before->last && w.pos2 == "助数詞" &&
            before->morae.back().kind == mora::nasal)
            read_counter_after_nan(w);
        if (before != nullptr && w.pos == "助動詞" && surface_is(w, "う") && w.morae.size() == 1) {
            const mora& end = before->morae.back();
            if (end.kind == mora::syllable && end.vowel == 'o') {
                w.morae.front() = mora();
                w.morae.front().kind = mora::long_vowel;
            }
        }
        before = &w;
    }
}

bool is_kanji_text(const std::string& s) {
    if (s.empty()) return false;
    for (std::size_t at = 0; at < s.size();) {
        const long c = next_code_point(s, at);
        if (class_of(c) != char_class::kanji) return false;
    }
    return true;
}

// A run of kanji the dictionary does not know is cut by it into pieces
// that are not words there (弐|撃決|殺 with 殺 a verb's stem, 憎|嫉): the
// unknown word takes in the kanji beside it that are a single kanji, or a
// verb's or an adjective's stem with no kana after it, and is read whole.
void join_unknown_kanji(word_list& words) {
    const auto unknown = [](const word& w) {
        return w.kind == word::spoken && !w.pos.empty() && w.pronunciation.empty() && is_kanji_text(w.surface);
    };
    const auto takes = [&](const word_list& list, std::size_t j) {
        const word& w = list[j];
        if (w.kind != word::spoken || !is_kanji_text(w.surface)) return false;
        const bool next_is_kana = j + 1 < list.size() && list[j + 1].kind == word::spoken &&
                                  list[j + 1].first == w.last && !is_kanji_text(list[j + 1].surface);
        const bool stem = (w.pos == "動詞" || w.pos == "形容詞") && !next_is_kana;
        return unknown(w) || stem || w.last - w.first == 1;
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!unknown(words[i])) continue;
        std::size_t from = i, to = i;
        while (from > 0 && words[from - 1].last == words[from].first && takes(words, from - 1)) --from;
        while (to + 1 < words.size() && words[to + 1].first == words[to].last && takes(words, to + 1)) ++to;
        word& w = words[from];
        for (std::size_t j = from + 1; j <= to; ++j) w.surface += words[j].surface;
        w.last = words[to].last;
        w.pos = "名詞";
        // A noun before する is one that する makes a verb of (偵伺した).
        const bool before_suru = to + 1 < words.size() && words[to + 1].base == "する";
        w.pos1 = before_suru ? "サ変接続" : "一般";
        w.pronunciation = {};
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(from + 1), words.begin() + static_cast<std::ptrdiff_t>(to + 1));
        i = from;
    }
}

bool is_kanji_numeral_text(const std::string& s) {
    if (s.empty()) return false;
    for (std::size_t at = 0; at < s.size();) {
        const long c = next_code_point(s, at);
        if (is_digit(c) || class_of(c) != char_class::kanji) return false;
    }
    return true;
}

// The dictionary cuts a kanji numeral from the kanji after it where the two
// are a word of its own in another text (七|夕 in 今日は七夕です): the two
// are asked about alone, and become the one word the dictionary makes of
// them. A counter after the numeral is left to the number stage (三本).
void join_numeral_words(word_list& words, analyser& dictionary) {
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        const word& numeral = words[i];
        const word& next = words[i + 1];
        if (numeral.kind != word::spoken || next.kind != word::spoken || numeral.pos1 != "数" ||
            next.first != numeral.last || next.pos.empty() || next.pos1 == "接尾" || next.pos1 == "数" ||
            is_counter(next) || !is_kanji_numeral_text(numeral.surface) || !is_kanji_text(next.surface))
            continue;
        std::string lines, why;
        if (!dictionary.parse(numeral.surface + next.surface, lines, why)) continue;
        const std::string& kept = words.keep(std::move(lines));
        word whole;
        const std::size_t line_end = kept.find('\n');
        if (line_end == std::string::npos || !word_of_line(kept.data(), line_end, whole) ||
            whole.pronunciation.empty() || kept.compare(line_end + 1, 3, "EOS") != 0)
            continue;
        whole.first = numeral.first;
        whole.last = next.last;
        words[i] = std::move(whole);
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(i + 1));
    }
}

// Words the dictionary's costs cut or read otherwise than any reader does,
// whatever the text around them: 毎日 taken for the newspaper, which makes
// 雨 after it a suffix read ウ (毎日雨が); 降り taken for 降りる (おり) after
// 雨 or 雪 and a particle (雨が降ります); 開く read ひらく after が; 年 read
// とし before に and a number (年に1回).
void mend_misparses(word_list& words) {
    const word* before = nullptr;  // the spoken word before, and the one before it
    const word* two_before = nullptr;
    for (std::size_t i = 0; i < words.size(); ++i) {
        word& w = words[i];
        const word* after = i + 1 < words.size() && words[i + 1].kind == word::spoken ? &words[i + 1] : nullptr;
        if (w.kind != word::spoken) {
            before = two_before = nullptr;
            continue;
        }
        // The columns first: compared by size first, they pass over most words
        // at less cost than a string's comparison with a literal.
        if (w.pos1 == "固有名詞" && surface_is(w, "毎日")) {
            w.pos1 = "副詞可能";
            w.pos2 = "*";
            w.accent = 1;
        } else if (w.pos1 == "接尾" && w.pronunciation == "ウ" && surface_is(w, "雨")) {
            w.pos1 = "一般";
            w.pos2 = "*";
            w.reading = w.pronunciation = "アメ";
            w.accent = 1;
            w.rule = "C3";
        } else if (w.base == "降りる" && surface_is(w, "降り") && before != nullptr && before->pos == "助詞" &&
                   two_before != nullptr && (surface_is(*two_before, "雨") || surface_is(*two_before, "雪"))) {
            w.base = "降る";
            w.conjugation_type = "五段・ラ行";
            w.reading = w.pronunciation = "フリ";
            w.accent = 1;
        } else if (surface_is(w, "年") && w.pronunciation == "トシ" && after != nullptr && surface_is(*after, "に") &&
                   i + 2 < words.size() && is_number_word(words[i + 2])) {
            // How often in a year (年に1回) is ねんに.
            w.reading = w.pronunciation = "ネン";
            w.accent = 1;
        } else if (w.base == "開く" && w.pronunciation.rfind("ヒラ", 0) == 0 && before != nullptr &&
                   surface_is(*before, "が") && before->pos == "助詞" &&
                   !(after != nullptr && (after->base == "れる" || after->base == "せる"))) {
            // What opens of itself (窓が開いていた) あく; what one opens, ひらく,
            // also where it is opened (会議が開かれる).
            w.reading = w.pronunciation = words.keep("ア" + std::string(w.pronunciation.substr(6)));
            w.accent = 0;
        }
        two_before = before;
        before = &w;
    }
}

}  // namespace

void read_words(const std::string& text, const std::vector<character>& chars, word_list& words,
                analyser* dictionary) {
    split_parts(words);
    join_unknown_kanji(words);
    if (dictionary != nullptr) join_numeral_words(words, *dictionary);
    mend_misparses(words);
    std::size_t date_end = 0;  // one past the last part of a date just read
    for (std::size_t i = 0; i < words.size(); ++i) {
        word& w = words[i];
        if (w.kind != word::spoken) continue;  // a mark between words: nothing to read
        if (w.pos.empty()) {
            kana_run run;
            read_kana_word(text, chars, w, run);
            if (dictionary != nullptr) respell_marked(w, run, *dictionary);
        } else if (is_number_word(w)) {
            const std::size_t start = i;
            i = read_number_words(words, i);
            // Each part of a date is a phrase of its own: 2027年/1月/2日.
            const std::string& unit = words[i].surface.empty() ? words[start].surface : words[i].surface;
            if (ends_with(unit, "年") || ends_with(unit, "月") || ends_with(unit, "日")) {
                if (date_end == start && start > 0) {
                    word gap;
                    gap.kind = word::gap;
                    gap.first = gap.last = words[start].first;
                    words.insert(words.begin() + static_cast<std::ptrdiff_t>(start), gap);
                    ++i;
                }
                date_end = i + 1;
            }
        } else {
            read_dictionary_word(text, chars, w);
        }
    }
    read_in_context(words);
    // The pieces of a number, and of a word of letters and digits, joined into its first.
    words.erase(std::remove_if(words.begin(), words.end(),
                               [](const word& w) { return w.kind == word::spoken && w.surface.empty() && w.morae.empty(); }),
                words.end());
}

}  // namespace frontend
}  // namespace murlane
