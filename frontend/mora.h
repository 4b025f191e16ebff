// What the front-end passes from reading to sound: morae, grouped into
// accent phrases, grouped into sentences.
#pragma once

#include <string>
#include <vector>

#include "frontend/phone_name.h"

namespace murlane {
namespace frontend {

// One mora, its consonant and glide spelt as jp1 spells them ("k", "S",
// "tS", "rr"; glide "j"), the vowel one of "aiueo". A moraic nasal (ん),
// the first half of a geminate (っ) and the second half of a long vowel
// (ー) are morae of their own, with no vowel.
struct mora {
    enum kind_t { syllable, nasal, geminate, long_vowel };
    kind_t kind = syllable;
    phone_name consonant;
    phone_name glide;
    char vowel = 0;
    bool devoiced = false;
};

// Where `v` stands in "aiueo", or -1: a switch, since a search of the
// string cost a call for every phone.
inline int vowel_index(char v) {
    switch (v) {
    case 'a': return 0;
    case 'i': return 1;
    case 'u': return 2;
    case 'e': return 3;
    case 'o': return 4;
    default: return -1;
    }
}

// What ends an accent phrase; a paragraph's end is a sentence's that a
// blank line follows.
enum class boundary { none, comma, sentence, paragraph };

// Morae spoken under one pitch accent: low on the first mora unless it is
// the nucleus, high up to the nucleus (mora `accent`, 1-based; 0 for none,
// high to the end), low after it.
struct accent_phrase {
    std::vector<mora> morae;
    int accent = 0;
    boundary after = boundary::none;
};

struct sentence {
    std::vector<accent_phrase> phrases;
    bool question = false;
};

// A failure to read the text, with the message the caller gets.
struct reading_error {
    std::string message;
};

}  // namespace frontend
}  // namespace murlane
