/*
 * Cuts a line into fields and turns a field into a double, without copying or allocating. A field
 * points into the line it came from, so it has no NUL of its own and lasts only as long as that
 * buffer.
 */
#include "engine/text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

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
    // "5." and ".5" pass with one digit each; "." and "-" have none.
    if (digits == 0) return false;
    if (end < length && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < length && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        end = digits_from(exponent);
        if (end == exponent) return false;
    }
    // At least one digit was seen, so text[0] below exists.
    if (end != length) return false;
    // The grammar is checked above; from_chars rounds exactly and never
    // looks at the locale. It takes no '+'.
    const char* first = text[0] == '+' ? text + 1 : text;
    const std::from_chars_result read = std::from_chars(first, text + length, out);
    return read.ec == std::errc() && read.ptr == text + length && std::isfinite(out);
}

}  // namespace engine
}  // namespace murlane
