// The voice read last, kept for the next run. The engine stays mapped
// between conversions, and reading a voice file costs about as much as
// speaking a short line.
#pragma once

#include <array>
#include <cstddef>

#include "engine/os.h"
#include "engine/voice.h"

namespace murlane {
namespace engine {

class voice_cache {
public:
    // load_voice(), served from memory while the file at `path` keeps the
    // device, inode, size and modification time it had when it was read.
    bool load(const char* path, voice& out, char* error, std::size_t error_size);

private:
    bool kept_ = false;
    std::array<char, 1024> path_{};  // a longer path is read every time
    file_stamp stamp_;
    voice voice_;
};

}  // namespace engine
}  // namespace murlane
