// Words into accent phrases: which words join the phrase before them, and
// where the joined phrase's accent nucleus falls, from the dictionary's
// accent types and accent-joining rules.
#pragma once

#include <string>
#include <vector>

#include "frontend/mora.h"

namespace murlane {
namespace frontend {

struct word {
    std::vector<mora> morae;
    int accent = 0;  // the nucleus, 1-based; 0 for none
    std::string pos, pos1, base;
    std::string rule;  // the joining rule column, "C2" or "動詞%F2@1/形容詞%F4@-2"
};

// Whether `w` joins the phrase that `before` ended: particles, auxiliaries,
// suffixes and dependent words, する after a verbal noun, the parts of a
// compound noun, the word after a prefix.
bool joins(const word& before, const word& w);

// The nucleus of a phrase of `morae` morae with nucleus `accent`, ended by
// `before`, once `w` has joined it. C1 to C5 (the word's own nucleus, its
// first mora, the phrase's last, none, the phrase's) join nouns; F1 to F5
// (keep; move by @N when the phrase has none; when it has one; always;
// none) join the rest, each picked by the part of speech of `before` where
// the rule names one.
int joined_accent(int accent, int morae, const word& before, const word& w);

}  // namespace frontend
}  // namespace murlane
