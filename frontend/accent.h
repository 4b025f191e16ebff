// The accent phrase and accent type stages: which words join the phrase
// before them, and where the joined phrase's accent nucleus falls, from
// the dictionary's accent types and accent-joining rules.
#pragma once

#include <string>
#include <vector>

#include "frontend/word.h"

namespace murlane {
namespace frontend {

// Whether `w` joins the phrase that `before` ended, by the rules of Tokyo
// accent phrases: particles and auxiliaries, suffixes and counters, a
// dependent verb after a continuative form or て (読んでください), する after
// a verbal noun, the parts of a compound and of a compound verb, the nouns
// that only follow a clause (の, はず), the そう and よう of hearsay and
// likeness, and a noun used as an adverb after a counter (4年前) join;
// adverbs, conjunctions and adnominals, what follows a particle or an
// auxiliary, a noun and the verb or adjective after it, a qualifier and its
// noun, a prefix and ございます after a greeting start phrases; an
// adjective's く before a verb but なる and する starts one too.
bool joins(const word& before, const word& w);

// The nucleus of a phrase of `morae` morae with nucleus `accent`, ended by
// `before`, once `w` has joined it. C1 to C5 (the word's own nucleus, its
// first mora, the phrase's last, none, the phrase's) join nouns; F1 to F5
// (keep; move by @N when the phrase has none; when it has one; always;
// none) join the rest, P1 to P14 the word after a prefix, each picked by the
// part of speech of `before` where the rule names one. A verb's past and
// て forms, (ら)れる, compound verbs and adjectives, ます, ません, でしょう,
// a dependent verb after て, an adjective's forms, the nouns that only
// follow a clause and a few suffixes follow rules of their own, where the
// dictionary's would put the nucleus elsewhere than Tokyo speech does.
int joined_accent(int accent, int morae, const word& before, const word& w);

// The accent phrase stage. Marks each spoken word that joins the phrase of
// the word before it, and turns the marks between words into where
// phrases end (a gap), pause (a comma) and sentences end; a sentence whose
// last word is the particle か, or kana ending in か, asks.
void set_accent_phrases(word_list& words);

// The accent type stage: each phrase's nucleus, on its first word, from
// its first word's own and the joining rules of the words after it; never
// on ン, ッ or ー, from which it moves back a mora (but where a ' in the text
// put it).
void set_accent_types(word_list& words);

}  // namespace frontend
}  // namespace murlane
