// The dictionary that reads kanji: MeCab with NAIST-JDIC, both loaded at
// run time (Debian's libmecab2 and open-jtalk-mecab-naist-jdic), so that
// murlane builds and runs without them.
#pragma once

#include <cstddef>
#include <string>

namespace murlane {
namespace frontend {


// Where NAIST-JDIC is looked for: the folder named by this environment
// variable, else the platform's (platform::dictionary_folder).
extern const char* const dictionary_folder_variable;

// NAIST-JDIC's feature columns, as MeCab writes them after the tab; a word
// the dictionary does not know has only the first seven.
namespace naist_jdic {
constexpr std::size_t pos = 0;  // part of speech: 名詞, 助詞, 動詞...
constexpr std::size_t pos1 = 1;  // its subdivisions: 接尾, 非自立, 数...
constexpr std::size_t pos2 = 2;
constexpr std::size_t pos3 = 3;
constexpr std::size_t conjugation_type = 4;  // 五段・カ行促音便
constexpr std::size_t conjugation_form = 5;  // 連用タ接続
constexpr std::size_t base = 6;              // the dictionary form: 行く
constexpr std::size_t reading = 7;           // katakana as written: トウキョウ
constexpr std::size_t pronunciation = 8;     // katakana as said: トーキョー, ’ after a devoiced mora
constexpr std::size_t accent = 9;            // nucleus/morae: 0/4
constexpr std::size_t rule = 10;             // accent-joining rule: C2, 動詞%F2@1/形容詞%F4@-2
constexpr std::size_t known_columns = 11;
constexpr std::size_t unknown_columns = 7;
}  // namespace naist_jdic

// What the analyse stage asks of a morphological analyser, so that a test
// can stand in for MeCab with canned lines.
class analyser {
public:
    // MeCab's output for `text` (UTF-8, no line breaks) in `lines`: a line
    // "surface<TAB>column,column,..." a word, then "EOS". False with the
    // reason in `why`.
    virtual bool parse(const std::string& text, std::string& lines, std::string& why) = 0;

protected:
    ~analyser() = default;
};

// The folder NAIST-JDIC is read from, with a separator at its end.
std::string folder_of_dictionary();

// The process's MeCab with NAIST-JDIC, opened at the first call and kept.
analyser& dictionary();

// Whether the dictionary can be opened; opens it. False with the reason
// in `why` (the overload without it drops it).
bool dictionary_available(std::string& why);
bool dictionary_available();

// Drops the kept analyser, so that the next call opens it again (after a
// test changed the platform calls or the environment).
void close_dictionary();

}  // namespace frontend
}  // namespace murlane
