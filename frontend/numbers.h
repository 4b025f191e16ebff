// Numbers written in digits, read out in hiragana: 2026 is にせんにじゅうろく.
#pragma once

#include <cstddef>
#include <string>

#include "frontend/word.h"

namespace murlane {
namespace frontend {

// Whether `c` is a digit, ASCII or full-width.
bool is_digit(long c);

// Whether `c` is one of the kanji 十 百 千 万 億 兆 京 that may follow digits
// (3千, 1兆).
bool is_number_unit(long c);

// The reading of `digits` (ASCII or full-width digits, with at most one
// decimal point, ASCII or full-width, between two of them, or else with
// the units above), as UTF-8 hiragana. Whole numbers below 10^20 are read as
// numbers; longer ones, and ones that begin with a 0, digit by digit, as
// are the digits after the point.
std::string read_number(const std::string& digits);

// Whether `w` is part of a number as the dictionary cuts one: digits, a
// point, a comma between digit groups, kanji numerals (〇 to 九 as digits)
// and the units 十 to 京.
bool is_number_word(const word& w);

// Whether `w` is a counter the number stage reads after a number (本, 人, 日).
bool is_counter(const word& w);

// The counter `counted` read after 何 (なん), with the sound changes
// between them: 何本 なんぼん, 何階 なんがい, 何分 なんぷん.
void read_counter_after_nan(word& counted);

// The number stage of the readings: the number that starts at words[i],
// in as many words as the dictionary cut it into, joined into words[i]
// and read; the counter after it read with the sound changes between them
// (1本 いっぽん, 3本 さんぼん, 30分 さんじゅっぷん), or the two read as one word
// where they are (1人 ひとり, 2日 ふつか, 4月 しがつ); the phrase's nucleus set
// by the counter's row (イ'ッポン, サンニ'ン, サンカイ). A fraction (3分の1)
// becomes one word. A long string of digits (a telephone number) is read
// digit by digit, without a nucleus. The words it joined
// into words[i] are left empty, for the caller to drop; returns the index
// of the last word it used.
std::size_t read_number_words(word_list& words, std::size_t i);

}  // namespace frontend
}  // namespace murlane
