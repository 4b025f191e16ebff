// Speech rendered by the engine under test, driven as the conversion
// driver drives it: a line at a time, draining whenever write_MBR stops
// asking for more, then a flush.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace engine_test {

constexpr double samples_per_ms = 22.05;

struct rendered {
    std::vector<short> samples;
    int status = 0;  // the first negative read_MBR, or 0
    std::string error;
};

rendered render(const std::vector<std::string>& lines, float volume = 1.0f);
// The lines of a pho file, to be spoken as one run.
std::vector<std::string> pho_file(const char* path);

inline std::size_t at_ms(double ms) { return static_cast<std::size_t>(std::llround(ms * samples_per_ms)); }

}  // namespace engine_test
