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

// A plain decimal number: an optional sign, digits, an optional point and
// digits. No exponent, no infinity, no NaN, whatever the locale.
bool parse_decimal(const char* text, std::size_t length, double& out);

}  // namespace engine
}  // namespace murlane
