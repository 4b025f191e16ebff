// One line of pho text: "phoneme duration_ms [position_percent pitch_hz]...",
// a comment, a ratio setting or a flush.
#pragma once

#include <array>
#include <cstddef>

#include "engine/voice.h"

namespace murlane {
namespace engine {

constexpr int max_pitch_points = 32;

struct pho_line {
    enum class type { blank, comment, flush, time_ratio, pitch_ratio, phone };
    type kind;
    const phone_name* phone;  // kind == phone
    double duration_ms;
    int points;
    std::array<double, max_pitch_points> position;  // percent of the duration, rising
    std::array<double, max_pitch_points> hz;
    double ratio;  // time_ratio or pitch_ratio
};

// Parses `line` (NUL-terminated). On a fault returns false with a short
// text in `error`, such as "unknown phoneme 'xq'".
bool parse_pho_line(const char* line, const voice& v, pho_line& out, char* error, std::size_t error_size);

}  // namespace engine
}  // namespace murlane
