#include "convert/runtime.h"

#include <new>

#include "platform/interrupt.h"

namespace murlane {

// Declared by the driver, which owns the running conversion.
void abandon_running_conversion(conversion& c);

namespace {
// How often a waiting call asks whether its caller wants it to stop.
constexpr std::chrono::milliseconds wait_interval{50};
}  // namespace

runtime& process_runtime() {
    static runtime the_runtime;
    return the_runtime;
}

runtime_call::runtime_call() {
    std::timed_mutex& lock = process_runtime().lock;
    while (!lock.try_lock_for(wait_interval))
        if (platform::interrupted(true)) return;
    held_ = true;
}

runtime_call::~runtime_call() {
    if (held_) process_runtime().lock.unlock();
}

void set_bundled_engine(const char* path) { process_runtime().voices.set_bundled_engine(path); }

bool guard_mapped_file(const char* path) {
    platform::file_stamp stamp;
    if (platform::calls.regular_stamp(path, &stamp) != 0) return false;
    return process_runtime().mapped.add({stamp.device, stamp.inode});
}

// The thread that held the lock is not in the child: the lock is made anew.
void runtime_after_fork_in_child() {
    runtime& r = process_runtime();
    if (r.running != nullptr) abandon_running_conversion(*r.running);
    r.running = nullptr;
    r.synthesizer.forget();
    new (&r.lock) std::timed_mutex;
    new (&r.mapped.others_lock) std::mutex;
}

}  // namespace murlane
