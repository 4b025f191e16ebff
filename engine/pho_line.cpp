#include "engine/pho_line.h"

#include <cstdio>
#include <cstring>

#include "engine/text.h"

namespace murlane {
namespace engine {

namespace {

// Phoneme and duration, then a position and a pitch for each point: 2 + 2 * 32 = 66.
constexpr int max_fields = 2 + 2 * max_pitch_points;
constexpr double max_pitch_hz = 2000;

bool fault(char* error, std::size_t size, const char* what, const field* about = nullptr) {
    if (about != nullptr) {
        char shown[4 * 24 + 1];
        show_visibly(*about, 24, shown, sizeof shown);
        std::snprintf(error, size, "%s '%s'", what, shown);
    } else {
        std::snprintf(error, size, "%s", what);
    }
    return false;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// ";; T=1.2" or ";; F=0.9": a ratio for the rest of the run; any other
// comment is ignored.
bool comment(const char* text, std::size_t length, pho_line& out, char* error, std::size_t size) {
    out.kind = pho_line::type::comment;
    // The caller has seen the first ';'; without a second one the line is a plain comment.
    if (length < 2 || text[1] != ';') return true;
    field f[2];
    if (split_fields(text + 2, length - 2, f, 2) != 1 || f[0].length < 2 || f[0].text[1] != '=')
        return true;
    const char which = f[0].text[0];
    if (which != 'T' && which != 'F') return true;
    const field value{f[0].text + 2, f[0].length - 2};
    if (!parse_decimal(value.text, value.length, out.ratio)) return fault(error, size, "bad number", &value);
    if (out.ratio <= 0 || out.ratio > 100) return fault(error, size, "ratio out of range", &value);
    out.kind = which == 'T' ? pho_line::type::time_ratio : pho_line::type::pitch_ratio;
    return true;
}

}  // namespace

bool parse_pho_line(const char* line, const voice& v, pho_line& out, char* error, std::size_t error_size) {
    const std::size_t length = std::strlen(line);
    field f[max_fields];
    const int n = split_fields(line, length, f, max_fields);
    out.points = 0;
    if (n == 0) {
        out.kind = pho_line::type::blank;
        return true;
    }
    // The length passed on runs from the first field to the line's end: a field at offset 2 of 10
    // characters leaves 8.
    if (f[0].text[0] == ';')
        return comment(f[0].text, length - static_cast<std::size_t>(f[0].text - line), out, error, error_size);
    if (n == 1 && f[0].equals("#")) {
        out.kind = pho_line::type::flush;
        return true;
    }
    out.kind = pho_line::type::phone;
    out.phone = v.find(f[0].text, f[0].length);
    if (out.phone == nullptr) return fault(error, error_size, "unknown phoneme", &f[0]);
    if (n < 2) return fault(error, error_size, "missing duration");
    // Must come before anything indexes f by n, which has room for max_fields only; it also keeps
    // the points within their arrays.
    if (n > max_fields) return fault(error, error_size, "too many pitch points");
    // Whole pairs leave n even: with n = 5, f[4] is a position with no pitch after it.
    if (n % 2 != 0) return fault(error, error_size, "pitch point without a pitch", &f[n - 1]);
    if (!parse_decimal(f[1].text, f[1].length, out.duration_ms))
        return fault(error, error_size, "bad number", &f[1]);
    if (out.duration_ms < 0) return fault(error, error_size, "negative duration", &f[1]);
    if (out.duration_ms > 60000) return fault(error, error_size, "duration over a minute", &f[1]);
    for (int i = 2; i < n; i += 2) {
        double position, hz;
        if (!parse_decimal(f[i].text, f[i].length, position)) return fault(error, error_size, "bad number", &f[i]);
        if (!parse_decimal(f[i + 1].text, f[i + 1].length, hz))
            return fault(error, error_size, "bad number", &f[i + 1]);
        if (position < 0 || position > 100) return fault(error, error_size, "position outside 0..100", &f[i]);
        if (hz <= 0 || hz > max_pitch_hz) return fault(error, error_size, "pitch out of range", &f[i + 1]);
        // Keep the points in order of position; a line has only a few.
        int at = out.points++;
        // Only strictly greater positions move up, so equal ones stay in written order: 50, 20, 50
        // becomes 20, 50, 50, the later 50 last.
        while (at > 0 && out.position[static_cast<std::size_t>(at - 1)] > position) {
            out.position[static_cast<std::size_t>(at)] = out.position[static_cast<std::size_t>(at - 1)];
            out.hz[static_cast<std::size_t>(at)] = out.hz[static_cast<std::size_t>(at - 1)];
            --at;
        }
        out.position[static_cast<std::size_t>(at)] = position;
        out.hz[static_cast<std::size_t>(at)] = hz;
    }
    return true;
}

bool pho_line_pieces::add(const char* piece) {
    before_last_ = state_;
    state& now = state_;
    const char* p = piece;
    for (; *p != '\0'; ++p) {
        if (is_blank(*p)) {
            now.after_blank = now.length > 0;
            continue;
        }
        if (now.full) continue;
        if (now.length == 0) now.comment = *p == ';';
        const std::size_t needed = now.after_blank ? 2 : 1;
        if (now.length + needed > capacity) {
            // Past its start a comment is only a comment; a line of phone
            // and pitch fields that does not fit is a fault.
            if (now.comment) now.length = 1;
            now.full = true;
            continue;
        }
        if (now.after_blank) text_[now.length++] = ' ';
        now.after_blank = false;
        text_[now.length++] = *p;
    }
    // The line ends with the piece that ends in a line feed; one inside a
    // piece is a blank, as it always was.
    return p != piece && p[-1] == '\n';
}

}  // namespace engine
}  // namespace murlane
