// An owned file handle, and a buffered writer over one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace murlane {
namespace platform {

// Closes its handle when it goes, ignoring the result; close() reports it.
class file {
public:
    file() = default;
    file(const file&) = delete;
    file& operator=(const file&) = delete;
    ~file() { close(); }

    bool is_open() const { return handle_ != no_file; }
    file_handle handle() const { return handle_; }
    void reset(file_handle handle) {
        close();
        handle_ = handle;
    }
    bool close();

private:
    file_handle handle_ = no_file;
};

// Writes without translation through a fixed buffer, to a file it opened.
// Once a write fails the writer stays failed, and so do close() and
// flush().
class file_writer {
public:
    file_writer() = default;
    file_writer(const file_writer&) = delete;
    file_writer& operator=(const file_writer&) = delete;
    ~file_writer() { close(); }

    // Opens `path` as open_write does (a regular file locked).
    bool open(const char* path, const output_guard* guard = nullptr);
    // Opens a new file beside `path` to replace it (create_beside), whose
    // name goes to `name`.
    bool open_beside(const char* path, const output_guard* guard, char* name);
    bool write(const void* data, std::size_t size);
    bool flush();
    // Writes `size` bytes over the first ones written: in the buffer while
    // none of them has left it (a regular file's), else in the file.
    bool overwrite_start(const void* data, std::size_t size);
    // Drops the bytes of a regular file past those written, which it held
    // before; the rest is left alone.
    bool drop_old_bytes();
    // What opening the file told.
    const file_facts& facts() const { return facts_; }
    // Flushes and closes; false when anything written may be lost.
    bool close();
    // Closes without writing what is buffered: for a child that inherited
    // the writer from a fork, whose bytes are the parent's to write.
    void abandon() {
        used_ = 0;
        close();
    }
    bool is_open() const { return handle_ != no_file; }
    file_handle handle() const { return handle_; }

private:
    void start(file_handle handle);

    file owned_;
    file_handle handle_ = no_file;
    file_facts facts_;
    std::array<char, 8192> buffer_;
    std::size_t used_ = 0;
    std::uint64_t flushed_ = 0;  // bytes that left the buffer
    bool failed_ = false;
};

}  // namespace platform
}  // namespace murlane
