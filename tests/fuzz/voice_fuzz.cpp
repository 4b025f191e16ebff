// Fuzzes the voice-file parser: whatever it accepts is a usable voice. A
// base statement may name any file: each reads as the small voice below.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/voice.h"

namespace engine = murlane::engine;

namespace {

// Gives a base with one-part names, a composed ka and the alias G, so an input that names a base
// takes these through the checks too.
const char base_text[] =
    "murlane-voice 1\nname base\nrate 22050\npitch 100\nsilence _\n"
    "vowel a f=700,1200,2600 b=90,100,150 av=1\n"
    "plosive k f=300,1800,2400 b=200,150,200 closure=0.5 af=1 fn=2000 bn=1200 burst_ms=8 ah=0.5\n"
    "compose ka k:0.5 a:0.5\nalias G k\n";

class fixed_base : public engine::base_reader {
public:
    bool read(const char* name, engine::voice_text& out, char* error, std::size_t error_size) const override {
        // The parser has to refuse an empty name or one with a slash before it asks for a base.
        if (std::strlen(name) == 0 || std::strchr(name, '/') != nullptr) std::abort();
        // The terminating NUL is left out: the block holds exactly size bytes, and reading on for
        // a terminator would overrun it.
        out.size = sizeof base_text - 1;
        out.bytes.reset(new char[out.size]);
        std::memcpy(out.bytes.get(), base_text, out.size);
        (void)error;
        (void)error_size;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Kept between inputs, so parse_voice must replace whatever an earlier input left here.
    static engine::voice v;
    static const fixed_base bases;
    char error[200];
    if (!engine::parse_voice(reinterpret_cast<const char*>(data), size, v, error, sizeof error, &bases)) {
        // The buffer starts uninitialized, so a refusal must write a terminated, non-empty
        // message.
        if (std::strlen(error) == 0) std::abort();
        return 0;
    }
    // With a phone_count of 0 no index passes, so an accepted voice has at least one phone.
    if (v.silence < 0 || v.silence >= v.phone_count) std::abort();
    // Comes before the loop, which relies on name_count to stay inside names.
    if (v.phone_count > engine::max_phones || v.name_count > engine::max_names) std::abort();
    for (int i = 0; i < v.name_count; ++i) {
        // A reference, since the lookup below compares addresses; of two entries with equal names,
        // one would fail it.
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
