// Which synthesizer library speaks a voice: murlane's own voices are always
// spoken by the engine bundled with the module, whatever library the
// system's search order would find; any other database by that library.
#pragma once

#include <array>
#include <cstddef>

#include "mbrola_api/mbrola_api.h"
#include "platform/platform.h"

namespace murlane {

// What the process knows of voices: the bundled engine, and the answer for
// the voice looked at last. The process's own is the runtime's.
class voice_library {
public:
    // Names the bundled engine by its full path; the module does this once,
    // at import. Null or too long: none is bundled, and the search order
    // decides for every voice.
    void set_bundled_engine(const char* path);

    // Whether `database`, whose stamp the caller took (null: it names no
    // regular file), is a voice file of murlane's engine: a regular file
    // whose first line that is not blank or a comment, within its first
    // block, reads "murlane-voice 1". Only a regular file is opened: a FIFO,
    // a device or a missing file is handed on unread. The answer for the
    // file looked at last is kept while the file keeps its stamp, where the
    // stamp shows every change and is older than the file clock's tick.
    bool is_murlane_voice(const char* database, const platform::file_stamp* stamp);

    // The library to load for `database`: the bundled engine's path, or the
    // bare name the system's search order resolves.
    const char* library_for(const char* database, const platform::file_stamp* stamp);

    // The base the voice reads besides itself, as the library's `ask` tells
    // it (murlane's engine can; null: the library cannot), or null when it
    // reads none. Kept with the voice's answer while its stamp stands: the
    // base's name is written in the voice.
    const char* base_of(const char* database, const platform::file_stamp* stamp, mbrola::voiceFile_MBR_fn ask);

private:
    std::array<char, platform::library_path_size> bundled_engine_{};
    // The answer for the voice looked at last, while its file keeps the
    // stamp it had: a look costs one stat instead of an open and a read.
    std::array<char, platform::library_path_size> kept_path_{};
    platform::file_stamp kept_stamp_;
    bool kept_murlane_ = false;
    // The base of the voice asked last, kept while that voice stands.
    std::array<char, platform::library_path_size> base_path_{};
    platform::file_stamp base_stamp_;
    std::array<char, platform::library_path_size> base_{};
    // The header the engine wants first; comments may come before it, and
    // the bundled voices begin with some, so the first block is enough.
    static constexpr std::size_t first_block_size = 4096;
    std::array<char, first_block_size> block_;
};

}  // namespace murlane
