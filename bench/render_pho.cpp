// Renders a pho file with the default engine, straight through its entry
// points, and prints the number of samples: what the benchmarks time. The
// engine is loaded by its bare name, as the module loads it. Given OUT, it
// writes the samples there too, as a WAV file.
//
//   render_pho VOICE PHO [REPEAT [OUT]]
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "convert/wav_header.h"
#include "synth/mbrola_binding.h"

namespace {

// Samples read and written at a time: large writes cost the system far
// less for each byte than a page or two at a time.
constexpr int block_samples = 65536;

// The samples as a WAV holds them, least significant byte first.
void to_little_endian(short* samples, int count) {
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    if (first == 1) return;
    for (int i = 0; i < count; ++i) {
        const auto v = static_cast<std::uint16_t>(samples[i]);
        const auto swapped = static_cast<std::uint16_t>((v >> 8) | (v << 8));
        std::memcpy(&samples[i], &swapped, sizeof swapped);
    }
}

}  // namespace


int main(int argc, char** argv) {
    murlane::synthesizer_binding engine;
    if (argc < 3) {
        std::fprintf(stderr, "usage: render_pho VOICE PHO [REPEAT [OUT]]\n");
        return 2;
    }
    const int repeat = argc > 3 ? std::atoi(argv[3]) : 1;
    if (!engine.load()) {
        std::fprintf(stderr, "cannot load the engine\n");
        return 1;
    }
    const murlane::mbrola_entry_point_table& mbrola = engine.entry_points();
    std::FILE* out = argc > 4 ? std::fopen(argv[4], "wb") : nullptr;
    // The header's sizes are known at the end: room for it first. Unbuffered:
    // each block goes out in one write of its own.
    const std::array<unsigned char, murlane::wav_header_size> no_header{};
    if (argc > 4 && (out == nullptr || std::setvbuf(out, nullptr, _IONBF, 0) != 0 ||
                     std::fwrite(no_header.data(), 1, no_header.size(), out) != no_header.size())) {
        std::fprintf(stderr, "cannot write %s\n", argv[4]);
        return 1;
    }
    std::vector<short> block(block_samples);
    long long samples = 0;
    auto drain = [&] {
        int n;
        while ((n = mbrola.read_MBR(block.data(), block_samples)) > 0) {
            samples += n;
            if (out == nullptr) continue;
            to_little_endian(block.data(), n);
            if (std::fwrite(block.data(), sizeof(short), static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n))
                return false;
        }
        return n == 0;
    };
    for (int r = 0; r < repeat; ++r) {
        std::FILE* pho = std::fopen(argv[2], "rb");
        if (pho == nullptr || mbrola.init_MBR(argv[1]) < 0) {
            std::fprintf(stderr, "cannot open %s or %s\n", argv[2], argv[1]);
            return 1;
        }
        char line[260];
        while (std::fgets(line, sizeof line, pho) != nullptr)
            // A refused line goes again once the samples before it are read.
            for (int tries = 0; mbrola.write_MBR(line) <= 0; ++tries)
                if (tries == 8 || !drain()) return 1;
        std::fclose(pho);
        mbrola.flush_MBR();
        if (!drain()) return 1;
        mbrola.close_MBR();
    }
    if (out != nullptr) {
        const long long bytes = samples * static_cast<long long>(sizeof(short));
        if (bytes > static_cast<long long>(UINT32_MAX - murlane::wav_header_size)) {
            std::fprintf(stderr, "too many samples for a WAV file\n");
            return 1;
        }
        const auto header = murlane::encode_wav_header(murlane::wav_header_for(static_cast<std::uint32_t>(bytes)));
        if (std::fseek(out, 0, SEEK_SET) != 0 || std::fwrite(header.data(), 1, header.size(), out) != header.size() ||
            std::fclose(out) != 0)
            return 1;
    }
    std::printf("%lld\n", samples);
    return 0;
}
