// The list of words every stage of the front-end reads and amends, in the
// text's order: cut by the analyser, given morae by the readings stage,
// grouped into accent phrases, then handed to prosody as sentences.
//
// The stages, each a unit of its own:
//   normalise (normalise.h)      text -> characters in the forms the dictionary knows
//   analyse (analyse.h)          characters -> words, with the dictionary's columns
//   readings (readings.h)        each word's morae: kana, pronunciations, numbers
//   accent phrases (accent.h)    which word joins the phrase before it; pauses and sentence ends
//   accent types (accent.h)      each phrase's nucleus
//   devoicing (devoicing.h)      which i and u go voiceless
//   sentences_of (phrases.h)     the list as sentences of accent phrases
//   timing (timing.h)            each mora's phones and their durations
//   pitch (intonation.h)         each mora's pitch
//   pho (prosody.h)              the lines a voice reads
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/mora.h"

namespace murlane {
namespace frontend {

struct word {
    // A word is spoken; the rest stand for the marks between words.
    enum kind_t {
        spoken,
        gap,           // a blank, a bracket, a quote, the phrase mark /: a new phrase
        pause,         // 、 , ; : and the like
        sentence_end,  // 。 . ! and a line's end
        question,      // ?
    };
    kind_t kind = spoken;

    // What the analyser saw, and the characters [first, last) of the
    // normalised text it covers (for errors that name a character).
    std::string surface;
    std::size_t first = 0;
    std::size_t last = 0;

    // The dictionary's columns (dictionary.h names them); empty where a
    // word has none (kana read without the dictionary, an unknown word).
    // Views into the analyser's lines, which the word list keeps, or into
    // literals: a stage that changes a column gives it a literal or a part
    // of another column, never text of its own.
    std::string_view pos, pos1, pos2, pos3;
    std::string_view conjugation_type, conjugation_form;
    std::string_view base, reading, pronunciation;
    int accent = 0;    // the word's own nucleus, 1-based; 0 for none
    std::string_view accents;  // the accent column as written: "2/5:4/5" for a word of parts
    std::string_view rule;  // the accent-joining rule, "C2" or "動詞%F2@1/形容詞%F4@-2"

    // Set by the readings stage; a word with none is not spoken.
    std::vector<mora> morae;
    bool marked = false;  // its accent was given by a ' in the text

    // Set by the accent phrase stage, on spoken words with morae.
    bool joins = false;                // continues the phrase of the word before
    boundary after = boundary::none;   // on a phrase's last word: the pause after it
    bool ends_sentence = false;        // the last word of its sentence
    bool question_end = false;         // ...and the sentence asks

    // Set by the accent type stage, on a phrase's first word: its nucleus,
    // 1-based over the phrase's morae; 0 for none.
    int phrase_accent = 0;
};

// The words, with the analyser's lines that their columns view. A copy
// shares the lines; a list assigned another keeps its own lines as well,
// so that words moved from one list into another keep their columns.
class word_list : public std::vector<word> {
public:
    using std::vector<word>::vector;
    word_list() = default;
    word_list(const word_list&) = default;
    word_list(word_list&&) = default;
    ~word_list() = default;
    word_list& operator=(const word_list& other) {
        std::vector<word>::operator=(other);
        kept_.insert(kept_.end(), other.kept_.begin(), other.kept_.end());
        return *this;
    }
    word_list& operator=(word_list&& other) {
        std::vector<word>::operator=(std::move(other));
        kept_.insert(kept_.end(), other.kept_.begin(), other.kept_.end());
        return *this;
    }

    // `lines`, kept as long as the list or a copy of it lives.
    const std::string& keep(std::string lines) {
        kept_.push_back(std::make_shared<const std::string>(std::move(lines)));
        return *kept_.back();
    }

private:
    std::vector<std::shared_ptr<const std::string>> kept_;
};

// Whether `w`'s text is `text`. A std::string compared with a literal
// calls compare() and memcmp for every word; views compare their sizes
// first, and most words differ in size.
inline bool surface_is(const word& w, std::string_view text) { return std::string_view(w.surface) == text; }

// The number a column starts with, as atoi reads it: "2/5:4/5" is 2, "-2"
// is -2, "*" is 0. Past five digits, which no column has, it stops growing.
inline int leading_number(std::string_view column) {
    std::size_t at = 0;
    const bool negative = at < column.size() && column[at] == '-';
    if (negative || (at < column.size() && column[at] == '+')) ++at;
    int value = 0;
    for (; at < column.size() && column[at] >= '0' && column[at] <= '9'; ++at)
        if (value < 100000) value = value * 10 + (column[at] - '0');
    return negative ? -value : value;
}

}  // namespace frontend
}  // namespace murlane
