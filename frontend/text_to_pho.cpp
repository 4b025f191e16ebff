#include "frontend/text_to_pho.h"

#include <cstring>
#include <new>

#include "frontend/accent.h"
#include "frontend/analyse.h"
#include "frontend/devoicing.h"
#include "frontend/dictionary.h"
#include "frontend/marked_kana.h"
#include "frontend/normalise.h"
#include "frontend/phrases.h"
#include "frontend/readings.h"
#include "frontend/utf8.h"
#include "platform/interrupt.h"

namespace murlane {
namespace frontend {

phone_set phone_set_for(const char* voice_path) {
    if (voice_path == nullptr) return phone_set::jp1;
    const char* name = voice_path;
    for (const char* p = voice_path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return std::strstr(name, "jp2") != nullptr ? phone_set::jp2 : phone_set::jp1;
}

namespace {

// Text is read a piece at a time, each piece through every stage, so that
// the memory a call needs is bounded by a piece's, not the text's, and a
// long text can be interrupted between two pieces. A piece ends after a
// sentence once it has `shortest_piece` characters; a sentence longer than
// `longest_piece` is cut where a kana meets a kanji (a word's start),
// else between any two characters a cut cannot change.
constexpr std::size_t shortest_piece = 256;
constexpr std::size_t longest_piece = 2048;

bool ends_sentence(long c) {
    const char_class what = class_of(c);
    return (what == char_class::full_stop && c != '.' && c != 0xFF0E) || what == char_class::question ||
           what == char_class::exclamation || what == char_class::newline;
}

// Whether a cut between `a` and `b` leaves both read as they were.
bool can_cut(long a, long b) {
    const auto loose = [](long c) {
        const char_class what = class_of(c);
        return what == char_class::kana || what == char_class::kanji || what == char_class::gap ||
               what == char_class::comma || what == char_class::other;
    };
    return loose(a) && loose(b) && b != 0xFF9E && b != 0xFF9F;
}

// Where the piece of `text` that starts at byte `from` ends; at the
// text's end for text that is not UTF-8, which normalise then names.
std::size_t piece_end(const std::string& text, std::size_t from) {
    std::size_t at = from, count = 0, word_start = 0, any = 0;
    long before = -1;
    while (at < text.size()) {
        const std::size_t start = at;
        const long c = next_code_point(text, at);
        if (c < 0) return text.size();
        if (before >= 0 && can_cut(before, c)) {
            any = start;
            if (class_of(before) == char_class::kana && class_of(c) == char_class::kanji) word_start = start;
        }
        before = c;
        ++count;
        if (count >= shortest_piece && ends_sentence(c)) return at;
        if (count >= longest_piece && (word_start > from || any > from)) return word_start > from ? word_start : any;
    }
    return at;
}

std::size_t characters_in(const std::string& text, std::size_t from, std::size_t to) {
    std::size_t n = 0;
    for (std::size_t i = from; i < to; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
    return n;
}

// Calls `use` with the sentences of each piece of `text` in turn.
template <typename Use>
void read_pieces(const std::string& text, analyser* cutter, Use use) {
    if (text.empty()) throw reading_error{"the text is empty"};
    // What the whole text holds decides how each piece is read.
    std::size_t kanji = 0, mark = 0;  // 1-based places; 0 for none
    bool utf8 = true;
    std::size_t place = 0;
    for (std::size_t at = 0; at < text.size() && utf8;) {
        const long c = next_code_point(text, at);
        utf8 = c >= 0;
        ++place;
        const char_class what = class_of(c);
        if (what == char_class::kanji && kanji == 0) kanji = place;
        if ((what == char_class::accent_mark || what == char_class::phrase_mark) && mark == 0) mark = place;
    }
    if (!utf8) normalise(text);  // names the byte
    if (kanji != 0 && mark != 0) {
        const std::vector<character> chars = normalise(text);
        throw reading_error{"accent and phrase marks (' and /) are for text in kana alone, and this has kanji: " +
                            describe(text, chars[kanji - 1])};
    }
    std::string why;
    if (mark != 0) cutter = nullptr;
    else if (cutter == nullptr && dictionary_available(why)) cutter = &dictionary();
    if (kanji != 0 && cutter == nullptr) {
        const std::vector<character> chars = normalise(text);
        throw reading_error{"reading " + describe(text, chars[kanji - 1]) + " needs the dictionary (" + why +
                            "): install the Debian packages " + dictionary_packages};
    }

    for (std::size_t from = 0, place = 1; from < text.size();) {
        if (platform::interrupted()) throw reading_error{interrupted_message};
        const std::size_t to = piece_end(text, from);
        const std::vector<character> chars = normalise(text, from, to, place);
        place += characters_in(text, from, to);
        from = to;
        word_list words = analyse(text, chars, cutter);
        read_words(text, chars, words);
        set_accent_phrases(words);
        set_accent_types(words);
        devoice(words);
        use(sentences_of(words));
    }
}

}  // namespace

const char* const interrupted_message = "interrupted";

std::vector<sentence> read_text(const std::string& text, analyser* cutter) {
    std::vector<sentence> out;
    read_pieces(text, cutter, [&out](std::vector<sentence> sentences) {
        for (sentence& s : sentences) out.push_back(std::move(s));
    });
    if (out.empty()) throw reading_error{"the text has no speech in it"};
    return out;
}

bool text_to_pho(const std::string& text, phone_set set, double rate, std::string& pho, std::string& error) noexcept {
    // Also false for NaN.
    if (!(rate >= slowest_rate && rate <= fastest_rate)) {
        error = "the rate must be between 0.25 and 4";
        return false;
    }
    try {
        pho.clear();
        read_pieces(text, nullptr, [&](std::vector<sentence> sentences) {
            if (sentences.empty()) return;
            if (!pho.empty()) pho += ";kuten\n";
            pho += speak(std::move(sentences), set, rate);
        });
        // ー or っ alone leave nothing but silence.
        bool speech = false;
        std::size_t line = 0;
        while (line < pho.size() && !speech) {
            speech = pho[line] != '_' && pho[line] != ';';
            line = pho.find('\n', line) + 1;
            if (line == 0) break;
        }
        if (speech) return true;
        error = "the text has no speech in it";
    } catch (const reading_error& e) {
        error = e.message;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    return false;
}

bool text_to_reading(const std::string& text, std::string& reading, std::string& error) noexcept {
    try {
        reading.clear();
        read_pieces(text, nullptr, [&](const std::vector<sentence>& sentences) { marked_kana(sentences, reading); });
        if (reading.empty()) {
            error = "the text has no speech in it";
            return false;
        }
        // Kana without a mark would be read with the dictionary, which may
        // read them otherwise.
        if (reading.find_first_of("'/") == std::string::npos) reading += '/';
        return true;
    } catch (const reading_error& e) {
        error = e.message;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    return false;
}

}  // namespace frontend
}  // namespace murlane
