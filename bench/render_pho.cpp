// Renders a pho file with the default engine, straight through its entry
// points, and prints the number of samples: what the benchmarks time. The
// engine is loaded by its bare name, as the module loads it. Given OUT, it
// writes the samples there too, raw, as this machine orders their bytes.
//
//   render_pho VOICE PHO [REPEAT [OUT]]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "synth/mbrola_binding.h"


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
    if (argc > 4 && out == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", argv[4]);
        return 1;
    }
    std::vector<short> block(4096);
    long long samples = 0;
    auto drain = [&] {
        int n;
        while ((n = mbrola.read_MBR(block.data(), 4096)) > 0) {
            samples += n;
            if (out != nullptr && std::fwrite(block.data(), sizeof(short), static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n))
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
    if (out != nullptr && std::fclose(out) != 0) return 1;
    std::printf("%lld\n", samples);
    return 0;
}
