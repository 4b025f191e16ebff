// The first stage: UTF-8 text into characters in the forms the dictionary
// knows (half-width katakana made full-width, its voiced marks joined),
// each sorted as kana, digit, kanji, punctuation or a mark, and each
// keeping where it was written, for errors.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace murlane {
namespace frontend {

enum class char_class {
    kana, digit, point, kanji, comma, full_stop, question, exclamation, gap, newline,
    accent_mark, phrase_mark, long_mark, other
};

struct character {
    long c = 0;             // the code point, normalised
    std::size_t byte = 0;   // where it was written in the text
    std::size_t size = 0;   // the bytes it was written with
    std::size_t place = 0;  // 1-based, in the text's characters
    char_class what = char_class::other;
};

// The class of one code point, as normalise gives it (a point is sorted
// as a full stop or a digit only once its neighbours are known).
char_class class_of(long c);

// The characters of `text` from byte `from` to byte `to`, the first of
// them character `place` of the text. Throws reading_error for text that
// is not UTF-8, naming the byte.
std::vector<character> normalise(const std::string& text, std::size_t from = 0,
                                 std::size_t to = std::string::npos, std::size_t place = 1);

// `ch` for a message: "'検' (U+691C) at character 1", as it was written.
std::string describe(const std::string& text, const character& ch);

// Whether `what` separates runs of words: punctuation, blanks, line ends.
bool is_separator(char_class what);

}  // namespace frontend
}  // namespace murlane
