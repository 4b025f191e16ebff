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

namespace murlane {
namespace frontend {

phone_set phone_set_for(const char* voice_path) {
    if (voice_path == nullptr) return phone_set::jp1;
    const char* name = voice_path;
    for (const char* p = voice_path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return std::strstr(name, "jp2") != nullptr ? phone_set::jp2 : phone_set::jp1;
}

std::vector<sentence> read_text(const std::string& text, analyser* cutter) {
    const std::vector<character> chars = normalise(text);
    if (chars.empty()) throw reading_error{"the text is empty"};

    const character* kanji = nullptr;
    const character* mark = nullptr;
    for (const character& ch : chars) {
        if (ch.what == char_class::kanji && kanji == nullptr) kanji = &ch;
        if ((ch.what == char_class::accent_mark || ch.what == char_class::phrase_mark) && mark == nullptr) mark = &ch;
    }
    if (kanji != nullptr && mark != nullptr)
        throw reading_error{"accent and phrase marks (' and /) are for text in kana alone, and this has kanji: " +
                            describe(text, *kanji)};
    std::string why;
    if (mark != nullptr) cutter = nullptr;
    else if (cutter == nullptr && dictionary_available(why)) cutter = &dictionary();
    if (kanji != nullptr && cutter == nullptr)
        throw reading_error{"reading " + describe(text, *kanji) + " needs the dictionary (" + why +
                            "): install the Debian packages " + dictionary_packages};

    word_list words = analyse(text, chars, cutter);
    read_words(text, chars, words);
    set_accent_phrases(words);
    set_accent_types(words);
    devoice(words);
    std::vector<sentence> sentences = sentences_of(words);
    if (sentences.empty()) throw reading_error{"the text has no speech in it"};
    return sentences;
}

bool text_to_pho(const std::string& text, phone_set set, double rate, std::string& pho, std::string& error) noexcept {
    // Also false for NaN.
    if (!(rate >= slowest_rate && rate <= fastest_rate)) {
        error = "the rate must be between 0.25 and 4";
        return false;
    }
    try {
        pho = speak(read_text(text), set, rate);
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
        reading = marked_kana(read_text(text));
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
