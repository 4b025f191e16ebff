/*
 * Turns UTF-8 text into sentences of accent phrases. The text is decoded into sorted characters
 * and cut into runs at the separators; a run is read through the dictionary or by the kana table,
 * and both readers hand words to one builder, which joins them into phrases. Separators act on the
 * builder directly, so runs and separators must reach it in text order. Characters keep their
 * bytes and place in the text as written, so that an error can still name one after folding has
 * changed its code. Text that cannot be read throws reading_error.
 */
#include "frontend/reading.h"

#include <cstdio>
#include <cstdlib>

#include "frontend/accent.h"
#include "frontend/dictionary.h"
#include "frontend/kana.h"
#include "frontend/numbers.h"
#include "frontend/utf8.h"

namespace murlane {
namespace frontend {

namespace {

// Decides how a character is treated. decode settles each point as a digit or a full stop, so the
// readers never meet that sort, and read_text keeps separators away from them.
enum class sort { kana, digit, point, kanji, comma, full_stop, question, exclamation, gap, newline, accent_mark,
                  phrase_mark, long_mark, other };

struct character {
    // The code after folding, so it can differ from the bytes at `byte`: ｶ and ﾞ become one
    // character with the code of ガ.
    long c;
    std::size_t byte;   // where it starts in the text
    std::size_t size;   // its bytes
    // Counted before folding, so a voiced mark that was joined still counts and later places match
    // the text as written.
    std::size_t place;  // 1-based, in characters
    sort what;
};

bool in(long c, long first, long last) { return c >= first && c <= last; }

// The first match wins. A code that no test knows becomes `other`, which is not a separator: it
// stays in its run, and the reader of that run has to accept or refuse it.
sort sort_of(long c) {
    if (is_digit(c)) return sort::digit;
    if (c == 0x301C || c == 0xFF5E) return sort::long_mark;  // 〜 ～, said as ー
    if (is_kana(c)) return sort::kana;
    if (in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) || in(c, 0xF900, 0xFAFF) || in(c, 0x20000, 0x3134F) ||
        in(c, 0x3005, 0x3007))
        return sort::kanji;
    switch (c) {
    case '.': case 0xFF0E: return sort::point;  // a full stop unless between digits
    // Ellipses, colons and semicolons pause as a comma does, without ending the sentence.
    case 0x3001: case ',': case 0xFF0C: case 0xFF64: case 0x2026: case 0x2025: case ';': case 0xFF1B:
    case ':': case 0xFF1A:
        return sort::comma;
    case 0x3002: case 0xFF61: return sort::full_stop;
    case '?': case 0xFF1F: return sort::question;
    case '!': case 0xFF01: return sort::exclamation;
    // Blanks, brackets, quotation marks and a byte order mark are not spoken, but they do start a
    // new phrase.
    case ' ': case '\t': case 0x3000: case 0x30FB: case 0x300C: case 0x300D: case 0x300E: case 0x300F:
    case '(': case ')': case 0xFF08: case 0xFF09: case '[': case ']': case 0xFF3B: case 0xFF3D:
    case 0x3010: case 0x3011: case 0x3008: case 0x3009: case 0x300A: case 0x300B: case '"': case 0x201C:
    case 0x201D: case 0x2018: case 0x2019: case 0xFEFF: case 0xFF62: case 0xFF63: case 0xFF65:
        return sort::gap;
    case '\n': case '\r': return sort::newline;
    case '\'': case 0xFF07: return sort::accent_mark;
    case '/': case 0xFF0F: return sort::phrase_mark;
    default: return sort::other;
    }
}

[[noreturn]] void fail(const std::string& message) { throw reading_error{message}; }

std::string describe(const std::string& text, const character& ch) {
    // Large enough for the longest case: 18 fixed characters, 6 hex digits, 20 decimal digits and
    // the terminator make 45.
    char code[48];
    std::snprintf(code, sizeof code, "(U+%04lX) at character %lu", static_cast<unsigned long>(ch.c),
                  static_cast<unsigned long>(ch.place));
    // Control characters would disturb the message, so they are shown as a question mark.
    std::string shown = ch.c < 0x20 || ch.c == 0x7F ? std::string("?") : text.substr(ch.byte, ch.size);
    return "'" + shown + "' " + code;
}

// Half-width katakana, ｦ to ﾝ, as the full-width ones.
constexpr long half_width_katakana[] = {
    0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3,  // ｦｧｨｩｪｫｬｭｮｯ
    0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1,  // ｰｱｲｳｴｵｶｷｸｹ
    0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6,  // ｺｻｼｽｾｿﾀﾁﾂﾃ
    0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8,  // ﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍ
    0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,  // ﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗ
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3,                                  // ﾘﾙﾚﾛﾜﾝ
};
constexpr long first_half_width = 0xFF66;
// The code right after the table's last one, 0xFF9D, so the range test on the table leaves both
// marks out.
constexpr long voiced_mark = 0xFF9E;
constexpr long semi_voiced_mark = 0xFF9F;

// The kana a half-width voiced or semi-voiced mark makes of `c`, or 0.
long marked(long c, long mark) {
    // From カ to チ plain and voiced kana alternate, so the plain ones lie at even distances from カ.
    // ッ (0x30C3) breaks the pattern, which starts again at ツ. キ (0x30AD) is 2 from カ, and its
    // voiced form is 0x30AE, ギ.
    const bool ka_to_to = c >= 0x30AB && c <= 0x30C8 && (c < 0x30C3 ? (c - 0x30AB) % 2 == 0 : c != 0x30C3 && (c - 0x30C4) % 2 == 0);
    // ハ to ホ come in threes: plain, voiced, semi-voiced. ヒ (0x30D2) is 3 from ハ, so one mark gives
    // 0x30D3, ビ, and the other 0x30D4, ピ.
    const bool ha_to_ho = c >= 0x30CF && c <= 0x30DB && (c - 0x30CF) % 3 == 0;
    if (mark == voiced_mark) {
        if (ka_to_to || ha_to_ho) return c + 1;
        if (c == 0x30A6) return 0x30F4;  // ヴ
        if (c == 0x30EF) return 0x30F7;  // ヷ
        return 0;
    }
    return ha_to_ho ? c + 2 : 0;
}

// Half-width katakana made full-width, a following voiced mark joined to
// its kana; each keeps the bytes and the place of what it was written as.
void fold_half_width(std::vector<character>& chars) {
    std::vector<character> out;
    for (const character& ch : chars) {
        character folded = ch;
        if (ch.c >= first_half_width && ch.c < first_half_width + static_cast<long>(sizeof half_width_katakana /
                                                                                    sizeof half_width_katakana[0])) {
            folded.c = half_width_katakana[ch.c - first_half_width];
        } else if ((ch.c == voiced_mark || ch.c == semi_voiced_mark) && !out.empty() &&
                   out.back().byte + out.back().size == ch.byte) {
            // A mark that cannot join, such as the second of two after ｶ, falls through and is
            // kept as a character of its own.
            if (const long joined = marked(out.back().c, ch.c)) {
                out.back().c = joined;
                // With the mark's bytes added, an error shows the pair whole, and the next
                // character still starts where this one ends.
                out.back().size += ch.size;
                continue;
            }
        }
        // decode sorted the character by its half-width code, so it is sorted again by the new
        // one.
        folded.what = sort_of(folded.c);
        out.push_back(folded);
    }
    chars = std::move(out);
}

std::vector<character> decode(const std::string& text) {
    std::vector<character> out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const long c = next_code_point(text, at);
        if (c < 0) {
            char message[64];
            std::snprintf(message, sizeof message, "the text is not UTF-8 (byte %lu)",
                          static_cast<unsigned long>(start + 1));
            fail(message);
        }
        out.push_back({c, start, at - start, out.size() + 1, sort_of(c)});
    }
    fold_half_width(out);
    // A point between two digits is a decimal point.
    for (std::size_t i = 0; i < out.size(); ++i) {
        // In 3.5 the point becomes a digit and the number stays in one run; in 3. it ends the
        // sentence. No point is left after this loop, so later code needs no case for it.
        if (out[i].what != sort::point) continue;
        const bool decimal = i > 0 && i + 1 < out.size() && out[i - 1].what == sort::digit &&
                             out[i + 1].what == sort::digit;
        out[i].what = decimal ? sort::digit : sort::full_stop;
    }
    return out;
}

// う after an o is the long vowel, as ー is (とうきょう, ちょう).
bool lengthens(const std::vector<mora>& morae, long c) {
    // The mora before must be a plain syllable: in とうう the first う becomes the long vowel and the
    // second is a mora of its own.
    return (c == 0x3046 || c == 0x30A6) && !morae.empty() && morae.back().kind == mora::syllable &&
           morae.back().vowel == 'o';
}

void add_long_vowel(std::vector<mora>& morae) {
    mora m;
    m.kind = mora::long_vowel;
    morae.push_back(m);
}

// A reading in hiragana, of a number.
void add_reading(std::vector<mora>& morae, const std::string& kana) {
    for (std::size_t at = 0; at < kana.size();) {
        const long c = next_code_point(kana, at);
        if (lengthens(morae, c)) add_long_vowel(morae);
        else add_kana(morae, c);
    }
}

// Builds the sentences phrase by phrase.
class builder {
public:
    // Finished sentences. Only end_sentence moves one here, so the last sentence needs a closing
    // call too.
    std::vector<sentence> done;

    void new_phrase() { force_new_ = true; }

    void add(const word& w) {
        if (w.morae.empty()) return;
        // Words join only inside one sentence and with no forced break between them; joins then
        // decides from the two neighbouring words, not from the whole phrase.
        if (!force_new_ && have_last_ && !current_.phrases.empty() && joins(last_, w)) {
            accent_phrase& p = current_.phrases.back();
            // Must come before the morae are appended, since joined_accent is given the phrase's
            // length without the new word.
            p.accent = joined_accent(p.accent, static_cast<int>(p.morae.size()), last_, w);
            p.morae.insert(p.morae.end(), w.morae.begin(), w.morae.end());
            // Keeps the nucleus inside the phrase: an accent of 5 in a phrase of 4 morae becomes
            // 4. A new phrase is limited in the same way.
            if (p.accent > static_cast<int>(p.morae.size())) p.accent = static_cast<int>(p.morae.size());
        } else {
            accent_phrase p;
            p.morae = w.morae;
            p.accent = w.accent > static_cast<int>(w.morae.size()) ? static_cast<int>(w.morae.size()) : w.accent;
            current_.phrases.push_back(std::move(p));
        }
        last_ = w;
        have_last_ = true;
        force_new_ = false;
        // The particle か, or kana read without the dictionary ending in か.
        const mora& end = w.morae.back();
        // A mora with a glide does not count, and neither does a longer particle or another part
        // of speech with this ending.
        const bool ka = end.kind == mora::syllable && end.consonant == "k" && end.glide.empty() && end.vowel == 'a';
        ends_in_ka_ = ka && (w.pos.empty() || (w.pos == "助詞" && w.morae.size() == 1));
    }

    void pause() {
        if (!current_.phrases.empty()) current_.phrases.back().after = boundary::comma;
        force_new_ = true;
    }

    // `marked`: a full stop, question or exclamation mark ended it, so a
    // pause follows.
    void end_sentence(bool marked, bool question) {
        // Repeated full stops and blank lines find no phrases here, so they add no empty sentence.
        if (current_.phrases.empty()) return;
        // A final か makes a question even where the text has no question mark.
        current_.question = question || ends_in_ka_;
        // Replaces the boundary a comma may have left, so 、。 gives a sentence pause. An unmarked
        // end keeps the comma's.
        if (marked) current_.phrases.back().after = boundary::sentence;
        done.push_back(std::move(current_));
        // The old value has been moved from, so the next sentence starts from a fresh one.
        current_ = sentence();
        have_last_ = false;
        force_new_ = true;
        ends_in_ka_ = false;
    }

private:
    sentence current_;
    // Kept whole because joins and joined_accent look at it. It counts only while have_last_ is
    // true.
    word last_;
    bool have_last_ = false;
    bool force_new_ = true;
    bool ends_in_ka_ = false;
};

bool is_number_text(const std::string& s) {
    if (s.empty()) return false;
    for (std::size_t at = 0; at < s.size();) {
        const long c = next_code_point(s, at);
        if (!is_digit(c) && c != '.' && c != 0xFF0E) return false;
    }
    return true;
}

bool is_unit_text(const std::string& s) {
    // next_code_point moves `at` on, so the last test holds only when the text is a single
    // character.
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
    // Built aside so that a failure leaves `morae` untouched; the caller then fills the same word
    // from its surface instead.
    std::vector<mora> out;
    for (std::size_t at = 0; at < pronunciation.size();) {
        const long c = next_code_point(pronunciation, at);
        if (c == 0x2019) continue;
        if (c < 0 || !add_kana(out, c)) return false;
    }
    morae = std::move(out);
    return true;
}

// Kana, digits and marks, without the dictionary.
void read_kana_run(const std::string& text, const std::vector<character>& chars, std::size_t from,
                   std::size_t to, builder& out) {
    word w;
    // The builder drops a word without morae, so a leading or doubled / makes no phrase.
    const auto flush = [&] {
        out.add(w);
        out.new_phrase();
        w = word();
    };
    for (std::size_t i = from; i < to; ++i) {
        const character& ch = chars[i];
        switch (ch.what) {
        case sort::kana:
        case sort::long_mark:
            // lengthens needs a mora from earlier in this run, so chars[i - 1] exists. The test on
            // it keeps う after a number as a mora of its own, as in 5う.
            if (ch.what == sort::long_mark || (lengthens(w.morae, ch.c) && chars[i - 1].what == sort::kana))
                add_long_vowel(w.morae);
            else
                add_kana(w.morae, ch.c);
            break;
        case sort::digit: {
            // Decimal points were made digits in decode, so 3.5 reaches read_number in one piece.
            std::size_t end = i;
            while (end < to && chars[end].what == sort::digit) ++end;
            std::string digits;
            for (std::size_t k = i; k < end; ++k) append_utf8(digits, chars[k].c);
            add_reading(w.morae, read_number(digits));
            i = end - 1;
            break;
        }
        case sort::accent_mark:
            if (w.morae.empty()) fail("an accent mark must follow the mora it marks: " + describe(text, ch));
            // The nucleus is the number of morae so far: は'し gives 1, はし' gives 2. A later mark in
            // the same phrase replaces an earlier one.
            w.accent = static_cast<int>(w.morae.size());
            break;
        case sort::phrase_mark:
            flush();
            break;
        default:
            fail("cannot read " + describe(text, ch));
        }
    }
    flush();
}

// Everything but punctuation and blanks, through the dictionary.
void read_dictionary_run(const std::string& text, const std::vector<character>& chars, std::size_t from,
                         std::size_t to, builder& out) {
    // The run as the characters read, with where each starts in it.
    std::string run;
    // Folding changes lengths: ｶﾞ takes 6 bytes in the text but 3 in the run, so an offset in the
    // run must be mapped back to a character before an error can show it.
    std::vector<std::size_t> starts;
    for (std::size_t i = from; i < to; ++i) {
        starts.push_back(run.size());
        append_utf8(run, chars[i].c);
    }
    std::vector<token> tokens;
    std::string why;
    if (!analyse(run, tokens, why)) fail(why);

    // The character at `offset` bytes into the run, which no word covers.
    const auto not_covered = [&](std::size_t offset) {
        // Names the first character that starts at or after the offset, or the last of the run
        // when there is none. Either way it throws, so callers need no return after it.
        for (std::size_t i = from; i < to; ++i)
            if (starts[i - from] >= offset) fail("cannot read " + describe(text, chars[i]));
        fail("cannot read " + describe(text, chars[to - 1]));
    };
    // The words must cover the run, one after the other: nothing is left out.
    std::size_t offset = 0;
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        // `offset` grows only by surfaces that matched, so it stays within the run and compare
        // cannot throw. An empty surface is refused because it covers nothing.
        if (tokens[t].surface.empty() || run.compare(offset, tokens[t].surface.size(), tokens[t].surface) != 0)
            not_covered(offset);
        const std::size_t here = offset;
        offset = here + tokens[t].surface.size();
        word w;
        const std::vector<std::string>& f = tokens[t].features;
        // An entry may have fewer features than these, so each is read only when present and the
        // word otherwise keeps its defaults.
        if (f.size() > 0) w.pos = f[0];
        if (f.size() > 1) w.pos1 = f[1];
        if (f.size() > 6) w.base = f[6];
        std::string surface = tokens[t].surface;
        // Numbers are tried before the pronunciation, so that the pieces are read as one value.
        // Once the number holds a point no unit is added: in 3.5千 the 千 is left as a word of its
        // own.
        if (is_number_text(surface)) {
            // The dictionary may cut 3.5 into three, and 3千 into two.
            while (t + 1 < tokens.size() &&
                   (is_number_text(tokens[t + 1].surface) ||
                    (is_unit_text(tokens[t + 1].surface) && surface.find('.') == std::string::npos &&
                     surface.find("\xEF\xBC\x8E") == std::string::npos))) {
                // A token that does not match the run is left for the check at the top of the
                // loop, which reports it.
                if (run.compare(offset, tokens[t + 1].surface.size(), tokens[t + 1].surface) != 0) break;
                surface += tokens[++t].surface;
                offset += tokens[t].surface.size();
            }
            add_reading(w.morae, read_number(surface));
            w.pos = "名詞";
            w.pos1 = "数";
        } else if (f.size() > 8 && morae_of_pronunciation(f[8], w.morae)) {
            // atoi gives 0 for a feature that does not begin with a number, such as *.
            if (f.size() > 9) w.accent = std::atoi(f[9].c_str());
            if (f.size() > 10) w.rule = f[10];
        } else if (is_kana_text(surface)) {
            add_reading(w.morae, surface);
        } else {
            // The first character of the word that is not kana.
            for (std::size_t i = from; i < to; ++i) {
                // Looks only at the characters of this word, which start from `here` up to but not
                // including `offset`.
                if (starts[i - from] < here || starts[i - from] >= offset) continue;
                if (chars[i].what != sort::kana) fail("cannot read " + describe(text, chars[i]));
            }
            not_covered(here);
        }
        out.add(w);
    }
    // Catches characters after the last word, and a run for which no words came back at all.
    if (offset < run.size()) not_covered(offset);
    out.new_phrase();
}

bool is_separator(sort s) {
    return s == sort::comma || s == sort::full_stop || s == sort::question || s == sort::exclamation ||
           s == sort::gap || s == sort::newline;
}

}  // namespace

std::vector<sentence> read_text(const std::string& text) {
    const std::vector<character> chars = decode(text);
    if (chars.empty()) fail("the text is empty");

    const character* kanji = nullptr;
    const character* mark = nullptr;
    for (const character& ch : chars) {
        if (ch.what == sort::kanji && kanji == nullptr) kanji = &ch;
        if ((ch.what == sort::accent_mark || ch.what == sort::phrase_mark) && mark == nullptr) mark = &ch;
    }
    if (kanji != nullptr && mark != nullptr)
        fail("accent and phrase marks (' and /) are for text in kana alone, and this has kanji: " +
             describe(text, *kanji));
    // One mark anywhere turns the dictionary off for the whole text, so marks only reach
    // read_kana_run, which handles them.
    const bool with_dictionary = mark == nullptr && dictionary_available();
    if (kanji != nullptr && !with_dictionary) {
        std::string why;
        std::vector<token> none;
        // Called only for the reason it puts in `why`; the result is not used.
        analyse("", none, why);
        fail("reading " + describe(text, *kanji) + " needs the dictionary (" + why +
             "): install the Debian packages " + dictionary_packages);
    }

    builder out;
    std::size_t i = 0;
    while (i < chars.size()) {
        if (!is_separator(chars[i].what)) {
            // The run goes up to the next separator or the end of the text, so neither reader sees
            // a separator.
            std::size_t end = i;
            while (end < chars.size() && !is_separator(chars[end].what)) ++end;
            if (with_dictionary) read_dictionary_run(text, chars, i, end, out);
            else read_kana_run(text, chars, i, end, out);
            i = end;
            continue;
        }
        switch (chars[i].what) {
        case sort::comma: out.pause(); break;
        case sort::full_stop: out.end_sentence(true, false); break;
        case sort::question: out.end_sentence(true, true); break;
        case sort::exclamation: out.end_sentence(true, false); break;
        case sort::newline: out.end_sentence(true, false); break;
        default: out.new_phrase(); break;
        }
        ++i;
    }
    // Text need not end with a mark: this closes an open sentence without a sentence pause, and
    // does nothing when none is open.
    out.end_sentence(false, false);
    if (out.done.empty()) fail("the text has no speech in it");
    // `done` is a member, not a local variable, so without the move it would be copied.
    return std::move(out.done);
}

}  // namespace frontend
}  // namespace murlane
