// Where a conversion writes its WAV: a file, or memory the caller grows.
#pragma once

#include <cstddef>

#include "platform/file.h"

namespace murlane {

// The caller's memory for a WAV made in memory.
struct memory_output {
    // Makes the buffer hold at least `capacity` bytes, keeping what it
    // holds; returns its start, which may have moved, or null when there is
    // no memory for it (then nothing more is written to it).
    char* (*grow)(void* context, std::size_t capacity);
    void* context;
    // Set by the conversion: the WAV's length.
    std::size_t size;
};

class wav_output {
public:
    wav_output() = default;
    wav_output(const wav_output&) = delete;
    wav_output& operator=(const wav_output&) = delete;

    bool open(const char* path, const platform::output_guard* guard) { return file_.open(path, guard); }
    // A new file beside `path`, to replace it (create_beside); its name goes
    // to `name`.
    bool open_beside(const char* path, const platform::output_guard* guard, char* name) {
        return file_.open_beside(path, guard, name);
    }
    void write_to(memory_output& memory);
    // Memory's only failure is a buffer that cannot grow.
    bool in_memory() const { return memory_ != nullptr; }

    bool write(const void* data, std::size_t size);
    // Writes the header over the placeholder at the start.
    bool overwrite_start(const void* data, std::size_t size);
    // Drops what an old file held past what was written.
    bool drop_old_bytes();
    // False when anything written may be lost.
    bool close();
    // Lets go of the file without writing what is buffered: for a child of
    // a fork, whose bytes are the parent's to write.
    void abandon() { file_.abandon(); }

private:
    platform::file_writer file_;
    memory_output* memory_ = nullptr;
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t position_ = 0;
};

}  // namespace murlane
