// Fuzzes the engine's pho line parser with the default voice, and feeds
// what it accepts to a synthesizer, which must render it without fault.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/pho_line.h"
#include "engine/synthesizer.h"
#include "engine/voice.h"

namespace engine = murlane::engine;

namespace {
engine::voice the_voice;
std::unique_ptr<engine::synthesizer> synth;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char error[200];
    if (!engine::load_voice(VOICE_PATH, the_voice, error, sizeof error)) std::abort();
    synth.reset(new engine::synthesizer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 400) return 0;
    const std::string line(reinterpret_cast<const char*>(data), size);  // up to its first NUL
    engine::pho_line parsed;
    char error[120];
    if (engine::parse_pho_line(line.c_str(), the_voice, parsed, error, sizeof error)) {
        if (parsed.kind == engine::pho_line::type::phone) {
            if (!(parsed.duration_ms >= 0 && parsed.duration_ms <= 60000)) std::abort();
            for (int i = 0; i < parsed.points; ++i) {
                const double p = parsed.position[static_cast<std::size_t>(i)];
                if (!(p >= 0 && p <= 100)) std::abort();
                if (i > 0 && parsed.position[static_cast<std::size_t>(i - 1)] > p) std::abort();
            }
        }
    } else if (std::strlen(error) == 0 || std::strlen(error) >= sizeof error) {
        std::abort();
    }
    // The same text through a whole run, kept short so that fuzzing stays fast.
    if (!synth->open(VOICE_PATH)) std::abort();
    synth->write((std::string(";; T=0.01\n") + line).c_str());
    synth->write(line.c_str());
    synth->flush();
    short block[512];
    int n;
    long total = 0;
    while ((n = synth->read(block, 512)) > 0) total += n;
    if (n < 0 && !synth->failed()) std::abort();
    synth->close();
    (void)total;
    return 0;
}
