// The third stage: each spoken word's morae. A word the dictionary cut is
// read by its pronunciation, or by its kana, and digits the dictionary cut
// apart (3.5, 3千) are joined and read as one number; a word read without
// the dictionary is kana, digits, ー and 〜, with ' after the mora that is
// its accent nucleus.
#pragma once

#include <string>
#include <vector>

#include "frontend/dictionary.h"
#include "frontend/normalise.h"
#include "frontend/word.h"

namespace murlane {
namespace frontend {

// Gives each spoken word of `words` its morae (and a marked word its
// accent). Throws reading_error for a word it cannot read, naming the
// character from `text`.
// `dictionary`, where there is one, reads kana the analyser did not cut
// (marked kana) for their particles and long vowels, and takes a second
// look at a kanji numeral it cut from the word it is part of (七|夕).
void read_words(const std::string& text, const std::vector<character>& chars, word_list& words,
                analyser* dictionary = nullptr);

// The morae of a reading in kana (a number's, a word's surface), う after
// an o made the long vowel it is said as.
void add_reading(std::vector<mora>& morae, const std::string& kana);

}  // namespace frontend
}  // namespace murlane
