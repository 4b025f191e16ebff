#include "convert/failure.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace murlane {

const char* stage_name(stage s) {
    switch (s) {
        case stage::library: return "library";
        case stage::input: return "input";
        case stage::output: return "output";
        case stage::voice: return "voice";
        case stage::synthesis: return "synthesis";
        case stage::interrupted: return "interrupted";
        case stage::none: break;
    }
    return "none";
}

std::int64_t line_named(const char* text) {
    if (std::strncmp(text, "line ", 5) != 0 || !std::isdigit(static_cast<unsigned char>(text[5]))) return 0;
    char* end = nullptr;
    const long long n = std::strtoll(text + 5, &end, 10);
    return *end == ':' && n > 0 ? n : 0;
}

namespace {

// Appends to a buffer that is always NUL-terminated, cutting what does not fit.
struct line_builder {
    char* buffer;
    std::size_t size;
    std::size_t used = 0;

    void add(const char* text, std::size_t length) {
        if (used + 1 >= size) return;
        const std::size_t n = length < size - 1 - used ? length : size - 1 - used;
        std::memcpy(buffer + used, text, n);
        used += n;
        buffer[used] = '\0';
    }
    void add(const char* text) { add(text, std::strlen(text)); }
    void add_number(std::int64_t n) {
        char digits[24];
        std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(n));
        add(digits);
    }
    // The library's text on the same line: its line feeds become spaces,
    // trailing blanks go.
    void add_library_text(const char* text) {
        std::size_t length = std::strlen(text);
        while (length > 0 && std::isspace(static_cast<unsigned char>(text[length - 1]))) --length;
        for (std::size_t i = 0; i < length; ++i) add(text[i] == '\n' || text[i] == '\r' ? " " : text + i, 1);
    }
    // A label with a line number in it: English puts the number after its
    // words ("line 8: "), Japanese before ("8 行目: ").
    void add_numbered(bool japanese, const char* english, const char* japanese_after, std::int64_t n) {
        if (!japanese) add(english);
        add_number(n);
        add(japanese ? japanese_after : ": ");
    }
};

}  // namespace

std::size_t describe(const failure& f, bool japanese, char* buffer, std::size_t size) {
    if (size == 0) return 0;
    buffer[0] = '\0';
    line_builder out{buffer, size};
    if (f.path != nullptr) {
        out.add(f.path);
        out.add(": ");
    }
    const char* text = f.library_error.data();
    if (f.stage == stage::synthesis && text[0] != '\0') {
        if (f.library_line > 0) {
            // The library counts from the start of its segment; the whole
            // input's line stands in its place.
            const char* rest = std::strchr(text, ':') + 1;
            while (*rest == ' ') ++rest;
            out.add_numbered(japanese, "line ", " 行目: ", f.library_line);
            out.add_library_text(rest);
        } else {
            if (f.line > 0) out.add_numbered(japanese, "the segment from line ", " 行目からの区間: ", f.line);
            out.add_library_text(text);
        }
        return out.used;
    }
    if (f.message != nullptr) out.add(japanese ? f.message->japanese : f.message->english);
    if (f.os_error != 0 && f.os_error_text[0] != '\0') {
        out.add(": ");
        out.add(f.os_error_text.data());
    }
    if (text[0] != '\0') {
        out.add(": ");
        out.add_library_text(text);
    }
    return out.used;
}

}  // namespace murlane
