#include "engine/text.h"

#include <cstring>

namespace murlane {
namespace engine {

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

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
        if (count < max) out[count] = {line + start, i - start};
        ++count;
    }
    return count;
}

bool parse_decimal(const char* text, std::size_t length, double& out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Digits are gathered as one integer and scaled once, so that "12.34"
    // is the double nearest to 12.34.
    double mantissa = 0;
    double scale = 1;
    int digits = 0;
    bool point = false;
    for (; i < length; ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + (c - '0');
            if (point) scale *= 10;
            ++digits;
        } else {
            return false;
        }
    }
    if (digits == 0 || digits > 15) return false;
    out = (negative ? -mantissa : mantissa) / scale;
    return true;
}

}  // namespace engine
}  // namespace murlane
