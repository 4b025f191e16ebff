/*
 * Builds the WAV header in two steps, sizes first and bytes second, and keeps the running count of
 * sample bytes that those sizes come from. A block has to pass admit() before it is written, or
 * the header and the samples would disagree.
 */
#include "convert/wav_header.h"

namespace murlane {

namespace {

constexpr std::uint32_t format_chunk_size = 16;
constexpr std::uint16_t pcm_format = 1;
constexpr std::uint16_t channels = 1;
constexpr std::uint16_t bits_per_sample = 16;
constexpr std::uint16_t block_align = channels * bits_per_sample / 8;
// Bytes of the header that the RIFF size counts besides the data.
constexpr std::uint32_t riff_overhead = wav_header_size - 8;

class header_writer {
public:
    explicit header_writer(unsigned char* out) : out_(out) {}
    void tag(const char (&text)[5]) {
        for (int i = 0; i < 4; ++i) *out_++ = static_cast<unsigned char>(text[i]);
    }
    void u16(std::uint16_t v) {
        *out_++ = static_cast<unsigned char>(v);
        *out_++ = static_cast<unsigned char>(v >> 8);
    }
    // Low half first, and u16 puts the low byte first: 22050 (0x5622) becomes 22 56 00 00 on any
    // host.
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }

private:
    unsigned char* out_;
};

}  // namespace

wav_header_record wav_header_for(std::uint32_t data_size, std::uint32_t sample_rate) {
    return {data_size + riff_overhead, data_size, sample_rate};
}

// The writer checks no bounds: the fields below must add up to exactly wav_header_size.
std::array<unsigned char, wav_header_size> encode_wav_header(const wav_header_record& header) {
    std::array<unsigned char, wav_header_size> bytes;
    header_writer w(bytes.data());
    w.tag("RIFF");
    w.u32(header.riff_size);
    w.tag("WAVE");
    w.tag("fmt ");
    w.u32(format_chunk_size);
    w.u16(pcm_format);
    w.u16(channels);
    w.u32(header.sample_rate);
    // Bytes per second: 22050 * 2 = 44100.
    w.u32(header.sample_rate * block_align);
    w.u16(block_align);
    w.u16(bits_per_sample);
    w.tag("data");
    w.u32(header.data_size);
    return bytes;
}

bool wav_data_count::admit(std::uint32_t bytes) {
    constexpr std::uint64_t limit = 0xFFFFFFFFu;
    // The sum is made in 64 bits so that it cannot wrap. At a total of 4294960000, a block of 7259
    // bytes still fits and one of 7260 does not. Setting full_ keeps a smaller later block from
    // slipping in after a gap.
    if (full_ || total_ > threshold ||
        std::uint64_t{total_} + bytes + riff_overhead > limit) {
        full_ = true;
        return false;
    }
    total_ += bytes;
    return true;
}

}  // namespace murlane
