#include "frontend/numbers.h"

#include <vector>

#include "frontend/kana.h"
#include "frontend/utf8.h"

namespace murlane {
namespace frontend {

namespace {

bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// `s` with `end` replaced by `by`, if it ends so; true if it did.
bool replace_end(std::string& s, const std::string& end, const char* by) {
    if (!ends_with(s, end)) return false;
    s = s.substr(0, s.size() - end.size()) + by;
    return true;
}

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

// Digit by digit, as a telephone number is read: に and ご long, so that
// each digit has two morae, as in ゼロサン、イチニーサンヨン.
std::string read_digits(const std::vector<int>& digits) {
    std::string out;
    for (int d : digits) out += d == 2 ? "にー" : d == 5 ? "ごー" : digit_names[d];
    return out;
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
    if ((whole.size() > 1 && whole[0] == 0) || whole.size() > most_groups * 4) {
        out = read_digits(whole);
    } else if (point && whole.size() == 1 && whole[0] == 0) {
        out = "れー";  // 0.5 れーてんご
    } else {
        out = read_whole(whole);
    }
    if (point) {
        // いち, はち and じゅう end in っ before てん (いってんご).
        replace_end(out, "いち", "いっ") || replace_end(out, "はち", "はっ") || replace_end(out, "じゅう", "じゅっ");
        out += "てん";
        for (int d : fraction) out += digit_names[d];
    }
    return out;
}

namespace {

// Kanji numerals as digits: 〇 to 九 (二〇二七 is 2027).
int kanji_digit(long c) {
    static constexpr long kanji[] = {0x3007, 0x4E00, 0x4E8C, 0x4E09, 0x56DB, 0x4E94, 0x516D, 0x4E03, 0x516B, 0x4E5D};
    for (int d = 0; d < 10; ++d)
        if (kanji[d] == c) return d;
    return -1;
}

// Where a number and its counter put the phrase's nucleus, after the
// tables of numerals with counters in NHK's accent dictionary (1998) and
// Akinaga's "Shin Meikai Nihongo Akusento Jiten" (2001), appendix 2.
enum class counter_accent {
    dictionary,  // as the dictionary's joining rule says
    number_end,  // the number's last mora: イ'ッポン, サンジュ'ップン, ニセ'ンエン, ヨ'ジ
    flat,        // none: イッカイ, サンガイ, ロッケン
    counter,     // the counter's mora `nucleus`: サンニ'ン, ニジ'カン, ゴド'ル, サンパーセ'ント
};

struct counter {
    std::string_view surface;  // a view, so that a word is compared with it by size first
    const char* kana;  // its first sound decides its changes (onset_of)
    // h: voiced after さん, せん and まん (さんぼん), or p after any ん (さんぷん,
    // よんぷん); k and s: voiced after さん alone (さんがい, さんげん, さんぞく).
    enum { none, voiced_after_n, p_after_n, voiced_after_san } after_n;
    // 4 read よ (よじ, よねん, よえん); 7 しち and 9 く (しちじ, くじ).
    bool yo, shichi_ku;
    counter_accent accent;
    int nucleus;  // for counter_accent::counter
    bool eight_plain = false;
};

using ca = counter_accent;
constexpr counter counters[] = {
    {"本", "ほん", counter::voiced_after_n, false, false, ca::number_end, 0},
    // ニヒ'キ, イッピ'キ, but サ'ンビキ once voiced.
    {"匹", "ひき", counter::voiced_after_n, false, false, ca::counter, 1},
    {"杯", "はい", counter::voiced_after_n, false, false, ca::number_end, 0},
    {"分", "ふん", counter::p_after_n, false, false, ca::number_end, 0},
    {"泊", "はく", counter::p_after_n, false, false, ca::number_end, 0},
    {"発", "はつ", counter::p_after_n, false, false, ca::dictionary, 0},
    {"票", "ひょう", counter::p_after_n, false, false, ca::dictionary, 0},
    {"回", "かい", counter::none, false, false, ca::flat, 0},
    {"階", "かい", counter::voiced_after_san, false, false, ca::flat, 0},
    {"個", "こ", counter::none, false, false, ca::number_end, 0},
    {"ヶ所", "かしょ", counter::none, false, false, ca::counter, 1},
    {"か所", "かしょ", counter::none, false, false, ca::counter, 1},
    {"箇所", "かしょ", counter::none, false, false, ca::counter, 1},
    {"ヶ月", "かげつ", counter::none, false, false, ca::counter, 1},
    {"か月", "かげつ", counter::none, false, false, ca::counter, 1},
    {"カ月", "かげつ", counter::none, false, false, ca::counter, 1},
    {"ヵ月", "かげつ", counter::none, false, false, ca::counter, 1},
    {"ヶ国", "かこく", counter::none, false, false, ca::counter, 1},
    {"か国", "かこく", counter::none, false, false, ca::counter, 1},
    // 8 stays はち before these (はちけん), as jp1's own example says it.
    {"軒", "けん", counter::voiced_after_san, false, false, ca::flat, 0, true},
    {"件", "けん", counter::none, false, false, ca::number_end, 0, true},
    {"曲", "きょく", counter::none, false, false, ca::dictionary, 0},
    {"キロ", "きろ", counter::none, false, false, ca::counter, 1},
    {"キログラム", "きろぐらむ", counter::none, false, false, ca::counter, 3},
    {"キロメートル", "きろめーとる", counter::none, false, false, ca::counter, 3},
    {"歳", "さい", counter::none, false, false, ca::number_end, 0},
    {"才", "さい", counter::none, false, false, ca::number_end, 0},
    {"冊", "さつ", counter::none, false, false, ca::number_end, 0},
    {"足", "そく", counter::voiced_after_san, false, false, ca::number_end, 0},
    {"週", "しゅう", counter::none, false, false, ca::counter, 1},
    {"週間", "しゅうかん", counter::none, false, false, ca::counter, 1},
    {"着", "ちゃく", counter::none, false, false, ca::flat, 0},
    {"通", "つう", counter::none, false, false, ca::dictionary, 0},
    {"頭", "とう", counter::none, false, false, ca::number_end, 0},
    {"点", "てん", counter::none, false, false, ca::dictionary, 0},
    {"丁目", "ちょうめ", counter::none, false, false, ca::counter, 1},
    {"センチ", "せんち", counter::none, false, false, ca::counter, 1},
    {"センチメートル", "せんちめーとる", counter::none, false, false, ca::counter, 4},
    {"セント", "せんと", counter::none, false, false, ca::counter, 1},
    {"トン", "とん", counter::none, false, false, ca::dictionary, 0},
    {"ポンド", "ぽんど", counter::none, false, false, ca::counter, 1},
    {"％", "ぱーせんと", counter::none, false, false, ca::counter, 3},
    {"パーセント", "ぱーせんと", counter::none, false, false, ca::counter, 3},
    {"ページ", "ぺーじ", counter::none, false, false, ca::counter, 1},
    {"時", "じ", counter::none, true, true, ca::number_end, 0},
    {"時間", "じかん", counter::none, true, false, ca::counter, 1},
    {"年", "ねん", counter::none, true, false, ca::number_end, 0},
    {"円", "えん", counter::none, true, false, ca::number_end, 0},
    {"人", "にん", counter::none, true, false, ca::counter, 1},
    {"日", "にち", counter::none, false, true, ca::number_end, 0},
    {"月", "がつ", counter::none, false, true, ca::number_end, 0},
    {"台", "だい", counter::none, false, false, ca::number_end, 0},
    {"枚", "まい", counter::none, false, false, ca::number_end, 0},
    {"度", "ど", counter::none, false, false, ca::number_end, 0},
    {"秒", "びょう", counter::none, false, false, ca::number_end, 0},
    {"倍", "ばい", counter::none, false, false, ca::number_end, 0},
    {"番", "ばん", counter::none, false, false, ca::number_end, 0},
    {"名", "めい", counter::none, false, false, ca::counter, 1},
    {"位", "い", counter::none, false, false, ca::number_end, 0},
    {"等", "とう", counter::none, false, false, ca::number_end, 0},
    {"ドル", "どる", counter::none, false, false, ca::counter, 1},
    {"メートル", "めーとる", counter::none, false, false, ca::counter, 1},
    {"グラム", "ぐらむ", counter::none, false, false, ca::counter, 1},
    {"リットル", "りっとる", counter::none, false, false, ca::counter, 1},
};

const counter* counter_of(const std::string& surface) {
    for (const counter& c : counters)
        if (surface == c.surface) return &c;
    return nullptr;
}

// A number and its counter that are one word, and its nucleus.
struct whole_reading {
    const char* counter;
    long value;
    const char* kana;
    int accent;
};
constexpr whole_reading whole_readings[] = {
    {"人", 1, "ひとり", 2},     {"人", 2, "ふたり", 3},
    {"つ", 1, "ひとつ", 2},     {"つ", 2, "ふたつ", 3},     {"つ", 3, "みっつ", 3},   {"つ", 4, "よっつ", 3},
    {"つ", 5, "いつつ", 2},     {"つ", 6, "むっつ", 3},     {"つ", 7, "ななつ", 2},   {"つ", 8, "やっつ", 3},
    {"つ", 9, "ここのつ", 2},   {"つ", 10, "とー", 1},
    {"日", 1, "ついたち", 4},   {"日", 2, "ふつか", 0},     {"日", 3, "みっか", 0},   {"日", 4, "よっか", 0},
    {"日", 5, "いつか", 3},     {"日", 6, "むいか", 0},     {"日", 7, "なのか", 0},   {"日", 8, "ようか", 0},
    {"日", 9, "ここのか", 0},   {"日", 10, "とーか", 0},    {"日", 14, "じゅうよっか", 1}, {"日", 20, "はつか", 0},
    {"日", 24, "にじゅうよっか", 1},
    {"歳", 20, "はたち", 1},    {"才", 20, "はたち", 1},
    {"月", 1, "いちがつ", 4},   {"月", 2, "にがつ", 3},     {"月", 3, "さんがつ", 1}, {"月", 4, "しがつ", 3},
    {"月", 5, "ごがつ", 1},     {"月", 6, "ろくがつ", 4},   {"月", 7, "しちがつ", 4}, {"月", 8, "はちがつ", 4},
    {"月", 9, "くがつ", 1},     {"月", 10, "じゅうがつ", 4}, {"月", 11, "じゅういちがつ", 6},
    {"月", 12, "じゅうにがつ", 5},
};

// The kana `k` moved along its row: +1 voiced (ほ ぼ), +2 semi-voiced (ほ ぽ).
std::string shift_first(const std::string& kana, int by) {
    std::size_t at = 0;
    const long first = next_code_point(kana, at);
    std::string out;
    append_utf8(out, first + by);
    return out + kana.substr(at);
}

// The number's reading and the counter's, with the sound changes between.
void join_counter(std::string& number, std::string& kana, const counter& c) {
    if (c.yo) replace_end(number, "よん", "よ");
    if (c.shichi_ku && number == "ぜろ") number = "れー";  // 0時 れいじ
    if (c.shichi_ku && (replace_end(number, "なな", "しち") || replace_end(number, "きゅう", "く"))) return;
    const onset begins = onset_of(c.kana);
    // The sound that begins the counter decides which endings become っ
    // (いっこ, ろっぽん, はっさい).
    bool geminate = false;
    switch (begins) {
    case onset::k:
    case onset::h:
    case onset::p:
        geminate = replace_end(number, "いち", "いっ") || replace_end(number, "ろく", "ろっ") ||
                   (!c.eight_plain && replace_end(number, "はち", "はっ")) || replace_end(number, "じゅう", "じゅっ") ||
                   replace_end(number, "ひゃく", "ひゃっ");
        break;
    case onset::s:
    case onset::t:
        geminate = replace_end(number, "いち", "いっ") || replace_end(number, "はち", "はっ") ||
                   replace_end(number, "じゅう", "じゅっ");
        break;
    case onset::other:
        break;
    }
    if (begins == onset::h && geminate) {
        kana = shift_first(kana, 2);
    } else if (ends_with(number, "ん")) {
        const bool san = ends_with(number, "さん") || number == "なん";  // 何階 なんがい, as さんがい
        const bool yon = ends_with(number, "よん");
        if (c.after_n == counter::p_after_n) kana = shift_first(kana, 2);
        else if (c.after_n == counter::voiced_after_n && !yon) kana = shift_first(kana, 1);
        else if (c.after_n == counter::voiced_after_san && san) kana = shift_first(kana, 1);
    }
}

std::vector<mora> morae_of(const std::string& kana) {
    std::vector<mora> out;
    for (std::size_t at = 0; at < kana.size();) {
        const long c = next_code_point(kana, at);
        // う after an o or a u is said as the long vowel (じゅう, ひゃっぴょう).
        if (c == 0x3046 && !out.empty() && out.back().kind == mora::syllable &&
            (out.back().vowel == 'o' || out.back().vowel == 'u')) {
            mora m;
            m.kind = mora::long_vowel;
            out.push_back(m);
        } else {
            add_kana(out, c);
        }
    }
    return out;
}

// A number said alone falls where its last part falls (ヒャクニジューサンマン
// ...ロクジューナ'ナ, サンテンイチヨ'ン); さん has no fall.
int accent_of_number(const std::string& number, std::size_t morae) {
    static constexpr struct {
        const char* part;
        int morae, accent;
    } parts[] = {
        {"いち", 2, 2}, {"にー", 2, 1}, {"に", 1, 1},   {"さん", 2, 0}, {"よん", 2, 1}, {"ごー", 2, 1},
        {"ご", 1, 1},   {"ろく", 2, 2}, {"なな", 2, 1}, {"はち", 2, 2}, {"きゅう", 2, 1}, {"じゅう", 2, 1},
        {"ひゃく", 2, 2}, {"せん", 2, 1}, {"まん", 2, 1}, {"おく", 2, 1}, {"ぜろ", 2, 1},
    };
    for (const auto& p : parts) {
        if (!ends_with(number, p.part)) continue;
        if (p.accent == 0) return 0;
        return static_cast<int>(morae) - p.morae + p.accent;
    }
    return 0;
}

bool is_numeral(long c) { return is_digit(c) || kanji_digit(c) >= 0 || is_number_unit(c); }

bool adjacent(const word_list& words, std::size_t j) {
    return j < words.size() && words[j].kind == word::spoken && words[j].first == words[j - 1].last;
}

// The value of a plain whole number of a few digits, else -1.
long small_value(const std::string& digits) {
    if (digits.empty() || digits.size() > 6) return -1;
    long v = 0;
    for (char d : digits) {
        if (d < '0' || d > '9') return -1;
        v = v * 10 + (d - '0');
    }
    return v;
}


// The number's nucleus when it falls on its last mora: ひゃく (びゃく,
// ぴゃく) and おく keep theirs on their first (ゴヒャ'クエン, サンオ'クエン); one on ン, ッ or ー
// moves back later, with any phrase's.
int number_end(const std::string& number, std::size_t morae) {
    const int last = static_cast<int>(morae);
    return ends_with(number, "ゃく") || ends_with(number, "おく") ? last - 1 : last;
}

// The phrase's nucleus by the counter's row: the number's own, and the
// rule by which the counter joins it.
void set_counter_accent(word& number_word, word& counted, const counter& c, const std::string& number,
                        const std::string& kana) {
    std::size_t at = 0, plain_at = 0;
    const bool voiced = next_code_point(kana, at) == next_code_point(c.kana, plain_at) + 1;
    counter_accent accent = c.accent;
    // A counter voiced after ん (サ'ンビキ) and one after 万 or 億
    // (ヒャクマ'ンニン) leave the nucleus on the number.
    const bool large = ends_with(number, "まん") || ends_with(number, "おく");
    if (accent == counter_accent::counter && ((voiced && onset_of(c.kana) == onset::h) || large))
        accent = counter_accent::number_end;
    switch (accent) {
    case counter_accent::dictionary:
        // A counter the dictionary gives no joining rule (個) falls after
        // the number, as most do.
        if (counted.rule.empty() || counted.rule[0] == '-' || counted.rule == "*") counted.rule = "C3";
        break;
    case counter_accent::number_end:
        number_word.accent = number_end(number, number_word.morae.size());
        counted.rule = "F1";
        break;
    case counter_accent::flat:
        counted.rule = "C4";
        break;
    case counter_accent::counter:
        counted.accent = c.nucleus;
        counted.rule = "C1";
        break;
    }
}

// Words that continue a number and its counter as one phrase, with their
// own nucleus: 5分後 ゴフンゴ', 1時間半 イチジカンハ'ン,
// 10人以上 ジューニンイ'ジョー, 3回目 サンカイメ'.
constexpr const char* after_counter[] = {"後", "半", "目", "以上", "以下", "以内", "未満"};

void join_after_counter(word_list& words, std::size_t counted) {
    const std::size_t j = counted + 1;
    if (!adjacent(words, j) || words[j].pos != "名詞" || words[j].accent == 0) return;
    for (const char* s : after_counter) {
        if (words[j].surface != s) continue;
        words[j].pos1 = "接尾";
        words[j].rule = "C1";
        return;
    }
}

// Whether the number at words[i] follows a month: 4月, 今月の, 毎月.
bool after_month(const word_list& words, std::size_t i) {
    std::size_t j = i;
    // The pieces a number before took in are left empty.
    const auto skip_pieces = [&] {
        while (j > 0 && words[j - 1].kind == word::spoken && words[j - 1].surface.empty()) --j;
    };
    skip_pieces();
    if (j > 0 && surface_is(words[j - 1], "の")) --j;
    skip_pieces();
    return j > 0 && words[j - 1].kind == word::spoken && ends_with(words[j - 1].surface, "月");
}

// Whether words[j], after 1日, makes it a day's span: a number (1日3回)
// or a word of how long or how often.
bool span_after(const word_list& words, std::size_t j) {
    static constexpr const char* spans[] = {"中", "目", "間", "あたり", "当たり", "おき", "分", "限り", "以上", "以内"};
    if (!adjacent(words, j)) return false;
    if (is_number_word(words[j])) return true;
    for (const char* s : spans)
        if (words[j].surface == s) return true;
    return false;
}

}  // namespace

void read_counter_after_nan(word& counted) {
    const counter* c = counter_of(counted.surface);
    if (c == nullptr) return;
    std::string number = "なん", kana = c->kana;
    join_counter(number, kana, *c);
    counted.morae = morae_of(kana);
}

bool is_counter(const word& w) {
    if (counter_of(w.surface) != nullptr) return true;
    for (const whole_reading& r : whole_readings)
        if (w.surface == r.counter) return true;
    return false;
}

bool is_number_word(const word& w) {
    if (w.kind != word::spoken || w.surface.empty()) return false;
    bool digits = false;
    for (std::size_t at = 0; at < w.surface.size();) {
        const long c = next_code_point(w.surface, at);
        if (is_digit(c)) digits = true;
        else if (!is_numeral(c) && c != '.' && c != ',' && c != 0xFF0E) return false;
    }
    // Kanji numerals only where the dictionary calls them a number, not in
    // a word of their own.
    return digits || w.pos1 == "数";
}

std::size_t read_number_words(word_list& words, std::size_t i) {
    word& w = words[i];
    std::size_t last = i;
    // A point or a comma the dictionary cut out is inside the number when
    // digits follow it.
    const auto inside = [&words](std::size_t j) {
        const std::string& s = words[j].surface;
        return (s == "." || s == "," || s == "\xEF\xBC\x8E") && adjacent(words, j + 1) && is_number_word(words[j + 1]);
    };
    while (adjacent(words, last + 1) && (is_number_word(words[last + 1]) || inside(last + 1))) {
        ++last;
        w.surface += words[last].surface;
        w.last = words[last].last;
        words[last].surface.clear();
    }
    // As digits: kanji numerals too; the commas between digit groups go.
    std::string digits;
    bool units = false, point = false;
    for (std::size_t at = 0; at < w.surface.size();) {
        const std::size_t start = at;
        const long c = next_code_point(w.surface, at);
        if (c == ',') continue;
        const int k = is_digit(c) ? digit_value(c) : kanji_digit(c);
        if (k >= 0) digits += static_cast<char>('0' + k);
        else digits.append(w.surface, start, at - start);
        units = units || is_number_unit(c);
        point = point || c == '.' || c == 0xFF0E;
    }
    const bool commas = w.surface.find(',') != std::string::npos;
    std::string number = read_number(digits);
    if (units && point) {
        // 1.5万: the decimal, then the units said after it.
        std::size_t at = 0;
        while (at < digits.size() && (digits[at] == '.' || (digits[at] >= '0' && digits[at] <= '9'))) ++at;
        number = read_number(digits.substr(0, at));
        static constexpr struct { long c; const char* kana; } unit_names[] = {
            {0x5341, "じゅう"}, {0x767E, "ひゃく"}, {0x5343, "せん"}, {0x4E07, "まん"},
            {0x5104, "おく"},   {0x5146, "ちょう"}, {0x4EAC, "けい"}};
        while (at < digits.size()) {
            const long u = next_code_point(digits, at);
            for (const auto& name : unit_names)
                if (name.c == u) number += name.kana;
        }
    }
    // A long string of digits, written without commas, is a code or a
    // telephone number, said digit by digit, as are groups of digits joined
    // by hyphens (03-1234-5678).
    const bool hyphened = (i > 0 && surface_is(words[i - 1], "-") && words[i - 1].last == w.first) ||
                          (last + 1 < words.size() && surface_is(words[last + 1], "-") && words[last + 1].first == w.last);
    // Said digit by digit, as a code is, it has no nucleus (ゼロサン、イチニーサンヨン).
    const bool by_digit = !units && !point && !commas && (digits.size() > 8 || hyphened || (digits.size() > 1 && digits[0] == '0'));
    if (by_digit) {
        std::vector<int> each;
        for (char d : digits)
            if (d >= '0' && d <= '9') each.push_back(d - '0');
        number = read_digits(each);
    }
    w.pos = "名詞";
    w.pos1 = "数";
    w.accent = 0;
    w.rule = {};

    const std::size_t next = last + 1;
    // 二十 is 20 to the counters as 20 is (二十歳 はたち).
    long value = point ? -1 : small_value(digits);
    if (units && !point) {
        const std::vector<int> whole = value_with_units(digits);
        value = whole.size() > 6 ? -1 : 0;
        if (value == 0)
            for (int d : whole) value = value * 10 + d;
    }
    const counter* c = adjacent(words, next) ? counter_of(words[next].surface) : nullptr;
    // A counter the table lacks (1パック, 1斤) changes the number before it
    // as its first sound says, without voicing; its nucleus the dictionary's.
    const std::string other_kana = c == nullptr && adjacent(words, next) && words[next].pos2 == "助数詞"
                                       ? std::string(words[next].pronunciation)
                                       : std::string();
    counter other{"", other_kana.c_str(), counter::none, false, false, ca::dictionary, 0};
    if (c == nullptr && !other_kana.empty() && other_kana != "*") c = &other;
    // b 分の a is a fraction, its 分 ぶん.
    const bool fraction = c != nullptr && surface_is(words[next], "分") && adjacent(words, next + 1) &&
                          surface_is(words[next + 1], "の");
    if (adjacent(words, next) && value >= 0) {
        // 日間 takes the day's own reading (みっかかん), as 日 does.
        const bool days = surface_is(words[next], "日間");
        const std::string name = days ? std::string("日") : words[next].surface;
        // 1日 is いちにち where a span follows it (1日3回, 1日中, 1日目) and
        // no month comes before (4月1日, 今月の1日); else ついたち.
        const bool first_of_month =
            value == 1 && name == "日" && !days && (after_month(words, i) || !span_after(words, next + 1));
        for (const whole_reading& r : whole_readings) {
            if (name != r.counter || value != r.value) continue;
            const bool one_day = value == 1 && name == "日" && !first_of_month;
            // One word: the counter's morae go into the number's.
            w.morae = morae_of(one_day ? "いちにち" : r.kana);
            w.accent = one_day ? 4 : r.accent;
            if (days) {
                w.accent = static_cast<int>(w.morae.size());
                const std::vector<mora> kan = morae_of("かん");
                w.morae.insert(w.morae.end(), kan.begin(), kan.end());
            }
            w.surface += words[next].surface;
            w.last = words[next].last;
            w.pos1 = "一般";
            words[next].surface.clear();
            // 中 after a day or a year is じゅう: いちにちじゅう.
            if (adjacent(words, next + 1) && surface_is(words[next + 1], "中") && !days && name == "日")
                words[next + 1].pronunciation = "ジュー";
            return next;
        }
    }
    if (c != nullptr && !fraction) {
        std::string kana = c->kana;
        join_counter(number, kana, *c);
        word& counted = words[next];
        counted.morae = morae_of(kana);
        w.morae = morae_of(number);
        // A counter the dictionary files as a plain noun (時間, 名詞,副詞可能)
        // would start a phrase of its own: after a number it is a counter.
        if (counted.pos == "名詞" && counted.pos1 != "接尾") {
            counted.pos1 = "接尾";
            counted.pos2 = "助数詞";
        }
        set_counter_accent(w, counted, *c, number, kana);
        // 第3回: the nucleus on the number after the prefix, the counter's
        // rule aside (ダイサ'ンカイ, ダイゴ'カイ).
        if (i > 0 && surface_is(words[i - 1], "第") && words[i - 1].last == w.first) {
            w.rule = "C2";
            counted.rule = "F1";
        }
        join_after_counter(words, next);
        return next;
    }
    w.morae = morae_of(number);
    w.accent = by_digit ? 0 : accent_of_number(number, w.morae.size());
    if (!fraction) return last;
    words[next].morae = morae_of("ぶん");
    // b 分の a is one phrase, its nucleus on a's first mora (サンブンノイ'チ).
    const std::size_t of = next + 1, top = next + 2;
    if (!adjacent(words, top) || !is_number_word(words[top])) return next;
    const std::size_t end = read_number_words(words, top);
    bool counted = words[top].pos1 != "数";
    for (std::size_t j = top + 1; j <= end; ++j) counted = counted || !words[j].morae.empty();
    words[of].morae = morae_of("の");
    if (counted) return end;  // a counter after it: 3分の1ページ
    for (std::size_t j : {next, of, top}) {
        if (j == top) w.accent = static_cast<int>(w.morae.size()) + 1;
        w.morae.insert(w.morae.end(), words[j].morae.begin(), words[j].morae.end());
        w.surface += words[j].surface;
        words[j].surface.clear();
        words[j].morae.clear();
    }
    w.last = words[end].last;
    return end;
}

}  // namespace frontend
}  // namespace murlane
