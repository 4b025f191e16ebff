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

    // Just the base the voice at `path` names: from memory while the kept
    // voice is that file as it is now, without copying the voice; read into
    // `scratch` otherwise, as load() reads it.
    bool base_of(const char* path, voice& scratch, voice_path& base, char* error, std::size_t error_size);

    // Forgets the kept voice: a child forked while another thread was
    // filling it may have it half written.
    void forget() { kept_ = false; }

private:
    // Whether the kept voice is the file at `path` as it is now; `now` gets
    // the file's stamp, `stamped` whether it has one.
    bool fresh(const char* path, file_stamp& now, bool& stamped) const;

    bool kept_ = false;
    voice_path path_{};  // a longer path is read every time
    file_stamp stamp_;
    voice_path base_{};  // empty when the voice names none
    file_stamp base_stamp_;
    voice voice_;
};

}  // namespace engine
}  // namespace murlane
