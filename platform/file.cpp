#include "platform/file.h"

#include <cstring>

namespace murlane {
namespace platform {

bool file::close() {
    if (handle_ == no_file) return true;
    const file_handle handle = handle_;
    handle_ = no_file;
    return calls.close(handle) == 0;
}

bool file_writer::open(const char* path, file_handle guard) {
    file_.reset(calls.open_write(path, guard));
    used_ = 0;
    failed_ = false;
    return file_.is_open();
}

bool file_writer::write(const void* data, std::size_t size) {
    if (failed_) return false;
    if (used_ + size > buffer_.size()) {
        if (!flush()) return false;
        // A block as large as the buffer gains nothing from a copy.
        if (size >= buffer_.size()) {
            failed_ = calls.write(file_.handle(), data, size) != 0;
            return !failed_;
        }
    }
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
    return true;
}

bool file_writer::flush() {
    if (!failed_ && used_ > 0) failed_ = calls.write(file_.handle(), buffer_.data(), used_) != 0;
    used_ = 0;
    return !failed_;
}

bool file_writer::rewind() {
    if (flush()) failed_ = calls.seek_to_start(file_.handle()) != 0;
    return !failed_;
}

bool file_writer::close() {
    if (!file_.is_open()) return !failed_;
    const bool flushed = flush();
    const bool closed = file_.close();
    failed_ = !(flushed && closed);
    return !failed_;
}

}  // namespace platform
}  // namespace murlane
