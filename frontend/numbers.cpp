#include "frontend/numbers.h"

#include <vector>

#include "frontend/utf8.h"

namespace murlane {
namespace frontend {

namespace {

constexpr const char* digit_names[] = {"ぜろ", "いち", "に", "さん", "よん", "ご", "ろく", "なな", "はち", "きゅう"};

// 千, 百 and 十 within a group of four digits, with the sound changes of
// each digit before them: さんびゃく, ろっぴゃく, はっせん.
std::string read_group(const int (&d)[4], bool before_unit) {
    static constexpr const char* thousands[] = {"", "せん", "にせん", "さんぜん", "よんせん",
                                                "ごせん", "ろくせん", "ななせん", "はっせん", "きゅうせん"};
    static constexpr const char* hundreds[] = {"", "ひゃく", "にひゃく", "さんびゃく", "よんひゃく",
                                               "ごひゃく", "ろっぴゃく", "ななひゃく", "はっぴゃく", "きゅうひゃく"};
    static constexpr const char* tens[] = {"", "じゅう", "にじゅう", "さんじゅう", "よんじゅう",
                                           "ごじゅう", "ろくじゅう", "ななじゅう", "はちじゅう", "きゅうじゅう"};
    std::string out;
    // 一千万: a thousand before 万 or 億 is いっせん.
    out += d[0] == 1 && before_unit ? "いっせん" : thousands[d[0]];
    out += hundreds[d[1]];
    out += tens[d[2]];
    if (d[3] != 0) out += digit_names[d[3]];
    return out;
}

// The units of each group of four digits from the right, with the ones
// whose 1 and 8 (and 10) change before them: いっちょう, はっちょう.
struct unit {
    const char* name;
    bool geminates;  // the one before it ends in っ
};
constexpr unit units[] = {{"", false}, {"まん", false}, {"おく", false}, {"ちょう", true}, {"けい", true}};
constexpr std::size_t most_groups = sizeof units / sizeof units[0];

std::string read_whole(const std::vector<int>& digits) {
    const std::size_t groups = (digits.size() + 3) / 4;
    std::string out;
    for (std::size_t g = groups; g-- > 0;) {
        int d[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            const std::size_t from_right = g * 4 + (3 - i);
            if (from_right < digits.size()) d[i] = digits[digits.size() - 1 - from_right];
        }
        if (d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 0) continue;
        std::string group = read_group(d, g > 0);
        if (units[g].geminates) {
            // いち, はち and じゅう end in っ before ちょう and けい.
            const auto end_with = [&group](const std::string& plain, const char* changed) {
                group = group.substr(0, group.size() - plain.size()) + changed;
            };
            if (d[3] == 1) end_with("いち", "いっ");
            else if (d[3] == 8) end_with("はち", "はっ");
            else if (d[3] == 0 && d[2] != 0) end_with("じゅう", "じゅっ");
        }
        out += group;
        out += units[g].name;
    }
    return out.empty() ? digit_names[0] : out;
}

int digit_value(long c) { return static_cast<int>(c >= 0xFF10 ? c - 0xFF10 : c - '0'); }

bool is_point(long c) { return c == '.' || c == 0xFF0E; }

}  // namespace

bool is_digit(long c) { return (c >= '0' && c <= '9') || (c >= 0xFF10 && c <= 0xFF19); }

std::string read_number(const std::string& text) {
    std::vector<int> whole;
    std::vector<int> fraction;
    bool point = false;
    for (std::size_t at = 0; at < text.size();) {
        const long c = next_code_point(text, at);
        if (is_point(c)) point = true;
        else if (is_digit(c)) (point ? fraction : whole).push_back(digit_value(c));
    }
    std::string out;
    if (whole.size() > 1 && whole[0] == 0) {
        for (int d : whole) out += digit_names[d];
    } else if (whole.size() > most_groups * 4) {
        for (int d : whole) out += digit_names[d];
    } else {
        out = read_whole(whole);
    }
    if (point) {
        out += "てん";
        for (int d : fraction) out += digit_names[d];
    }
    return out;
}

}  // namespace frontend
}  // namespace murlane
