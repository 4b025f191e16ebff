// Loads the synthesizer library for the length of one conversion.
#pragma once

#include "mbrola_api/mbrola_api.h"
#include "platform/platform.h"

namespace murlane {

struct mbrola_entry_point_table {
    void* library;  // null when no library is loaded
#define MURLANE_DECLARE_SLOT(result, name, parameters) mbrola::name##_fn name;
    MURLANE_MBROLA_ENTRY_POINTS(MURLANE_DECLARE_SLOT)
#undef MURLANE_DECLARE_SLOT
    // murlane's own engine's extra entry point; null where the library has none.
    mbrola::voiceFile_MBR_fn voiceFile_MBR;
};

// One synthesizer library at a time: its handle and entry points, valid
// only between a successful load() and the next unload(). The process's
// own is the runtime's (convert/runtime.h); a test or a tool may have its
// own, used by one thread at a time.
class synthesizer_binding {
public:
    // Loads `library` (a bare name, which the system's search order
    // resolves, or a path) and resolves all 23 entry points: 1 when every
    // one was found, else 0 with nothing left loaded; then the engine's
    // own, where the library has it. A library that has stayed loaded, and
    // the loader unchanged since its last load (the engine keeps itself
    // mapped), keeps the entry points found then. Call only while unloaded.
    int load(const char* library = platform::synthesizer_library);

    // Unloads the library: the platform's result (non-zero on success), or
    // 0 when nothing was loaded.
    int unload();

    // Forgets the loaded library without unloading it: for a child forked
    // while another thread of its parent had it loaded, where unloading
    // could wait for a lock that thread held.
    void forget();

    const mbrola_entry_point_table& entry_points() const { return table_; }

private:
    mbrola_entry_point_table table_{};
    // The entry points of the library loaded last, and the loader's
    // generation then: while both stand, a load finds them again.
    mbrola_entry_point_table kept_{};
    platform::loader_generation kept_generation_;
};

}  // namespace murlane
