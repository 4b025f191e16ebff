// Code points out of UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace murlane {
namespace frontend {

// The code point at `text[at]`, moving `at` past it; a malformed or
// overlong sequence, a surrogate or a value past U+10FFFF gives -1 and
// moves one byte.
inline long next_code_point(std::string_view text, std::size_t& at) {
    const unsigned char first = static_cast<unsigned char>(text[at++]);
    if (first < 0x80) return first;
    int extra = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : -1;
    if (extra < 0 || first > 0xF4) return -1;
    long value = first & (0x3F >> extra);
    const std::size_t start = at;
    for (int i = 0; i < extra; ++i) {
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
            at = start;
            return -1;
        }
        value = value << 6 | (static_cast<unsigned char>(text[at++]) & 0x3F);
    }
    static constexpr long least[] = {0, 0x80, 0x800, 0x10000};
    if (value < least[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        at = start;
        return -1;
    }
    return value;
}

inline void append_utf8(std::string& out, long c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace frontend
}  // namespace murlane
