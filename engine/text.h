// Small helpers for the engine's two text formats: fields and numbers.
#pragma once

#include <cstddef>

namespace murlane {
namespace engine {

struct field {
    const char* text;
    std::size_t length;
    bool equals(const char* word) const;
};

// Splits `line` at blanks, tabs, CRs and line feeds into at most `max`
// fields; returns how many there are (more than `max` means too many).
int split_fields(const char* line, std::size_t length, field* out, int max);

// The field's first `max_bytes` bytes (cut at a character) for a message,
// NUL-terminated in `out`: bytes a reader would not see or could not tell
// apart, such as control characters, a byte-order mark, other invisible
// characters and bytes that are no UTF-8, written as \xHH. `size` of 4 *
// max_bytes + 1 always holds it.
void show_visibly(const field& f, std::size_t max_bytes, char* out, std::size_t size);

// A number as C's "%f" reads the pho text in the C locale: an optional
// sign, digits with an optional point, an optional exponent (1e2, 2.5E-1),
// the whole field. Never the locale's decimal comma; no hexadecimal,
// infinity or NaN, and nothing beyond a double's range.
bool parse_decimal(const char* text, std::size_t length, double& out);

}  // namespace engine
}  // namespace murlane
