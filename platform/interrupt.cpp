#include "platform/interrupt.h"

namespace murlane {
namespace platform {

namespace {
// The caller's, so per thread: one thread may wait for the process's one
// call at a time while another converts, each asking its own caller.
thread_local interrupt_check check_in_use = nullptr;
thread_local bool requested = false;
}  // namespace

void set_interrupt_check(interrupt_check check) {
    check_in_use = check;
    requested = false;
}

bool interrupted(bool now) {
    if (!requested && check_in_use != nullptr) requested = check_in_use(now ? 1 : 0) != 0;
    return requested;
}

}  // namespace platform
}  // namespace murlane
