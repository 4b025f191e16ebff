// Kana to morae: hiragana and katakana, small kana, ー, っ and ん.
#pragma once

#include <string_view>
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

// The sound a reading in kana begins with, as far as っ before it and the
// voicing after ん go (k, s or sh, t, ch or ts, h or f, p).
enum class onset { k, s, t, h, p, other };
onset onset_of(std::string_view kana);

}  // namespace frontend
}  // namespace murlane
