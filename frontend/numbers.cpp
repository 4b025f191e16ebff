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

// 十, 百 and 千 within a group of four digits: their zeros.
int small_unit_zeros(long c) { return c == 0x5341 ? 1 : c == 0x767E ? 2 : c == 0x5343 ? 3 : 0; }

// 万, 億, 兆 and 京 between groups: how many groups they stand for.
int large_unit_groups(long c) {
    return c == 0x4E07 ? 1 : c == 0x5104 ? 2 : c == 0x5146 ? 3 : c == 0x4EAC ? 4 : 0;
}

// Digits with units, 3億5000万 or 3千: the value as digits, most significant
// first; empty when it does not fit the numbers read as numbers.
std::vector<int> value_with_units(const std::string& text) {
    constexpr std::size_t places = most_groups * 4;
    std::vector<int> total(places, 0);  // least significant first
    const auto add = [&total](unsigned long long value, std::size_t shift) {
        for (std::size_t place = shift; value != 0 || place < shift + 1; ++place) {
            if (place >= total.size()) return value == 0;
            const unsigned long long sum = static_cast<unsigned long long>(total[place]) + value % 10;
            total[place] = static_cast<int>(sum % 10);
            value = value / 10 + sum / 10;
            if (value == 0) break;
        }
        return true;
    };
    unsigned long long section = 0;
    unsigned long long number = 0;
    int run = 0;  // digits in `number`
    bool fits = true;
    for (std::size_t at = 0; at < text.size() && fits;) {
        const long c = next_code_point(text, at);
        if (is_digit(c)) {
            number = number * 10 + static_cast<unsigned long long>(digit_value(c));
            fits = ++run <= 15;
        } else if (const int zeros = small_unit_zeros(c)) {
            unsigned long long scale = 1;
            for (int i = 0; i < zeros; ++i) scale *= 10;
            section += (run == 0 ? 1 : number) * scale;
            number = 0;
            run = 0;
        } else if (const int groups = large_unit_groups(c)) {
            fits = add(section + number, static_cast<std::size_t>(groups) * 4);
            section = number = 0;
            run = 0;
        }
    }
    if (!fits || !add(section + number, 0)) return {};
    std::vector<int> digits;
    for (std::size_t place = total.size(); place-- > 0;)
        if (!digits.empty() || total[place] != 0) digits.push_back(total[place]);
    return digits;
}

}  // namespace

bool is_number_unit(long c) { return small_unit_zeros(c) != 0 || large_unit_groups(c) != 0; }

bool is_digit(long c) { return (c >= '0' && c <= '9') || (c >= 0xFF10 && c <= 0xFF19); }

std::string read_number(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        if (!is_number_unit(next_code_point(text, at))) continue;
        const std::vector<int> value = value_with_units(text);
        if (!value.empty()) return read_whole(value);
        break;
    }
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
