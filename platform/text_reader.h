// Reads a file in pieces the way the C runtime's text mode and fgets do on
// Windows, identically on every platform:
// - CR LF reads as LF; a CR that no LF follows stays;
// - a byte 0x1A ends the data;
// - a byte-order mark is an ordinary byte sequence;
// - a piece holds at most size - 1 bytes and stops after a line feed;
// - the end-of-file indicator is set only by a read that found no more data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/file.h"

namespace murlane {
namespace platform {

// Bytes that come from elsewhere than a file: memory, or what another
// reader gives.
class byte_source {
public:
    // Like platform::calls.read: bytes stored, 0 at the end, -1 on error.
    virtual long read(void* buffer, std::size_t size) = 0;

protected:
    ~byte_source() = default;
};

// Reads a file it opened, or a byte source.
class text_reader {
public:
    bool open(const char* path);
    void read_from(byte_source& source);
    bool close();
    bool is_open() const { return handle_ != no_file || source_ != nullptr; }
    // What opening the file told (nothing for a source).
    const file_facts& facts() const { return facts_; }

    // Stores the next piece, NUL-terminated, in `out` (size >= 2). Returns
    // the number of bytes stored, which may include NUL bytes; 0 when no data
    // was left; -1 on a read error.
    long read_line(char* out, std::size_t size);

    bool eof() const { return eof_; }

private:
    enum : int { end_of_data = -1, read_error = -2 };

    int next_byte();
    int peek_byte();
    bool fill();
    void start(file_handle handle);

    file owned_;
    file_handle handle_ = no_file;
    file_facts facts_;
    std::uint64_t taken_ = 0;  // bytes read so far
    byte_source* source_ = nullptr;
    std::array<unsigned char, 8192> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool data_ended_ = false;  // the file ran out, or a 0x1A was met
    bool error_ = false;
    bool eof_ = false;
};

}  // namespace platform
}  // namespace murlane
