/*
 * Opens a voice for each rendering, passes it the lines one by one and collects all samples read
 * back. A line the engine refuses is kept and passed again after a read, and the feeding mode
 * decides how much that read takes. Flushing and a last drain bring out what is still held, and
 * then the voice is closed.
 */
#include "tests/engine/render.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/engine/engine_library.h"

namespace engine_test {

rendered render(const std::vector<std::string>& lines, float volume, feeding how, const std::string& voice) {
    rendered out;
    EXPECT_EQ(0, mbrola.init_MBR(const_cast<char*>(voice.c_str())));
    mbrola.setVolumeRatio_MBR(volume);
    std::vector<short> block(4096);
    auto read_block = [&](int count) {
        const int n = mbrola.read_MBR(block.data(), count);
        EXPECT_LE(n, count);
        if (n > 0) out.samples.insert(out.samples.end(), block.begin(), block.begin() + n);
        // Only the first failure is kept, with its text, so later ones cannot hide the cause.
        if (n < 0 && out.status == 0) {
            out.status = n;
            char text[260];
            mbrola.lastErrorStr_MBR(text, sizeof text);
            out.error = text;
        }
        return n;
    };
    auto drain = [&] {
        // Stops at an error as well as at 0, so a failing engine cannot hold the loop.
        int n, total = 0;
        while ((n = read_block(4096)) > 0) total += n;
        return total;
    };
    for (const std::string& line : lines) {
        std::string text = line + "\n";
        // Stuck: refused again after a read that found nothing.
        bool read_nothing = false;
        while (mbrola.write_MBR(&text[0]) == 0) {
            ++out.refused;
            if (read_nothing) {
                ADD_FAILURE() << "the engine takes no more text at '" << line << "'";
                break;
            }
            read_nothing = (how == feeding::one_block_when_refused ? read_block(64) : drain()) <= 0;
        }
        if (how == feeding::line_by_line) drain();
    }
    mbrola.flush_MBR();
    drain();
    mbrola.close_MBR();
    return out;
}

std::vector<std::string> pho_file(const char* path) {
    std::vector<std::string> lines;
    std::FILE* f = std::fopen(path, "rb");
    EXPECT_NE(nullptr, f) << path;
    if (f == nullptr) return lines;
    char line[260];
    // The file is opened in binary mode, so both characters of a CR LF ending are removed here.
    while (std::fgets(line, sizeof line, f) != nullptr) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        lines.push_back(text);
    }
    std::fclose(f);
    return lines;
}

}  // namespace engine_test
