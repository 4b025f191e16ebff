#include "engine/text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace murlane {
namespace engine {

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

namespace {

// The length of the UTF-8 character at `p` (at most `left` bytes), or 0 when
// the bytes there are not one.
std::size_t utf8_length(const unsigned char* p, std::size_t left, std::uint32_t& code) {
    const unsigned char c = p[0];
    std::size_t n;
    if (c >= 0xc2 && c <= 0xdf) n = 2, code = c & 0x1fu;
    else if (c >= 0xe0 && c <= 0xef) n = 3, code = c & 0x0fu;
    else if (c >= 0xf0 && c <= 0xf4) n = 4, code = c & 0x07u;
    else return 0;
    if (n > left) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xc0) != 0x80) return 0;
        code = code << 6 | (p[i] & 0x3fu);
    }
    const bool overlong = (n == 3 && code < 0x800) || (n == 4 && code < 0x10000);
    return overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) ? 0 : n;
}

// Characters that show nothing, or look like a blank: C1 controls, the
// no-break space, the soft hyphen, the zero-width and direction marks,
// the line and paragraph separators, the word joiner and the byte-order mark.
bool is_invisible(std::uint32_t code) {
    return (code >= 0x80 && code <= 0xa0) || code == 0xad || (code >= 0x2000 && code <= 0x200f) ||
           (code >= 0x2028 && code <= 0x202f) || (code >= 0x2060 && code <= 0x206f) || code == 0xfeff;
}

}  // namespace

void show_visibly(const field& f, std::size_t max_bytes, char* out, std::size_t size) {
    static const char hex[] = "0123456789abcdef";
    const auto* text = reinterpret_cast<const unsigned char*>(f.text);
    const std::size_t end = f.length < max_bytes ? f.length : max_bytes;
    std::size_t used = 0;
    auto put = [&](char c) {
        if (used + 1 < size) out[used++] = c;
    };
    for (std::size_t i = 0; i < end;) {
        std::uint32_t code = text[i];
        std::size_t n = text[i] < 0x80 ? 1 : utf8_length(text + i, f.length - i, code);
        if (n > 1 && i + n > end) break;  // a character cut by the limit
        const bool visible = n == 1 ? code >= 0x20 && code < 0x7f : n > 1 && !is_invisible(code);
        if (n == 0) n = 1;
        for (std::size_t k = 0; k < n; ++k, ++i) {
            if (visible) {
                put(static_cast<char>(text[i]));
            } else {
                put('\\');
                put('x');
                put(hex[text[i] >> 4]);
                put(hex[text[i] & 0xf]);
            }
        }
    }
    if (size > 0) out[used] = '\0';
}

bool field::equals(const char* word) const {
    return std::strlen(word) == length && std::memcmp(text, word, length) == 0;
}

int split_fields(const char* line, std::size_t length, field* out, int max) {
    int count = 0;
    std::size_t i = 0;
    while (i < length) {
        while (i < length && is_blank(line[i])) ++i;
        if (i == length) break;
        const std::size_t start = i;
        while (i < length && !is_blank(line[i])) ++i;
        // Counting goes on past `max` while storing stops: "a b c" with `max` 2 stores a and b and
        // returns 3, so a caller must compare the count before reading the fields.
        if (count < max) out[count] = {line + start, i - start};
        ++count;
    }
    return count;
}

bool parse_decimal(const char* text, std::size_t length, double& out) {
    auto digits_from = [&](std::size_t i) {
        while (i < length && text[i] >= '0' && text[i] <= '9') ++i;
        return i;
    };
    std::size_t i = 0;
    if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t end = digits_from(i);
    std::size_t digits = end - i;
    if (end < length && text[end] == '.') {
        const std::size_t fraction = end + 1;
        end = digits_from(fraction);
        digits += end - fraction;
    }
    if (digits == 0) return false;
    if (end < length && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < length && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        end = digits_from(exponent);
        if (end == exponent) return false;
    }
    if (end != length) return false;
    // Whole numbers of a few digits, as most of a pho's are, are exact in a
    // double digit by digit: what from_chars would give, for less.
    if (digits == end - (text[0] == '+' || text[0] == '-') && digits <= 15) {
        double value = 0;
        for (std::size_t k = length - digits; k < length; ++k) value = value * 10 + (text[k] - '0');
        out = text[0] == '-' ? -value : value;
        return true;
    }
    // The grammar is checked above; from_chars rounds exactly and never
    // looks at the locale. It takes no '+'.
    const char* first = text[0] == '+' ? text + 1 : text;
    const std::from_chars_result read = std::from_chars(first, text + length, out);
    return read.ec == std::errc() && read.ptr == text + length && std::isfinite(out);
}

}  // namespace engine
}  // namespace murlane
