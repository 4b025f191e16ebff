// Kana to morae: hiragana and katakana, small kana, ー, っ and ん.
#pragma once

#include <vector>

#include "frontend/mora.h"

namespace murlane {
namespace frontend {

// Whether `c` is kana this table reads (the prolonged sound mark too).
bool is_kana(long c);

// Appends the morae of one kana to `morae`; a small kana changes the mora
// before it (き and ゃ make kya). False, with nothing changed, when `c` is
// no kana.
bool add_kana(std::vector<mora>& morae, long c);

}  // namespace frontend
}  // namespace murlane
