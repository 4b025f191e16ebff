// How a long call learns that its caller wants it to end (Ctrl-C).
//
// The host (the Python module) sets a check for the length of a call. The
// platform layer asks it when a system call was interrupted by a signal,
// instead of simply retrying, so that a blocking open or read can end; the
// driver asks it at regular points of its work.
#pragma once

namespace murlane {
namespace platform {

// Non-zero when the call is to end. `now` is 1 when the answer is needed at
// once: after a system call was interrupted by a signal, and before a
// failure is reported (the synthesizer's own calls may have been
// interrupted); 0 at the driver's regular points, which come often: the host
// may answer those from a clock.
using interrupt_check = int (*)(int now);

// Sets the check for the calls the calling thread makes (null: none, they
// are never interrupted) and forgets any earlier answer.
void set_interrupt_check(interrupt_check check);

// Asks the calling thread's check; once it said yes, every later question
// is answered yes without asking again.
bool interrupted(bool now = false);

}  // namespace platform
}  // namespace murlane
