// The word list as what prosody reads: sentences of accent phrases, each
// phrase's morae and nucleus, and the pause after it.
#pragma once

#include <vector>

#include "frontend/mora.h"
#include "frontend/word.h"

namespace murlane {
namespace frontend {

// The sentences of `words` once the accent stages have marked them.
std::vector<sentence> sentences_of(const word_list& words);

}  // namespace frontend
}  // namespace murlane
