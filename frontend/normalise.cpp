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

}  // namespace

char_class class_of(long c) {
    if (is_digit(c)) return char_class::digit;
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
    case 0x201D: case 0x2018: case 0x2019: case 0xFEFF: case 0xFF62: case 0xFF63: case 0xFF65:
        return char_class::gap;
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
