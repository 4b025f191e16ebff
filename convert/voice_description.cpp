/*
 * Asks the synthesizer library about one voice by opening a run with it and closing it again,
 * synthesizing nothing. The runtime's lock is held from before the library is chosen until return,
 * because the loaded library belongs to the whole process. Results are emptied first, so a failure
 * leaves the name empty and the rate 0, though the library path may already be filled in.
 */
#include "convert/voice_description.h"

#include <cstring>

#include "convert/runtime.h"

namespace murlane {

bool describe_voice(const char* database, voice_description& out, failure& why) {
    why = failure{};
    out.name[0] = out.library[0] = '\0';
    out.rate = 0;
    const runtime_call call;
    if (!call.held()) {
        why.stage = stage::interrupted;
        return false;
    }
    runtime& r = process_runtime();
    platform::file_stamp stamp;
    const bool stamped = platform::calls.regular_stamp(database, &stamp) == 0;
    // A failed stamp does not end the call: the library is chosen without one, and init_MBR
    // decides whether the voice opens.
    const char* const library = r.voices.library_for(database, stamped ? &stamp : nullptr);
    if (!r.synthesizer.load(library)) {
        why.stage = stage::library;
        why.message = &message::cannot_load_library;
        why.path = library;
        return false;
    }
    const mbrola_entry_point_table& mbrola = r.synthesizer.entry_points();
    if (!platform::calls.library_path(mbrola.library, out.library.data(), out.library.size())) out.library[0] = '\0';
    // The synthesizer takes a mutable pointer but does not change the text.
    const bool opened = mbrola.init_MBR(const_cast<char*>(database)) >= 0;
    if (opened) {
        out.rate = mbrola.getFreq_MBR();
        mbrola.getDatabaseInfo_MBR(out.name.data(), static_cast<int>(out.name.size()), 0);
        out.name.back() = '\0';
        // The real library's first item is the voice's whole notice: its
        // first line names it.
        out.name[std::strcspn(out.name.data(), "\r\n")] = '\0';
        mbrola.close_MBR();
    } else {
        // The error text is copied into `why` while the library is still loaded, before unload()
        // below.
        mbrola.lastErrorStr_MBR(why.library_error.data(), static_cast<int>(why.library_error.size()));
        why.library_error.back() = '\0';
        why.stage = stage::voice;
        why.message = &message::database_not_found;
        why.path = database;
    }
    r.synthesizer.unload();
    return opened;
}

}  // namespace murlane
