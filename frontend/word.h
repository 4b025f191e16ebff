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
#include <string>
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
    std::string pos, pos1, pos2, pos3;
    std::string conjugation_type, conjugation_form;
    std::string base, reading, pronunciation;
    int accent = 0;    // the word's own nucleus, 1-based; 0 for none
    std::string accents;  // the accent column as written: "2/5:4/5" for a word of parts
    std::string rule;  // the accent-joining rule, "C2" or "動詞%F2@1/形容詞%F4@-2"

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

using word_list = std::vector<word>;

}  // namespace frontend
}  // namespace murlane
