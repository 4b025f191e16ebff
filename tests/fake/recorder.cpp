/*
 * Holds one global set of settings, counters and call text, which tests and the fake share through
 * the pointers and functions below.
 */
#include "tests/fake/recorder.h"

#include <cstring>
#include <string>

namespace {
fake_settings settings;
fake_state state;
std::string calls;
}  // namespace

extern "C" {

fake_settings* fake_settings_get() { return &settings; }
fake_state* fake_state_get() { return &state; }

void fake_reset() {
    std::memset(&settings, 0, sizeof settings);
    settings.samples_per_line = 3;
    settings.rate = 22050;
    std::strcpy(settings.error_text, "fake failure");
    // The load count survives a reset, so a later unload still balances its load.
    const int loaded = state.loaded;
    std::memset(&state, 0, sizeof state);
    state.loaded = loaded;
    calls.clear();
}

void fake_log(const char* line) {
    calls += line;
    calls += '\n';
}

// The pointer is good only until the next fake_log or fake_reset changes the string.
const char* fake_calls() { return calls.c_str(); }
}
