// The filter bank keeps each filter's gain outside it and scales what the
// filters hold when one is retuned. Resonators tuned with resonator::tune()
// pass a steady input unchanged, however they are tuned, and so does a
// chain of them; the bank must too, through every retuning, at once or
// gliding: any sample it failed to rescale shows as a step.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/filter_bank.h"

namespace {

using namespace murlane::engine;

resonator tuned(double f, double bw) {
    resonator r;
    r.tune(f, bw);
    return r;
}

struct retuning {
    int at;  // sample
    bool glide;
    double f1, f2, f3, fn;
};

// The cascade's three moving places and both of the frication branch's,
// retuned as `changes` says, with 1 going into both chains; every output
// of both, each chain's on one path.
template <bool side_by_side>
std::vector<float> steady_through(const std::vector<retuning>& changes, int samples) {
    filter_bank bank;
    auto tune = [&](const retuning& r) {
        const double f[] = {r.f1, r.f2, r.f3};
        for (int i = 0; i < 3; ++i)
            r.glide ? bank.aim(1 + i, tuned(f[i], 80 + 40 * i)) : bank.set(1 + i, tuned(f[i], 80 + 40 * i));
        for (int place : {filter_bank::hiss_first, filter_bank::hiss_second})
            r.glide ? bank.aim(place, tuned(r.fn, 400)) : bank.set(place, tuned(r.fn, 400));
    };
    bank.set(0, tuned(270, 100));
    bank.set(filter_bank::stages - 1, tuned(3500, 250));
    const std::vector<float> ones(64, 1.0f);
    std::vector<float> out;
    std::size_t next = 0;
    for (int done = 0; done < samples; done += 64) {
        int length = 64;
        while (next < changes.size() && changes[next].at < done + 64) {
            const retuning& r = changes[next++];
            if (r.glide) {
                tune(r);
                length = 64;
            } else {
                // At once, in the middle of a frame: run up to it first.
                float tract[64], hiss[64];
                const int before = r.at - done;
                bank.begin_glide(before);
                bank.run<side_by_side>(before, ones.data(), ones.data(), tract, hiss);
                for (int i = 0; i < before; ++i) out.push_back(tract[i]), out.push_back(hiss[i]);
                tune(r);
                length = 64 - before;
                done -= 64 - length;
            }
        }
        float tract[64], hiss[64];
        bank.begin_glide(length);
        bank.run<side_by_side>(length, ones.data(), ones.data(), tract, hiss);
        for (int i = 0; i < length; ++i) out.push_back(tract[i]), out.push_back(hiss[i]);
    }
    return out;
}

TEST(FilterBank, RetuningKeepsASteadyInputSteady) {
    const std::vector<retuning> changes = {
        {0, false, 700, 1200, 2600, 3000},    // from rest
        {1500, false, 300, 2300, 3000, 7500}, // at once, mid-frame
        {2048, true, 800, 1100, 2400, 4500},  // gliding, over a frame each
        {2112, true, 250, 2000, 2800, 8000},
        {2176, true, 600, 900, 2500, 2500},
        {2900, false, 500, 1500, 2500, 6000},
    };
    const std::vector<float> plain = steady_through<false>(changes, 4096);
    // The chains take a while to settle from rest: judged from 1000 on.
    for (std::size_t i = 2000; i < plain.size(); ++i)
        ASSERT_NEAR(1.0, plain[i], 1e-3) << (i % 2 ? "frication" : "cascade") << " at sample " << i / 2;
    // Where floats are computed wider (x87), the engine runs a place at a
    // time only, and the two orders round differently.
    if (FLT_EVAL_METHOD == 0) {
        EXPECT_EQ(plain, steady_through<true>(changes, 4096)) << "a vector at a time, not the same bits";
    }
}

}  // namespace
