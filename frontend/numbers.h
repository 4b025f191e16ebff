// Numbers written in digits, read out in hiragana: 2026 is にせんにじゅうろく.
#pragma once

#include <string>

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

}  // namespace frontend
}  // namespace murlane
