#include <cstring>

#include "platform/platform.h"

namespace murlane {
namespace platform {

namespace {

// One row per call: its name, and how its slot in `calls` is set and read
// as the one type the table by name sees them all as (each converted back
// to its own type before a call, as SQLite's are).
struct named_call {
    const char* name;
    void (*set)(any_call call);
    any_call (*get)();
};

const named_call* named_calls() {
    static const named_call table[] = {
#define MURLANE_NAMED_CALL(result, name, parameters, failed)                                          \
    {#name,                                                                                          \
     [](any_call call) {                                                                             \
         calls.name = call != nullptr ? reinterpret_cast<decltype(calls.name)>(call) : system_calls.name; \
     },                                                                                              \
     [] { return reinterpret_cast<any_call>(calls.name); }},
        MURLANE_PLATFORM_CALLS(MURLANE_NAMED_CALL)
#undef MURLANE_NAMED_CALL
        {nullptr, nullptr, nullptr},
    };
    return table;
}

const named_call* find(const char* name) {
    for (const named_call* c = named_calls(); c->name != nullptr; ++c)
        if (std::strcmp(c->name, name) == 0) return c;
    return nullptr;
}

}  // namespace

bool set_call(const char* name, any_call call) {
    const named_call* const c = find(name);
    if (c == nullptr) return false;
    c->set(call);
    return true;
}

any_call get_call(const char* name) {
    const named_call* const c = find(name);
    return c == nullptr ? nullptr : c->get();
}

const char* next_call(const char* name) {
    if (name == nullptr) return named_calls()->name;
    const named_call* const c = find(name);
    return c == nullptr ? nullptr : c[1].name;
}

}  // namespace platform
}  // namespace murlane
