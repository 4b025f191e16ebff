// Fuzzes the voice-file parser: whatever it accepts is a usable voice.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/voice.h"

namespace engine = murlane::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static engine::voice v;
    char error[200];
    if (!engine::parse_voice(reinterpret_cast<const char*>(data), size, v, error, sizeof error)) {
        if (std::strlen(error) == 0) std::abort();
        return 0;
    }
    if (v.silence < 0 || v.silence >= v.phone_count) std::abort();
    if (v.phone_count > engine::max_phones || v.name_count > engine::max_names) std::abort();
    for (int i = 0; i < v.name_count; ++i) {
        const engine::phone_name& n = v.names[static_cast<std::size_t>(i)];
        if (n.parts < 1 || n.parts > engine::max_parts || std::strlen(n.name) == 0) std::abort();
        for (int k = 0; k < n.parts; ++k)
            if (n.phone[static_cast<std::size_t>(k)] < 0 || n.phone[static_cast<std::size_t>(k)] >= v.phone_count)
                std::abort();
        // Every name must be found again.
        if (v.find(n.name, std::strlen(n.name)) != &n) std::abort();
    }
    return 0;
}
