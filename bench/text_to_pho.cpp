// Reads a UTF-8 text file with the front-end, REPEAT times, and prints the
// characters and the seconds of the fastest run: what text_speed.py times,
// and what it counts instructions of under callgrind (the reading alone is
// collected: read_text_file and the dictionary's opening are not).
//
//   text_to_pho TEXT [REPEAT]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontend/text_to_pho.h"

namespace {

bool read_text_file(const char* path, std::string& text) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

std::size_t characters_in(const std::string& text) {
    std::size_t n = 0;
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: text_to_pho TEXT [REPEAT]\n");
        return 2;
    }
    std::string text;
    if (!read_text_file(argv[1], text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const int repeat = argc > 2 ? std::atoi(argv[2]) : 1;
    std::string pho, error;
    // The dictionary opens at the first call: not what is timed.
    if (!murlane::frontend::text_to_pho("東京", murlane::frontend::phone_set::jp1, 1.0, pho, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    double best = 0;
    for (int r = 0; r < repeat; ++r) {
        const auto start = std::chrono::steady_clock::now();
        if (!murlane::frontend::text_to_pho(text, murlane::frontend::phone_set::jp1, 1.0, pho, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (r == 0 || s < best) best = s;
    }
    std::printf("%lu %.6f\n", static_cast<unsigned long>(characters_in(text)), best);
    return 0;
}
