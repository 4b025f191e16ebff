#include "synth/mbrola_binding.h"

#include "platform/platform.h"

namespace murlane {

namespace {

template <typename Function>
bool resolve(void* library, const char* name, Function& slot) {
    // POSIX and Windows both hand out code addresses as data pointers.
    slot = reinterpret_cast<Function>(platform::calls.library_symbol(library, name));
    return slot != nullptr;
}

}  // namespace

// The entry points of a library that stayed loaded stay where they are
// while the loader hands out the same handle and has changed nothing since:
// looking them up costs a short conversion more than its samples.
int synthesizer_binding::load(const char* library) {
    mbrola_entry_point_table& e = table_;
    e.library = platform::calls.library_open(library);
    if (e.library == nullptr) return 0;
    platform::loader_generation now;
    const bool told = platform::calls.loader_generation_now(now);
    if (told && kept_.library == e.library && now == kept_generation_) {
        e = kept_;
        return 1;
    }
    kept_.library = nullptr;

    // Every name is looked up, even after one is missing: the library is
    // usable only when all of them are there.
    bool complete = true;
#define MURLANE_RESOLVE(result, name, parameters) \
    complete = resolve(e.library, #name, e.name) && complete;
    MURLANE_MBROLA_ENTRY_POINTS(MURLANE_RESOLVE)
#undef MURLANE_RESOLVE
    if (complete) {
        resolve(e.library, mbrola::voice_file_entry_point, e.voiceFile_MBR);
        if (told) {
            kept_ = e;
            kept_generation_ = now;
        }
        return 1;
    }

    platform::calls.library_close(e.library);
    e.library = nullptr;
    return 0;
}

// The parent's thread may have been filling the kept table.
void synthesizer_binding::forget() {
    table_.library = nullptr;
    kept_.library = nullptr;
}

int synthesizer_binding::unload() {
    if (table_.library == nullptr) return 0;
    const int result = platform::calls.library_close(table_.library);
    table_.library = nullptr;
    return result;
}

}  // namespace murlane
