// The reference for the driver's overhead: feeds every line of a pho file
// straight to the default engine in one synthesis run and writes the
// samples to a WAV file, with no segments and no scratch file, in blocks as
// large as the driver's, one write each. Prints the CPU seconds the work
// took, start-up left out.
//
//   direct_convert VOICE PHO WAV
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include "convert/wav_header.h"
#include "synth/mbrola_binding.h"

int main(int argc, char** argv) {
    murlane::synthesizer_binding engine;
    if (argc != 4) {
        std::fprintf(stderr, "usage: direct_convert VOICE PHO WAV\n");
        return 2;
    }
    const std::clock_t start = std::clock();
    if (!engine.load()) return 1;
    const murlane::mbrola_entry_point_table& mbrola = engine.entry_points();
    std::FILE* pho = std::fopen(argv[2], "rb");
    std::FILE* wav = std::fopen(argv[3], "wb");
    if (pho == nullptr || wav == nullptr || std::setvbuf(wav, nullptr, _IONBF, 0) != 0 || mbrola.init_MBR(argv[1]) < 0)
        return 1;
    const auto placeholder = murlane::encode_wav_header(murlane::wav_header_for(0));
    std::fwrite(placeholder.data(), 1, placeholder.size(), wav);
    constexpr int block_samples = 4096;
    std::vector<short> block(block_samples);
    std::uint32_t total = 0;
    auto drain = [&] {
        int n;
        while ((n = mbrola.read_MBR(block.data(), block_samples)) > 0) {
            std::fwrite(block.data(), 2, static_cast<std::size_t>(n), wav);
            total += static_cast<std::uint32_t>(2 * n);
        }
        return n == 0;
    };
    char line[260];
    while (std::fgets(line, sizeof line, pho) != nullptr)
        // A refused line goes again once the samples before it are read.
        for (int tries = 0; mbrola.write_MBR(line) <= 0; ++tries)
            if (tries == 8 || !drain()) return 1;
    mbrola.flush_MBR();
    if (!drain()) return 1;
    mbrola.close_MBR();
    const auto header = murlane::encode_wav_header(murlane::wav_header_for(total));
    std::fseek(wav, 0, SEEK_SET);
    std::fwrite(header.data(), 1, header.size(), wav);
    if (std::fclose(wav) != 0) return 1;
    std::fclose(pho);
    engine.unload();
    std::printf("%.6f\n", static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
    return 0;
}
