// What the library that speaks a voice says of it.
#pragma once

#include <array>

#include "convert/failure.h"
#include "platform/platform.h"

namespace murlane {

struct voice_description {
    std::array<char, 256> name;  // as the library reports it
    int rate;                    // samples per second
    std::array<char, platform::library_path_size> library;  // the file it was loaded from
};

// Loads the library that speaks `database`, opens a run with it, and asks,
// one call at a time per process, as a conversion (convert/runtime.h).
// Everything is released before it returns; a failure is recorded in `why`.
bool describe_voice(const char* database, voice_description& out, failure& why);

}  // namespace murlane
