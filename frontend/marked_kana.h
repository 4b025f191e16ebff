// Sentences written back in the notation text_to_pho reads: katakana, '
// after a phrase's nucleus, / between phrases, 、 at a pause, 。 or ？ at a
// sentence's end; so that what was read can be seen, mended and given back.
// A reading with no other mark ends in /, so that it is read as marked
// kana, not by the dictionary.
#pragma once

#include <string>
#include <vector>

#include "frontend/mora.h"

namespace murlane {
namespace frontend {

std::string marked_kana(const std::vector<sentence>& sentences);

}  // namespace frontend
}  // namespace murlane
