#include "frontend/normalise.h"

#include <cstdio>

#include "frontend/kana.h"
#include "frontend/mora.h"
#include "frontend/numbers.h"
#include "frontend/utf8.h"

namespace murlane {
namespace frontend {

namespace {

bool in(long c, long first, long last) { return c >= first && c <= last; }

// Half-width katakana, ｦ to ﾝ, as the full-width ones.
constexpr long half_width_katakana[] = {
    0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3,  // ｦｧｨｩｪｫｬｭｮｯ
    0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1,  // ｰｱｲｳｴｵｶｷｸｹ
    0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6,  // ｺｻｼｽｾｿﾀﾁﾂﾃ
    0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8,  // ﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍ
    0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,  // ﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗ
    0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3,                                  // ﾘﾙﾚﾛﾜﾝ
};
constexpr long first_half_width = 0xFF66;
constexpr long voiced_mark = 0xFF9E;
constexpr long semi_voiced_mark = 0xFF9F;

// The kana a half-width voiced or semi-voiced mark makes of `c`, or 0.
long marked(long c, long mark) {
    const bool ka_to_to = c >= 0x30AB && c <= 0x30C8 && (c < 0x30C3 ? (c - 0x30AB) % 2 == 0 : c != 0x30C3 && (c - 0x30C4) % 2 == 0);
    const bool ha_to_ho = c >= 0x30CF && c <= 0x30DB && (c - 0x30CF) % 3 == 0;
    if (mark == voiced_mark) {
        if (ka_to_to || ha_to_ho) return c + 1;
        if (c == 0x30A6) return 0x30F4;  // ヴ
        if (c == 0x30EF) return 0x30F7;  // ヷ
        return 0;
    }
    return ha_to_ho ? c + 2 : 0;
}

// Half-width katakana made full-width, a following voiced mark joined to
// its kana; each keeps the bytes and the place of what it was written as.
void fold_half_width(std::vector<character>& chars) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        character ch = chars[i];
        if (ch.c >= first_half_width &&
            ch.c < first_half_width + static_cast<long>(sizeof half_width_katakana / sizeof half_width_katakana[0])) {
            ch.c = half_width_katakana[ch.c - first_half_width];
        } else if ((ch.c == voiced_mark || ch.c == semi_voiced_mark) && kept > 0 &&
                   chars[kept - 1].byte + chars[kept - 1].size == ch.byte) {
            if (const long joined = marked(chars[kept - 1].c, ch.c)) {
                chars[kept - 1].c = joined;
                chars[kept - 1].size += ch.size;
                continue;
            }
        }
        ch.what = class_of(ch.c);
        chars[kept++] = ch;
    }
    chars.resize(kept);
}

[[noreturn]] void fail(const std::string& message) { throw reading_error{message}; }

// Letters and symbols in ASCII sit this far below their full-width forms,
// which are what the dictionary knows (ＮＨＫ, ％, ｋｍ). Digits go the other way, so
// that the dictionary sees each number whole (１２月 would be a word of its
// own, ASCII 12月 is 12 and 月).
constexpr long full_width_offset = 0xFEE0;

long full_width(long c) {
    if (c >= 0xFF10 && c <= 0xFF19) return c - full_width_offset;  // digits the other way
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Punctuation and the marks stay as they are, sorted as they were.
    return c > ' ' && c < 0x7F && (letter || class_of(c) == char_class::other) ? c + full_width_offset : c;
}

// A symbol read aloud, as the words the dictionary reads it with.
struct symbol_reading {
    long c;
    const char* reading;
};
constexpr symbol_reading symbols[] = {
    {0x2103, "度"}, {0x00B0, "度"}, {0x2109, "華氏"}, {0x339E, "キロメートル"}, {0x338F, "キログラム"},
    {0x339D, "センチメートル"}, {0x339C, "ミリメートル"}, {0x338E, "ミリグラム"}, {0x3396, "ミリリットル"},
    {0x2113, "リットル"}, {0x33A1, "平方メートル"}, {0x33A5, "立方メートル"}, {0x33C4, "シーシー"},
    {0x338D, "マイクログラム"}, {0x3390, "ヘルツ"}, {0x33CC, "パーセント"}, {0x2030, "パーミル"},
    {0x3231, "株式会社"}, {0x3232, "有限会社"}, {0x2116, "ナンバー"}, {0x2121, "電話"},
    {0xFF04, "ドル"}, {0xFF05, "パーセント"}, {0xFFE5, "円"}, {0x00A5, "円"}, {0x20AC, "ユーロ"}, {0xFFE1, "ポンド"},
    {0x20A9, "ウォン"}, {0x00A2, "セント"}, {0xFFE0, "セント"}, {0x221A, "ルート"}, {0x03C0, "パイ"},
    {0x221E, "無限大"}, {0x00C5, "オングストローム"}, {0x3006, "しめ"},
};

// Signs between words or numbers, each said as a phrase of its own
// (イ'チ/プラス/イ'チ, エ'ー/アンド/ビ'ー).
constexpr symbol_reading operators[] = {
    {0xFF0B, "プラス"}, {0x00B1, "プラスマイナス"}, {0xFF1D, "イコール"}, {0xFF06, "アンド"},
    {0xFF20, "アット"}, {0x00D7, "かける"}, {0x00F7, "わる"}, {0xFF03, "シャープ"},
    {0xFF0A, "アスタリスク"}, {0xFF1C, "小なり"}, {0xFF1E, "大なり"}, {0xFF3C, "バックスラッシュ"},
    {0xFF3E, "ハット"}, {0xFF3F, "アンダーバー"}, {0x2252, "ニアリーイコール"}, {0x2260, "ノットイコール"},
    {0x2264, "小なりイコール"}, {0x2266, "小なりイコール"}, {0x2265, "大なりイコール"}, {0x2267, "大なりイコール"},
    {0x2234, "ゆえに"}, {0x2235, "なぜならば"}, {0x203B, "米印"},
};

// Numbers written as one sign, read as their digits: ① to ⑳, Ⅰ to Ⅻ, ⅰ to ⅻ.
int sign_number(long c) {
    if (in(c, 0x2460, 0x2473)) return static_cast<int>(c - 0x2460) + 1;
    if (in(c, 0x2160, 0x216B)) return static_cast<int>(c - 0x2160) + 1;
    if (in(c, 0x2170, 0x217B)) return static_cast<int>(c - 0x2170) + 1;
    return 0;
}

// Letters after a number that are a unit (100m, 5kg), as written in
// half-width ASCII.
struct unit_reading {
    const char* letters;
    const char* reading;
};
constexpr unit_reading units[] = {
    {"m", "メートル"}, {"km", "キロメートル"}, {"cm", "センチメートル"}, {"mm", "ミリメートル"},
    {"g", "グラム"},   {"kg", "キログラム"},   {"mg", "ミリグラム"},     {"t", "トン"},
    {"l", "リットル"}, {"L", "リットル"},       {"ml", "ミリリットル"},   {"mL", "ミリリットル"},
    {"Hz", "ヘルツ"},  {"kHz", "キロヘルツ"},  {"MHz", "メガヘルツ"},    {"GHz", "ギガヘルツ"},
    {"W", "ワット"},   {"kW", "キロワット"},   {"V", "ボルト"},          {"ha", "ヘクタール"},
    {"KB", "キロバイト"}, {"MB", "メガバイト"}, {"GB", "ギガバイト"},    {"TB", "テラバイト"},
    {"km2", "平方キロメートル"}, {"m2", "平方メートル"}, {"m/s", "メートル毎秒"}, {"km/h", "キロメートル毎時"},
    {"F", "階"}, {"pt", "ポイント"},
};

// Currency signs before a number, read after it: ¥1,000 is 1,000円.
struct currency_reading {
    long c;
    const char* reading;
};
constexpr currency_reading currencies[] = {
    {0xFFE5, "円"}, {0x00A5, "円"}, {0xFF04, "ドル"}, {0x20AC, "ユーロ"}, {0x00A3, "ポンド"}, {0xFFE1, "ポンド"},
    {0x20A9, "ウォン"},
};

bool is_ascii_letter(long c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_letter(long c) { return is_ascii_letter(c) || in(c, 0xFF21, 0xFF3A) || in(c, 0xFF41, 0xFF5A); }
long ascii_of(long c) { return in(c, 0xFF01, 0xFF5E) ? c - full_width_offset : c; }
bool is_minus(long c) { return c == '-' || c == 0xFF0D || c == 0x2212 || c == 0x2010 || c == 0x2013; }
bool is_wave(long c) { return c == 0x301C || c == 0xFF5E || c == '~'; }

// The kana before a repeat mark (ゝ ゞ ヽ ヾ), voiced for ゞ and ヾ.
long repeated(long before, long mark) {
    const bool voiced = mark == 0x309E || mark == 0x30FE;
    long c = before;
    if (!voiced) return c;
    const long base = c >= 0x30A1 ? c - 0x60 : c;  // as hiragana
    const bool ka_to_to = in(base, 0x304B, 0x3068) && (base < 0x3063 ? (base - 0x304B) % 2 == 0 : base != 0x3063 && (base - 0x3064) % 2 == 0);
    const bool ha_to_ho = in(base, 0x306F, 0x307B) && (base - 0x306F) % 3 == 0;
    if (ka_to_to || ha_to_ho) ++c;
    else if (base == 0x3046) c = c >= 0x30A1 ? 0x30F4 : 0x3094;  // ゔ
    return c;
}

// Rewrites characters in their context into what a reader says for them:
// each character written keeps the place of the one it stands for.
class rewriter {
public:
    explicit rewriter(const std::vector<character>& in) : in_(in) {}

    std::vector<character> run() {
        out_.reserve(in_.size());
        for (i_ = 0; i_ < in_.size(); ++i_) rewrite();
        return std::move(out_);
    }

private:
    const std::vector<character>& in_;
    std::vector<character> out_;
    std::size_t i_ = 0;
    bool slash_read_ = false;  // the character before was a slash read by its name

    long at(std::size_t i) const { return i < in_.size() ? in_[i].c : 0; }
    bool digit_at(std::size_t i) const { return i < in_.size() && is_digit(in_[i].c); }
    bool digit_before() const { return !out_.empty() && is_digit(out_.back().c); }

    void put(const character& from, long c) {
        character ch = from;
        ch.c = c;
        ch.what = class_of(c);
        out_.push_back(ch);
    }
    void put(const character& from, const char* reading) {
        const std::string text(reading);
        for (std::size_t at = 0; at < text.size();) put(from, next_code_point(text, at));
    }
    // The end of the digits from `i` (with points between them).
    std::size_t digits_end(std::size_t i) const {
        while (digit_at(i) || ((at(i) == '.' || at(i) == 0xFF0E) && digit_at(i + 1) && digit_at(i - 1))) ++i;
        return i;
    }
    // The value of the digits [from, to), for dates and times; -1 if long.
    long value(std::size_t from, std::size_t to) const {
        long v = 0;
        for (std::size_t i = from; i < to; ++i) {
            if (!digit_at(i) || to - from > 4) return -1;
            const long c = in_[i].c;
            v = v * 10 + (c >= 0xFF10 ? c - 0xFF10 : c - '0');
        }
        return v;
    }
    void copy(std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) put(in_[i], full_width(in_[i].c));
    }
    // Digits [from, to) with a leading zero that is not said left out (9:05).
    void copy_minutes(std::size_t from, std::size_t to) {
        if (to - from == 2 && (in_[from].c == '0' || in_[from].c == 0xFF10)) ++from;
        copy(from, to);
    }

    bool dates_and_fractions();
    bool time();
    bool address();
    void rewrite();
};

// 2027/1/2 is a date, 1/2 a half.
bool rewriter::dates_and_fractions() {
    const std::size_t a_end = digits_end(i_);
    const auto slash = [this](std::size_t i) { return at(i) == '/' || at(i) == 0xFF0F; };
    if (!slash(a_end) || !digit_at(a_end + 1)) return false;
    const std::size_t b_end = digits_end(a_end + 1);
    const long a = value(i_, a_end);
    const long b = value(a_end + 1, b_end);
    if (slash(b_end) && digit_at(b_end + 1)) {
        const std::size_t c_end = digits_end(b_end + 1);
        const long c = value(b_end + 1, c_end);
        if (a < 0 || b < 1 || b > 12 || c < 1 || c > 31) {
            // Not a date: three numbers, a pause between each.
            copy(i_, a_end);
            put(in_[a_end], 0x3001);
            copy(a_end + 1, b_end);
            put(in_[b_end], 0x3001);
            copy(b_end + 1, c_end);
            i_ = c_end - 1;
            return true;
        }
        copy(i_, a_end);
        put(in_[a_end], "年");
        copy_minutes(a_end + 1, b_end);
        put(in_[b_end], "月");
        copy_minutes(b_end + 1, c_end);
        put(in_[c_end - 1], "日");
        i_ = c_end - 1;
        return true;
    }
    if (b < 1) return false;
    // A month and a day (12/25, 3/31, 01/05), but for the halves, thirds
    // and quarters a fraction of ten or less is written as (1/2, 3/4).
    const bool zero = (a_end - i_ == 2 && value(i_, i_ + 1) == 0) || (b_end - a_end == 3 && value(a_end + 1, a_end + 2) == 0);
    if (a >= 1 && a <= 12 && b <= 31 && (zero || !(a < b && b <= 10))) {
        copy_minutes(i_, a_end);
        put(in_[a_end], "月");
        copy_minutes(a_end + 1, b_end);
        put(in_[b_end - 1], "日");
        i_ = b_end - 1;
        return true;
    }
    // b 分の a, so that 分 is read as the fraction's ぶん.
    copy(a_end + 1, b_end);
    put(in_[a_end], "分の");
    copy(i_, a_end);
    i_ = b_end - 1;
    return true;
}

// 12:30 is 12時30分, 9:05:10 9時5分10秒.
bool rewriter::time() {
    const std::size_t h_end = digits_end(i_);
    const auto colon = [this](std::size_t i) { return at(i) == ':' || at(i) == 0xFF1A; };
    if (!colon(h_end) || !digit_at(h_end + 1)) return false;
    const std::size_t m_end = digits_end(h_end + 1);
    const long h = value(i_, h_end);
    const long m = value(h_end + 1, m_end);
    if (h < 0 || h > 48 || m_end - h_end != 3 || m > 59) return false;
    copy(i_, h_end);
    put(in_[h_end], "時");
    if (m != 0) {
        copy_minutes(h_end + 1, m_end);
        put(in_[m_end - 1], "分");
    }
    i_ = m_end - 1;
    if (colon(m_end) && digit_at(m_end + 1) && digits_end(m_end + 1) == m_end + 3 && value(m_end + 1, m_end + 3) <= 59) {
        copy_minutes(m_end + 1, m_end + 3);
        put(in_[m_end + 2], "秒");
        i_ = m_end + 2;
    }
    return true;
}

// The signs of a web address or an e-mail address, read out by name.
struct sign_reading {
    char c;
    const char* reading;
};
constexpr sign_reading address_signs[] = {
    {'.', "ドット"},  {'@', "アット"},      {'/', "スラッシュ"}, {':', "コロン"},    {'-', "ハイフン"},
    {'_', "アンダーバー"}, {'~', "チルダ"}, {'?', "クエスチョン"}, {'=', "イコール"}, {'&', "アンド"},
    {'#', "シャープ"}, {'%', "パーセント"},  {'+', "プラス"},
};

const char* address_sign(long c) {
    for (const sign_reading& r : address_signs)
        if (r.c == c) return r.reading;
    return nullptr;
}

bool is_ascii_alnum(long c) { return is_ascii_letter(c) || (c >= '0' && c <= '9'); }

// https://www.example.com/a, info@example.jp: spelt by parts, the words
// as the dictionary reads them (or letter by letter), the signs by name.
bool rewriter::address() {
    if (i_ > 0 && (is_ascii_alnum(in_[i_ - 1].c) || address_sign(in_[i_ - 1].c) != nullptr)) return false;
    std::size_t end = i_;
    while (end < in_.size() && (is_ascii_alnum(in_[end].c) || address_sign(in_[end].c) != nullptr)) ++end;
    // Punctuation after the address ends the sentence, not the address.
    while (end > i_ && !is_ascii_alnum(in_[end - 1].c) && in_[end - 1].c != '/') --end;
    std::string run;
    for (std::size_t i = i_; i < end; ++i) run += static_cast<char>(in_[i].c);
    const std::size_t at = run.find('@');
    const bool mail = at != std::string::npos && at > 0 && at + 1 < run.size() && run.find('.', at) != std::string::npos;
    const bool web = run.compare(0, 7, "http://") == 0 || run.compare(0, 8, "https://") == 0 || run.compare(0, 4, "www.") == 0;
    if (!mail && !web) return false;
    for (std::size_t i = i_; i < end; ++i) {
        const char* sign = address_sign(in_[i].c);
        if (sign == nullptr) {
            put(in_[i], full_width(in_[i].c));
            continue;
        }
        // Each part a phrase of its own.
        put(in_[i], ' ');
        put(in_[i], sign);
        put(in_[i], ' ');
    }
    i_ = end - 1;
    return true;
}

void rewriter::rewrite() {
    const character& ch = in_[i_];
    const long c = ch.c;
    // Kanji and kana, most of a text, are what no rule below rewrites: kept
    // as they are at once. A rule for one of them goes above this line.
    if (ch.what == char_class::kanji || ch.what == char_class::kana) {
        out_.push_back(ch);
        return;
    }
    const long before = out_.empty() ? 0 : out_.back().c;

    if (is_ascii_letter(c) && address()) return;

    // A weekday in brackets after a date, 2日(土), is its day's name.
    if ((c == '(' || c == 0xFF08) && (before == 0x65E5 || digit_before()) && (at(i_ + 2) == ')' || at(i_ + 2) == 0xFF09)) {
        static constexpr long days[] = {0x6708, 0x706B, 0x6C34, 0x6728, 0x91D1, 0x571F, 0x65E5};  // 月火水木金土日
        for (long day : days) {
            if (at(i_ + 1) != day) continue;
            put(ch, ' ');
            put(in_[i_ + 1], day);
            put(in_[i_ + 1], "曜日");
            i_ += 2;
            return;
        }
    }

    if (is_digit(c) && !digit_before() && (dates_and_fractions() || time())) return;

    // A comma between digit groups (1,234,567) is part of the number.
    if ((c == ',' || c == 0xFF0C) && digit_before() && digit_at(i_ + 1) && digit_at(i_ + 2) && digit_at(i_ + 3) &&
        !digit_at(i_ + 4)) {
        put(ch, ',');
        out_.back().what = char_class::digit;
        return;
    }
    // 1つ to 9つ in kanji, which the dictionary reads as words (ひとつ).
    if (is_digit(c) && !digit_before() && !digit_at(i_ + 1) && at(i_ + 1) == 0x3064 && value(i_, i_ + 1) > 0) {
        static constexpr const char* numerals[] = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
        put(ch, numerals[value(i_, i_ + 1)]);
        return;
    }
    // 〜 after kana is a long vowel (ね〜); between numbers or words it is
    // から (10〜20人, 10時〜12時, 東京〜大阪), as it is after a number and
    // its counter at a phrase's end (1,000円〜, 18歳〜).
    const bool after_count = digit_at(i_ - 1) || (i_ > 1 && in_[i_ - 1].what == char_class::kanji && digit_at(i_ - 2));
    if (is_wave(c) && before != 0 && !is_kana(before) &&
        ((i_ + 1 < in_.size() && !is_separator(class_of(at(i_ + 1)))) || after_count)) {
        put(ch, "から");
        return;
    }
    // Elsewhere after a word it draws the last vowel out, as ー does.
    if (is_wave(c) && (is_kana(before) || class_of(before) == char_class::kanji)) {
        put(ch, 0x30FC);
        return;
    }
    if (is_minus(c)) {
        if (digit_before() && digit_at(i_ + 1)) {
            // 03-1234-5678: a pause between groups, which the numbers know
            // by its hyphen.
            put(ch, '-');
            out_.back().what = char_class::comma;
            return;
        }
        if (digit_at(i_ + 1) && !is_letter(before)) {
            put(ch, "マイナス");
            return;
        }
        put(ch, ' ');  // a hyphen between words
        return;
    }
    for (const currency_reading& r : currencies) {
        if (ascii_of(c) != ascii_of(r.c) && c != r.c) continue;
        if (!digit_at(i_ + 1)) break;
        const std::size_t start = i_ + 1;
        std::size_t end = start;
        while (digit_at(end) || ((at(end) == ',' || at(end) == 0xFF0C || at(end) == '.' || at(end) == 0xFF0E) &&
                                 digit_at(end + 1)))
            ++end;
        i_ = start;
        for (; i_ < end; ++i_) rewrite();
        put(ch, r.reading);
        i_ = end - 1;
        return;
    }
    if ((c == 0x309D || c == 0x309E || c == 0x30FD || c == 0x30FE) && before != 0 && is_kana(before)) {
        put(ch, repeated(before, c));
        return;
    }
    // Letters right after a number that spell a unit.
    if (is_ascii_letter(ascii_of(c)) && digit_before()) {
        std::size_t end = i_;
        std::string letters;
        const auto in_unit = [this](std::size_t k) {
            const long a = ascii_of(in_[k].c);
            return is_ascii_letter(a) || (k > i_ && (a == '2' || (a == '/' && k + 1 < in_.size() &&
                                                                     is_ascii_letter(ascii_of(in_[k + 1].c)))));
        };
        while (end < in_.size() && in_unit(end)) letters += static_cast<char>(ascii_of(in_[end++].c));
        if (end >= in_.size() || !is_letter(in_[end].c)) {
            for (const unit_reading& u : units) {
                if (letters != u.letters) continue;
                put(ch, u.reading);
                i_ = end - 1;
                return;
            }
        }
    }
    // °C and °F are one sign.
    if (c == 0x00B0 && (ascii_of(at(i_ + 1)) == 'C' || ascii_of(at(i_ + 1)) == 'F')) {
        put(ch, "度");
        ++i_;
        return;
    }
    // A slash among ASCII letters and digits, which is no phrase mark there
    // (C/D, and/or), read by its name, a phrase of its own, as is one
    // right after such a slash (a//b).
    const long written_before = i_ > 0 ? in_[i_ - 1].c : 0;
    const bool slash = c == '/' || c == 0xFF0F;
    if (slash && ((written_before > ' ' && written_before < 0x7F && written_before != '\'' && written_before != '/') ||
                  (written_before == '/' && slash_read_))) {
        put(ch, ' ');
        put(ch, "スラッシュ");
        put(ch, ' ');
        slash_read_ = true;
        return;
    }
    slash_read_ = false;
    if (const int n = sign_number(c)) {
        if (n >= 10) put(ch, '0' + n / 10);
        put(ch, '0' + n % 10);
        return;
    }
    const long wide = full_width(c);
    for (const symbol_reading& r : symbols) {
        if (wide != r.c) continue;
        if (wide == 0xFF05 && digit_before()) break;  // 5％, the number's counter
        put(ch, r.reading);
        return;
    }
    for (const symbol_reading& r : operators) {
        if (wide != r.c) continue;
        put(ch, ' ');
        put(ch, r.reading);
        put(ch, ' ');
        return;
    }
    put(ch, wide);
}

}  // namespace

char_class class_of(long c) {
    if (is_digit(c)) return char_class::digit;
    // Most of a text: the common kanji, which are none of the rest below.
    if (in(c, 0x4E00, 0x9FFF)) return char_class::kanji;
    if (c == 0x301C || c == 0xFF5E) return char_class::long_mark;  // 〜 ～, said as ー
    if (is_kana(c)) return char_class::kana;
    if (in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) || in(c, 0xF900, 0xFAFF) || in(c, 0x20000, 0x3134F) ||
        in(c, 0x3005, 0x3007))
        return char_class::kanji;
    switch (c) {
    case '.': case 0xFF0E: return char_class::point;  // a full stop unless between digits
    case 0x3001: case ',': case 0xFF0C: case 0xFF64: case 0x2026: case 0x2025: case ';': case 0xFF1B:
    case ':': case 0xFF1A:
        return char_class::comma;
    case 0x3002: case 0xFF61: return char_class::full_stop;
    case '?': case 0xFF1F: return char_class::question;
    case '!': case 0xFF01: return char_class::exclamation;
    case ' ': case '\t': case 0x3000: case 0x30FB: case 0x300C: case 0x300D: case 0x300E: case 0x300F:
    case '(': case ')': case 0xFF08: case 0xFF09: case '[': case ']': case 0xFF3B: case 0xFF3D:
    case 0x3010: case 0x3011: case 0x3008: case 0x3009: case 0x300A: case 0x300B: case '"': case 0x201C:
    case 0x201D: case 0x2018: case 0x2019: case 0xFEFF: case 0xFF62: case 0xFF63: case 0xFF65: case 0xFF02:
    case 0x3014: case 0x3015: case 0x3016: case 0x3017: case 0x301D: case 0x301F: case '{': case '}':
    case 0xFF5B: case 0xFF5D: case '|': case 0xFF5C: case 0x00B7: case 0x2022:
        return char_class::gap;
    // Dashes set a clause off, as a comma does.
    case 0x2014: case 0x2015: case 0x2500: case 0x2501:
        return char_class::comma;
    case '\n': case '\r': return char_class::newline;
    case '\'': case 0xFF07: return char_class::accent_mark;
    case '/': case 0xFF0F: return char_class::phrase_mark;
    default: return char_class::other;
    }
}

std::vector<character> normalise(const std::string& text, std::size_t from, std::size_t to, std::size_t place) {
    if (to > text.size()) to = text.size();
    std::vector<character> out;
    out.reserve((to - from) / 3 + 1);
    for (std::size_t at = from; at < to;) {
        const std::size_t start = at;
        const long c = next_code_point(text, at);
        if (c < 0) {
            char message[64];
            std::snprintf(message, sizeof message, "the text is not UTF-8 (byte %lu)",
                          static_cast<unsigned long>(start + 1));
            fail(message);
        }
        character ch;
        ch.c = c;
        ch.byte = start;
        ch.size = at - start;
        ch.place = place + out.size();
        out.push_back(ch);
    }
    fold_half_width(out);
    out = rewriter(out).run();
    // A point between two digits is a decimal point.
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i].what != char_class::point) continue;
        const bool decimal = i > 0 && i + 1 < out.size() && out[i - 1].what == char_class::digit &&
                             out[i + 1].what == char_class::digit;
        out[i].what = decimal ? char_class::digit : char_class::full_stop;
    }
    return out;
}

std::string describe(const std::string& text, const character& ch) {
    char code[48];
    std::snprintf(code, sizeof code, "(U+%04lX) at character %lu", static_cast<unsigned long>(ch.c),
                  static_cast<unsigned long>(ch.place));
    std::string shown = ch.c < 0x20 || ch.c == 0x7F ? std::string("?") : text.substr(ch.byte, ch.size);
    return "'" + shown + "' " + code;
}

bool is_separator(char_class s) {
    return s == char_class::comma || s == char_class::full_stop || s == char_class::question ||
           s == char_class::exclamation || s == char_class::gap || s == char_class::newline;
}

}  // namespace frontend
}  // namespace murlane
