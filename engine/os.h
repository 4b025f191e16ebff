// What the engine asks of the operating system itself, one implementation
// per platform (os_posix.cpp, os_windows.cpp). The engine is a library of
// its own, so it does not share the core's call table.
#pragma once

#include <cstdint>

#include "platform/file_stamp.h"

namespace murlane {
namespace engine {

// Tells one version of a file from another without reading it. The
// modification time can be put back (touch -r, rsync, editors that keep
// times); the change time cannot.
using file_stamp = platform::file_stamp;

// The stamp of the file at `path`; false when it cannot be examined.
bool stamp_file(const char* path, file_stamp& out);

// Calls `in_child` in the child of every fork() the process makes, before
// fork() returns there; Windows has no fork.
void at_fork_child(void (*in_child)());

// How to make the real synthesizer's library found instead of this engine,
// for the message that a voice is the real one's.
extern const char* const real_library_hint;

// Keeps the engine mapped after the caller's last unload, so that what it
// read once (the voice) is there for the next load. On ELF systems the link
// flag -z nodelete does this already.
void stay_loaded();

}  // namespace engine
}  // namespace murlane
