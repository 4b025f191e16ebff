/*
 * Turns Latin letters into katakana through a table of letter names, and respells a given
 * pronunciation with the same long vowels. One index function decides what counts as a letter, and
 * the table is read only after the whole text passes that test.
 */
#include "frontend/letters.h"

#include "frontend/utf8.h"

namespace murlane {
namespace frontend {

namespace {

// A to Z, and the morae of each name.
struct letter_name {
    const char* kana;
    int morae;
};
// Indexed by letter_index, so the order must stay A to Z; ー counts as a mora, a small ェ or ュ does
// not.
constexpr letter_name names[26] = {
    {"エー", 2},  {"ビー", 2},  {"シー", 2},   {"ディー", 2}, {"イー", 2},  {"エフ", 2},   {"ジー", 2},
    {"エイチ", 3}, {"アイ", 2},  {"ジェー", 2}, {"ケー", 2},   {"エル", 2},  {"エム", 2},   {"エヌ", 2},
    {"オー", 2},  {"ピー", 2},  {"キュー", 2}, {"アール", 3}, {"エス", 2},  {"ティー", 2}, {"ユー", 2},
    {"ブイ", 2},  {"ダブリュー", 4}, {"エックス", 4}, {"ワイ", 2}, {"ゼット", 3},
};

int letter_index(long c) {
    // Full-width forms shift onto ASCII, Ｂ 0xFF22 to 0x42; the signs between Ｚ and ａ still end at
    // -1.
    if (c >= 0xFF21 && c <= 0xFF5A) c -= 0xFEE0;
    if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a');
    return -1;
}

void replace_all(std::string& s, const std::string& from, const std::string& to, const std::string& unless_before) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
        if (!unless_before.empty() && s.compare(at + from.size(), unless_before.size(), unless_before) == 0) {
            // The loop's step adds to.size(), so this makes it from.size() in all, past the match
            // left as it is.
            at += from.size() - to.size();
            continue;
        }
        s.replace(at, from.size(), to);
    }
}

}  // namespace

bool is_latin_letter(long c) { return letter_index(c) >= 0; }

bool is_latin_word(const std::string& text) {
    if (text.empty()) return false;
    for (std::size_t at = 0; at < text.size();)
        if (!is_latin_letter(next_code_point(text, at))) return false;
    return true;
}

bool spell_letters(const std::string& text, std::string& kana, int& accent) {
    if (!is_latin_word(text)) return false;
    kana.clear();
    int morae = 0;
    for (std::size_t at = 0; at < text.size();) {
        const letter_name& name = names[letter_index(next_code_point(text, at))];
        // Overwritten at each letter, so the last one's first mora remains: NHK gives 1, 3, then
        // 6.
        accent = morae + 1;
        morae += name.morae;
        kana += name.kana;
    }
    return true;
}

std::string letters_as_said(std::string_view pronunciation) {
    std::string out(pronunciation);
    replace_all(out, "ケイ", "ケー", "");
    replace_all(out, "ジェイ", "ジェー", "");
    replace_all(out, "エイ", "エー", "チ");  // not エイチ, H
    return out;
}

}  // namespace frontend
}  // namespace murlane
