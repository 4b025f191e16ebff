// Which lines of a run the synthesizer takes as flush lines, read as it
// reads them: after blanks, the flush symbol ("#" until a ";; FLUSH name"
// line renames it for the rest of the run).
#pragma once

#include <array>

namespace murlane {

class flush_lines {
public:
    flush_lines() { reset(); }

    // A new run: the symbol is "#" again.
    void reset();

    // Takes the next piece the synthesizer stored, in order; true when it
    // may begin a flush line.
    bool stored(const char* piece);

private:
    void rename(const char* command);

    // The synthesizer keeps at most 99 bytes of a new name.
    std::array<char, 100> symbol_;
    bool at_line_start_ = true;
};

}  // namespace murlane
