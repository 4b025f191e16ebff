#include "platform/interrupt.h"

namespace murlane {
namespace platform {

namespace {
// Conversions run one at a time, so one record serves the process.
interrupt_check check_in_use = nullptr;
bool requested = false;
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
