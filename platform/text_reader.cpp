#include "platform/text_reader.h"

namespace murlane {
namespace platform {

namespace {
constexpr unsigned char end_of_text = 0x1A;  // Ctrl-Z, the old DOS end of file
}

void text_reader::start(file_handle handle) {
    handle_ = handle;
    source_ = nullptr;
    pos_ = end_ = 0;
    taken_ = 0;
    data_ended_ = error_ = eof_ = false;
}

bool text_reader::open(const char* path) {
    close();
    file_facts facts;
    owned_.reset(calls.open_read(path, &facts));
    start(owned_.handle());
    facts_ = facts;
    return is_open();
}

void text_reader::read_from(byte_source& source) {
    close();
    start(no_file);
    facts_ = file_facts{};
    source_ = &source;
}

bool text_reader::close() {
    handle_ = no_file;
    source_ = nullptr;
    return owned_.close();
}

bool text_reader::fill() {
    if (data_ended_ || error_) return false;
    const long n = source_ != nullptr ? source_->read(buffer_.data(), buffer_.size())
                                      : calls.read(handle_, buffer_.data(), buffer_.size());
    if (n < 0) {
        error_ = true;
        return false;
    }
    if (n == 0) {
        data_ended_ = true;
        return false;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
    // A short read of a regular file that reaches the size it had when it
    // was opened has met its end: asking again would only hear so.
    taken_ += static_cast<std::uint64_t>(n);
    if (facts_.regular && end_ < buffer_.size() && taken_ == facts_.size) data_ended_ = true;
    return true;
}

int text_reader::peek_byte() {
    if (pos_ == end_ && !fill()) return error_ ? read_error : end_of_data;
    // Emptying the buffer drops whatever followed the 0x1A and sends later calls to fill(), which
    // data_ended_ stops.
    if (buffer_[pos_] == end_of_text) {
        data_ended_ = true;
        pos_ = end_ = 0;
        return end_of_data;
    }
    return buffer_[pos_];
}

int text_reader::next_byte() {
    const int c = peek_byte();
    if (c < 0) return c;
    // Step past the byte before looking ahead: the look-ahead may refill the buffer and set pos_
    // to 0.
    ++pos_;
    if (c == '\r' && peek_byte() == '\n') {
        ++pos_;
        return '\n';
    }
    // A failed look-ahead is reported by the next read; the CR itself was read.
    return c;
}

long text_reader::read_line(char* out, std::size_t size) {
    std::size_t n = 0;
    while (n + 1 < size) {
        const int c = next_byte();
        if (c == read_error) return -1;
        if (c == end_of_data) {
            // Set even when bytes were stored: with room to spare, a last line "ab" without a line
            // feed returns 2 and eof() is true.
            eof_ = true;
            break;
        }
        out[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    out[n] = '\0';
    return static_cast<long>(n);
}

}  // namespace platform
}  // namespace murlane
