// The 44-byte RIFF WAVE header of the output file, and the byte count that
// fills it in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace murlane {

constexpr std::size_t wav_header_size = 44;

// The rate a header states when the synthesizer tells none.
constexpr std::uint32_t default_sample_rate = 22050;

// The sizes and the voice's rate change; every other field is fixed: PCM,
// mono, 16 bits.
struct wav_header_record {
    std::uint32_t riff_size;  // data_size + 36: the file's length less 8
    std::uint32_t data_size;  // sample bytes after the header
    std::uint32_t sample_rate = default_sample_rate;
};

// The header for `data_size` bytes of samples at `sample_rate`.
wav_header_record wav_header_for(std::uint32_t data_size,
                                 std::uint32_t sample_rate = default_sample_rate);

// The record's 44 bytes, every field little-endian.
std::array<unsigned char, wav_header_size> encode_wav_header(const wav_header_record& header);

// The count of sample bytes handed to the output. It keeps both size fields
// within 32 bits: the first block that would carry them past 4 GiB, and
// every block after it, is refused, so the header always describes exactly
// the samples in the file.
class wav_data_count {
public:
    // Blocks start being refused once the count exceeds this.
    static constexpr std::uint32_t threshold = 4294960000u;

    // Counts a block of `bytes` when it still fits; false when it must be
    // dropped.
    bool admit(std::uint32_t bytes);
    std::uint32_t total() const { return total_; }

private:
    std::uint32_t total_ = 0;
    bool full_ = false;
};

}  // namespace murlane
