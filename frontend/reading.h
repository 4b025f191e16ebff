// Japanese text into sentences of accent phrases: kana by the kana table,
// digits as numbers, kanji and words by the dictionary, punctuation as
// pauses and sentence ends.
#pragma once

#include <string>
#include <vector>

#include "frontend/mora.h"

namespace murlane {
namespace frontend {

// The sentences of `text` (UTF-8). Kana-only text may mark a phrase's
// nucleus with ' after its mora and phrase boundaries with /; it is read
// with the dictionary when there is one and it has no marks. Throws
// reading_error: for text that is not UTF-8, empty or without speech, for a
// character it cannot read (named, with its position), and for kanji when
// the dictionary cannot be opened (naming the packages to install).
std::vector<sentence> read_text(const std::string& text);

}  // namespace frontend
}  // namespace murlane
