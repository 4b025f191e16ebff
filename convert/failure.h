// Why a conversion failed, recorded for a caller that tells it itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "convert/messages.h"

namespace murlane {

// The synthesizer's lines and its error text share one buffer size: 259
// bytes and the NUL.
constexpr std::size_t synthesis_line_size = 260;

// The part of the work that failed.
enum class stage { none, library, input, output, voice, synthesis, interrupted };

// "library", "input", ...: the names callers see.
const char* stage_name(stage s);

struct failure {
    murlane::stage stage = stage::none;
    // What convert prints for it (null fields: nothing).
    const message::text* message = nullptr;
    // The file concerned, borrowed from the caller (null: none, as for
    // output in memory).
    const char* path = nullptr;
    // The line of the whole input where the failing segment starts; 0 when
    // the failure came before or after the segments.
    std::int64_t line = 0;
    // The library's own text (lastErrorStr_MBR), or murlane's, as given;
    // convert prints it as it stands.
    std::array<char, synthesis_line_size> library_error{};
    // The line of the whole input that text speaks of; 0 when it names none.
    std::int64_t library_line = 0;
    // For the file stages (input, output, voice), the system's reason as an
    // errno value (ENOENT, EACCES, EISDIR...), and its text; 0 and empty
    // when the system gave none (a file refused by murlane's own guard, a
    // buffer in memory). Windows' reasons are given as the same values.
    int os_error = 0;
    std::array<char, 128> os_error_text{};
};

// The failure in one line, in English or in Japanese (UTF-8): the file, the
// line, the reason and the library's text, as in
// "in.pho: line 8: unknown phoneme 'xx'". Returns the length, cut to fit.
std::size_t describe(const failure& f, bool japanese, char* buffer, std::size_t size);

// The number N of a text that begins "line N:" (as the default engine words
// a fault in the pho text), else 0.
std::int64_t line_named(const char* library_text);

}  // namespace murlane
