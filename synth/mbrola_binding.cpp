#include "synth/mbrola_binding.h"

#include "platform/platform.h"

namespace murlane {

mbrola_entry_point_table mbrola_entry_points;

namespace {

template <typename Function>
bool resolve(void* library, const char* name, Function& slot) {
    // POSIX and Windows both hand out code addresses as data pointers.
    slot = reinterpret_cast<Function>(platform::calls.library_symbol(library, name));
    return slot != nullptr;
}

// The entry points of the library loaded last, which stay where they are
// while it stays loaded: the loader hands out the same handle, and nothing
// has been unloaded from the process since. Looking them up costs a short
// conversion more than its samples.
struct resolved_library {
    mbrola_entry_point_table table{};
    unsigned long long unloads = 0;
};
resolved_library resolved;

bool still_resolved(void* library) {
    unsigned long long unloads;
    return resolved.table.library == library && platform::unloads_so_far(unloads) && unloads == resolved.unloads;
}

}  // namespace

int load_mbrola(const char* library) {
    mbrola_entry_point_table& e = mbrola_entry_points;
    e.library = platform::calls.library_open(library);
    if (e.library == nullptr) return 0;
    if (still_resolved(e.library)) {
        e = resolved.table;
        return 1;
    }
    resolved.table.library = nullptr;

    // Every name is looked up, even after one is missing: the library is
    // usable only when all of them are there.
    bool complete = true;
#define MURLANE_RESOLVE(result, name, parameters) \
    complete = resolve(e.library, #name, e.name) && complete;
    MURLANE_MBROLA_ENTRY_POINTS(MURLANE_RESOLVE)
#undef MURLANE_RESOLVE
    if (complete) {
        resolve(e.library, mbrola::voice_file_entry_point, e.voiceFile_MBR);
        if (platform::unloads_so_far(resolved.unloads)) resolved.table = e;
        return 1;
    }

    platform::calls.library_close(e.library);
    e.library = nullptr;
    return 0;
}

// The parent's thread may have been filling the kept table.
void forget_mbrola() {
    mbrola_entry_points.library = nullptr;
    resolved.table.library = nullptr;
}

int unload_mbrola() {
    mbrola_entry_point_table& e = mbrola_entry_points;
    if (e.library == nullptr) return 0;
    const int result = platform::calls.library_close(e.library);
    e.library = nullptr;
    return result;
}

}  // namespace murlane
