/*
 * Sends each operation either to the file writer or, once write_to() has been called, to a buffer
 * that the caller's grow function enlarges. The buffer stays the caller's and is never freed here.
 */
#include "convert/wav_output.h"

#include <cstring>

namespace murlane {

namespace {
// The buffer at least doubles, so a long WAV costs few moves (none where
// the allocator remaps large blocks in place).
constexpr std::size_t first_capacity = 64 * 1024;
}  // namespace

void wav_output::write_to(memory_output& memory) {
    memory_ = &memory;
    memory.size = 0;
    data_ = nullptr;
    capacity_ = position_ = 0;
}

bool wav_output::write(const void* data, std::size_t size) {
    if (memory_ == nullptr) return file_.write(data, size);
    if (size > capacity_ - position_) {
        // Keeping the needed length within half of size_t's range means the doubling below cannot
        // overflow.
        if (size > static_cast<std::size_t>(-1) / 2 - position_) return false;
        // With 60000 of 65536 bytes used, a write of 10000 needs 70000, so the capacity doubles
        // once to 131072.
        std::size_t capacity = capacity_ < first_capacity ? first_capacity : capacity_;
        while (capacity < position_ + size) capacity *= 2;
        char* const grown = memory_->grow(memory_->context, capacity);
        if (grown == nullptr) return false;
        data_ = grown;
        capacity_ = capacity;
    }
    std::memcpy(data_ + position_, data, size);
    position_ += size;
    return true;
}

bool wav_output::overwrite_start(const void* data, std::size_t size) {
    if (memory_ == nullptr) return file_.overwrite_start(data, size);
    // Only bytes already written can be replaced; position_ stays put, so the length is unchanged.
    if (size > position_) return false;
    std::memcpy(data_, data, size);
    return true;
}

bool wav_output::drop_old_bytes() { return memory_ != nullptr || file_.drop_old_bytes(); }

bool wav_output::close() {
    if (memory_ == nullptr) return file_.close();
    // The caller's size stays 0 until this point.
    memory_->size = position_;
    return true;
}

}  // namespace murlane
