// Where the articulation calls a stretch of a phone steady, the synthesizer
// takes a frame's targets from the frame before instead of working them
// out: the targets there must be the same to the bit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/articulation.h"
#include "engine/voice.h"

namespace {

using namespace murlane::engine;

bool same(const targets& x, const targets& y) { return std::memcmp(&x, &y, sizeof x) == 0; }

struct loaded_voice {
    std::unique_ptr<voice> v{new voice};  // large: not on the stack
    loaded_voice() {
        char error[200];
        EXPECT_TRUE(load_voice(VOICE_PATH, *v, error, sizeof error)) << error;
    }
    const phone* operator[](const char* name) const {
        const phone_name* n = v->find(name, std::strlen(name));
        return n == nullptr ? nullptr : &v->phones[static_cast<std::size_t>(n->phone[0])];
    }
};

constexpr double frame_ms = 64 / samples_per_ms;

TEST(Articulation, SteadyStretchesKeepTheirTargets) {
    const loaded_voice voice;
    std::vector<const phone*> beside = {nullptr};
    for (const char* name : {"_", "a", "i", "k", "t", "s", "N", "h", "rr", "Q"}) beside.push_back(voice[name]);
    int steady = 0, frames = 0;
    for (int p = 0; p < voice.v->phone_count; ++p)
        for (const phone* before : beside)
            for (const phone* after : beside)
                for (double d : {20.0, 95.0, 230.0})
                    for (double breath : {0.0, 40.0})
                        for (float gain : {1.0f, 2.0f}) {
                            articulation a;
                            a.begin({&voice.v->phones[static_cast<std::size_t>(p)], {before, 60}, {after, 70, 20}, d,
                                     breath, gain});
                            for (double t0 = 0; t0 + frame_ms <= d; t0 += frame_ms) {
                                const double t1 = t0 + frame_ms;
                                ++frames;
                                if (!a.steady(t0, t1)) continue;
                                ++steady;
                                const targets start = a.at(t0);
                                EXPECT_TRUE(same(start, a.at(t1)) && same(start, a.at((t0 + t1) / 2)))
                                    << voice.v->phones[static_cast<std::size_t>(p)].name << " " << d << " ms, from "
                                    << t0 << " ms";
                            }
                        }
    // Long phones have steady middles.
    EXPECT_GT(steady, frames / 10);
}

TEST(Articulation, SteadyOnlyClearOfTheGlidesAndRamps) {
    const loaded_voice voice;
    articulation a;
    a.begin({voice["a"], {voice["k"], 60}, {voice["i"], 80}, 200, 0, 1});
    EXPECT_TRUE(a.steady(30, 170));  // the formants glide over 30 ms at each edge
    EXPECT_FALSE(a.steady(29, 60));
    EXPECT_FALSE(a.steady(100, 171));
    // A vowel breathed after a stop moves until its voicing has begun.
    a.begin({voice["a"], {voice["k"], 60}, {voice["i"], 80}, 200, 50, 1});
    EXPECT_FALSE(a.steady(40, 50));
    EXPECT_TRUE(a.steady(60, 100));
    // Breath and silence take the tract from one neighbour to the other.
    a.begin({voice["h"], {voice["a"], 60}, {voice["i"], 80}, 200, 0, 1});
    EXPECT_FALSE(a.steady(90, 100));
}

}  // namespace
