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
// text in `error`, such as "unknown phoneme 'xq'"; bytes a reader cannot
// see are shown escaped there.
bool parse_pho_line(const char* line, const voice& v, pho_line& out, char* error, std::size_t error_size);

// One line of pho text from the pieces a caller writes it in (the driver
// cuts a long line into pieces, and the real library joins them until the
// line feed). The blanks between fields are kept as one space, so a line of
// any length fits as long as its fields do; a comment keeps only its start,
// which is all a ratio setting needs.
class pho_line_pieces {
public:
    // Adds the next piece; true when it ends the line, which line() then holds.
    bool add(const char* piece);
    // Takes back the piece add() took last, which is to come again.
    void take_back() { state_ = before_last_; }
    void clear() { state_ = before_last_ = {}; }
    bool empty() const { return state_.length == 0 && !state_.full; }
    // False when the line's fields did not fit; line() is then no line.
    bool fits() const { return !state_.full || state_.comment; }
    // The line so far, NUL-terminated.
    const char* line() {
        text_[state_.length] = '\0';
        return text_.data();
    }

    static constexpr std::size_t capacity = 4096;

private:
    struct state {
        std::size_t length = 0;
        bool after_blank = false;  // a blank came after the last field
        bool comment = false;
        bool full = false;  // what comes next is dropped
    };
    state state_, before_last_;
    std::array<char, capacity + 1> text_;
};

}  // namespace engine
}  // namespace murlane
