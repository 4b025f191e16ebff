#include "convert/flush_lines.h"

#include <cstdlib>
#include <cstring>

namespace murlane {

namespace {

// The blanks scanf's " " skips, in the C locale.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

const char* skip_blanks(const char* p) {
    while (blank(*p)) ++p;
    return p;
}

// Whether `p` holds "<blanks>K<blanks>=<number>", which sets a ratio
// instead of naming a symbol.
bool sets_ratio(const char* p, char key) {
    p = skip_blanks(p);
    if (*p++ != key) return false;
    p = skip_blanks(p);
    if (*p++ != '=') return false;
    char* end = nullptr;
    std::strtof(p, &end);
    return end != p;
}

}  // namespace

void flush_lines::reset() {
    symbol_ = {};
    symbol_[0] = '#';
    at_line_start_ = true;
}

bool flush_lines::stored(const char* piece) {
    const bool line_start = at_line_start_;
    const std::size_t length = std::strlen(piece);
    at_line_start_ = length > 0 && piece[length - 1] == '\n';
    const char* rest = skip_blanks(piece);
    // The flush test comes first, as the synthesizer makes it. It applies to
    // a piece that continues a long line too: the synthesizer may read a
    // line in parts, and a flush counted in excess costs only a read.
    if (std::strncmp(rest, symbol_.data(), std::strlen(symbol_.data())) == 0) return true;
    if (line_start && rest[0] == ';' && rest[1] == ';') rename(rest + 2);
    return false;
}

// A ";;" command: T= and F= set ratios; "FLUSH name" renames the symbol.
void flush_lines::rename(const char* command) {
    if (sets_ratio(command, 'T') || sets_ratio(command, 'F')) return;
    const char* p = skip_blanks(command);
    constexpr char keyword[] = "FLUSH";
    if (std::strncmp(p, keyword, sizeof keyword - 1) != 0) return;
    p = skip_blanks(p + sizeof keyword - 1);
    std::size_t n = 0;
    while (p[n] != '\0' && !blank(p[n]) && n + 1 < symbol_.size()) ++n;
    if (n == 0) return;
    symbol_ = {};
    std::memcpy(symbol_.data(), p, n);
}

}  // namespace murlane
