// Speech rendered by the engine under test, fed as a driver would feed it.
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
    int refused = 0;  // write_MBR results of 0: lines passed again
};

// How the text reaches the engine: a line at a time with every sample read
// between; as the conversion driver does, writing until a line is refused,
// then reading everything and passing that line again; or reading a single
// small block whenever a line is refused.
enum class feeding { line_by_line, until_refused, one_block_when_refused };

rendered render(const std::vector<std::string>& lines, float volume = 1.0f,
                feeding how = feeding::until_refused, const std::string& voice = VOICE_PATH);
// The lines of a pho file, to be spoken as one run.
std::vector<std::string> pho_file(const char* path);

inline std::size_t at_ms(double ms) { return static_cast<std::size_t>(std::llround(ms * samples_per_ms)); }

}  // namespace engine_test
