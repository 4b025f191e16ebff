// The devoicing stage: which i and u go voiceless, once the accent
// phrases and their nuclei are known.
#pragma once

#include "frontend/word.h"

namespace murlane {
namespace frontend {

// Marks the devoiced morae of `words`: i and u between voiceless
// consonants, and in a す before a pause or at a sentence's end; never two
// in a row, never a phrase's nucleus, never before ー.
void devoice(word_list& words);

}  // namespace frontend
}  // namespace murlane
