// Sentences written back in the notation text_to_pho reads: katakana, '
// after a phrase's nucleus, / between phrases, 、 at a pause, 。 or ？ at a
// sentence's end; so that what was read can be seen, mended and given back.
#pragma once

#include <string>
#include <vector>

#include "frontend/mora.h"

namespace murlane {
namespace frontend {

// Appends `sentences` to `out`, a / first when `out` ends inside a
// sentence.
void marked_kana(const std::vector<sentence>& sentences, std::string& out);

}  // namespace frontend
}  // namespace murlane
