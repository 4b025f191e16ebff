// The dictionary that reads kanji: MeCab with NAIST-JDIC, both loaded at
// run time (Debian's libmecab2 and open-jtalk-mecab-naist-jdic), so that
// murlane builds and runs without them.
#pragma once

#include <string>
#include <vector>

namespace murlane {
namespace frontend {

// The Debian packages the dictionary comes from, for messages.
extern const char* const dictionary_packages;

// Where NAIST-JDIC is looked for: the folder named by this environment
// variable, else Debian's.
extern const char* const dictionary_folder_variable;
extern const char* const default_dictionary_folder;

// One word as the dictionary cut it: its text and its feature columns
// (part of speech and its three subdivisions, conjugation type and form,
// base form, reading, pronunciation, accent type/mora count, accent-joining
// rule; a word it does not know has only the first seven).
struct token {
    std::string surface;
    std::vector<std::string> features;
};

// The analyser, opened at the first call and kept for the process. True
// with the words of `text` (UTF-8) in `tokens`; false with the reason in
// `why` when the library or the dictionary cannot be opened.
bool analyse(const std::string& text, std::vector<token>& tokens, std::string& why);

// Whether the analyser can be opened; opens it.
bool dictionary_available();

// Drops the kept analyser, so that the next call opens it again (after a
// test changed the platform calls or the environment).
void close_dictionary();

}  // namespace frontend
}  // namespace murlane
