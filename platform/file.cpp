/*
 * Collects output in a fixed buffer and passes it to the system through the `calls` table. Opening
 * closes any earlier file, gives the new handle to `owned_`, and has start() clear the counters
 * and the failure flag. From then on `flushed_ + used_` is the length written so far.
 */
#include "platform/file.h"

#include <cstring>

namespace murlane {
namespace platform {

bool file::close() {
    if (handle_ == no_file) return true;
    const file_handle handle = handle_;
    // Forgotten before the call, so a failed close is not tried again on a handle the system may
    // have reused.
    handle_ = no_file;
    return calls.close(handle) == 0;
}

void file_writer::start(file_handle handle) {
    handle_ = handle;
    used_ = 0;
    flushed_ = 0;
    failed_ = false;
}

bool file_writer::open(const char* path, const output_guard* guard) {
    // Flushes to the old file first; reset() alone would close it with bytes still buffered.
    close();
    owned_.reset(calls.open_write(path, guard, &facts_));
    start(owned_.handle());
    return is_open();
}

// A new file, empty and regular.
bool file_writer::open_beside(const char* path, const output_guard* guard, char* name) {
    close();
    owned_.reset(calls.create_beside(path, guard, name));
    facts_ = file_facts{};
    facts_.regular = true;
    start(owned_.handle());
    return is_open();
}

bool file_writer::write(const void* data, std::size_t size) {
    if (failed_) return false;
    // With 8000 bytes held, 192 more fit exactly; 193 flush first, then go to the buffer's start.
    if (used_ + size > buffer_.size()) {
        if (!flush()) return false;
        // A block as large as the buffer gains nothing from a copy.
        if (size >= buffer_.size()) {
            failed_ = calls.write(handle_, data, size) != 0;
            flushed_ += size;
            return !failed_;
        }
    }
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
    return true;
}

bool file_writer::flush() {
    if (!failed_ && used_ > 0) failed_ = calls.write(handle_, buffer_.data(), used_) != 0;
    flushed_ += used_;
    used_ = 0;
    return !failed_;
}

// Only a regular file is known to take a write at an offset: a pipe
// refuses it, however little was written.
bool file_writer::overwrite_start(const void* data, std::size_t size) {
    if (failed_) return false;
    if (facts_.regular && flushed_ == 0 && size <= used_) {
        std::memcpy(buffer_.data(), data, size);
        return true;
    }
    // The old start must reach the file before its replacement does.
    if (flush()) failed_ = calls.write_at(handle_, 0, data, size) != 0;
    return !failed_;
}

bool file_writer::drop_old_bytes() {
    const std::uint64_t written = flushed_ + used_;
    if (failed_ || handle_ == no_file || !facts_.regular || facts_.size <= written) return !failed_;
    if (flush()) failed_ = calls.cut(handle_, written) != 0;
    // Makes a repeated call do nothing until more old bytes could remain.
    if (!failed_) facts_.size = written;
    return !failed_;
}

bool file_writer::close() {
    if (handle_ == no_file) return !failed_;
    // Kept aside so that the handle is released even when the flush failed.
    const bool flushed = flush();
    handle_ = no_file;
    const bool closed = owned_.close();
    failed_ = !(flushed && closed);
    return !failed_;
}

}  // namespace platform
}  // namespace murlane
