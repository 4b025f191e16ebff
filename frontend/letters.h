// Latin letters read by their Japanese names: NHK is エヌエイチケー.
#pragma once

#include <string>
#include <string_view>

namespace murlane {
namespace frontend {

// Whether `c` is a Latin letter, in ASCII or full-width.
bool is_latin_letter(long c);

// Whether `text` (UTF-8) is Latin letters alone.
bool is_latin_word(const std::string& text);

// `text` (UTF-8, Latin letters alone) spelt in katakana, with the nucleus
// (1-based, in morae) an acronym takes: on the first mora of its last
// letter (ユーエスビ'ー). False if `text` holds anything else.
bool spell_letters(const std::string& text, std::string& kana, int& accent);

// A pronunciation the dictionary gives an acronym with ケイ, ジェイ or エイ
// for K, J and A, as they are said: ケー, ジェー, エー (オーケー).
std::string letters_as_said(std::string_view pronunciation);

}  // namespace frontend
}  // namespace murlane
