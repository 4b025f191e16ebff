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
    // load_voice(), served from memory while the file at `path`, and the
    // base it names, each keep the stamp they had when they were read.
    bool load(const char* path, voice& out, char* error, std::size_t error_size, voice_path* base = nullptr);

    // Forgets the kept voice: a child forked while another thread was
    // filling it may have it half written.
    void forget() { kept_ = false; }

private:
    bool kept_ = false;
    voice_path path_{};  // a longer path is read every time
    file_stamp stamp_;
    voice_path base_{};  // empty when the voice names none
    file_stamp base_stamp_;
    voice voice_;
};

}  // namespace engine
}  // namespace murlane
