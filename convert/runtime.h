// What murlane keeps for the whole life of the process, in one object, and
// the lock that lets one call at a time use it.
//
// One call at a time per process: convert_file, convert_memory and
// describe_voice each hold the runtime's lock for their whole length (the
// synthesizer library holds one run per process). A call from another
// thread waits for it, asking its caller's interrupt check between two
// looks (platform/interrupt.h), and ends as interrupted when told to. A
// call made from inside a call on the same thread (a signal handler's)
// would wait for itself: the host refuses those.
#pragma once

#include <chrono>
#include <mutex>

#include "platform/platform.h"
#include "synth/mbrola_binding.h"
#include "synth/voice_library.h"

namespace murlane {

class conversion;

struct runtime {
    std::timed_mutex lock;
    // The conversion in progress, for a child forked during it.
    conversion* running = nullptr;
    // The synthesizer library of the call in progress, and the entry points
    // of the last one loaded.
    synthesizer_binding synthesizer;
    // Which voices are murlane's, and the bundled engine.
    voice_library voices;
    // The files the process has mapped, which no output may be.
    platform::mapped_files mapped;
};

// The process's one runtime.
runtime& process_runtime();

// Holds the runtime's lock for as long as it lives, once it could take it.
class runtime_call {
public:
    // Waits for the lock, asking the calling thread's interrupt check
    // between two looks; held() is false when the caller asked to stop.
    runtime_call();
    ~runtime_call();
    runtime_call(const runtime_call&) = delete;
    runtime_call& operator=(const runtime_call&) = delete;
    bool held() const { return held_; }

private:
    bool held_ = false;
};

// The module names the bundled engine once, at import, before any call.
void set_bundled_engine(const char* path);

// Keeps every output off `path`, a file the process has mapped otherwise
// than as a shared object (MeCab's dictionary), from now on: named by the
// code that mapped it, from any thread. False when it cannot be: a path
// that names no regular file, or no room left in the record.
bool guard_mapped_file(const char* path);

// For the host's fork handler, in the child of a fork made while another
// thread converted: closes the files that conversion held, writing and
// removing nothing, forgets its library and run, which are the parent's,
// and frees the lock that thread held, so that the child can convert.
void runtime_after_fork_in_child();

}  // namespace murlane
