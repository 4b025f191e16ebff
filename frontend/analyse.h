// The second stage: characters into the word list. Each run between
// punctuation is cut into words by the analyser (MeCab, or a test's
// stand-in); without one, a run is a word of kana, cut only at the phrase
// mark /. Punctuation becomes words of its own kind.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "frontend/dictionary.h"
#include "frontend/normalise.h"
#include "frontend/word.h"

namespace murlane {
namespace frontend {

// The words of `chars` (normalised from `text`), cut by `dictionary`, or
// without one when it is null. Throws reading_error when the analyser
// fails, and for a character no word covers (named, from `text`).
word_list analyse(const std::string& text, const std::vector<character>& chars, analyser* dictionary);

// One line of MeCab's output as a word: its surface and NAIST-JDIC's
// columns, the columns views into `line`. False for EOS and for a line
// without a tab.
bool word_of_line(const char* line, std::size_t size, word& w);

}  // namespace frontend
}  // namespace murlane
