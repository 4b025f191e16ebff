// The filter bank's coefficients glide in straight lines, a, b and c
// together. Resonators tuned with pole_pair::tuned() pass a steady input
// unchanged (their a + b + c is 1), and so does the nasal zero, their
// inverse, and a chain of them; the bank must too, through every retuning,
// at once or gliding: a coefficient moved apart from the others shows as a
// step.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/filter_bank.h"

namespace {

using namespace murlane::engine;

struct retuning {
    int at;  // sample
    bool glide;
    double f1, f2, f3, fn, zero;
};

// The cascade's three moving stages, the frication branch and the nasal
// zero, retuned as `changes` says, with 1 going into both
// chains; every output of both, run `width` places at a time.
template <int width>
std::vector<float> steady_through(const std::vector<retuning>& changes, int samples) {
    filter_bank bank(width);
    auto tune = [&](const retuning& r) {
        const double f[] = {r.f1, r.f2, r.f3};
        for (int i = 0; i < 3; ++i) bank.aim(1 + i, pole_pair::tuned(f[i], 80 + 40 * i));
        bank.aim_frication(pole_pair::tuned(r.fn, 400));
        bank.aim_zero(pole_pair::tuned(r.zero, 100));
        if (!r.glide) bank.jump();
    };
    bank.aim(0, pole_pair::tuned(270, 100));
    bank.aim(filter_bank::last, pole_pair::tuned(3500, 250));
    bank.jump();
    std::vector<float> ones_and_before(2 + 64, 1.0f);  // the bank puts its inputs before in the first two
    float* const ones = ones_and_before.data() + 2;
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
                bank.run<width>(before, ones, ones, true, tract, hiss);
                for (int i = 0; i < before; ++i) out.push_back(tract[i]), out.push_back(hiss[i]);
                tune(r);
                length = 64 - before;
                done -= 64 - length;
            }
        }
        float tract[64], hiss[64];
        bank.begin_glide(length);
        bank.run<width>(length, ones, ones, true, tract, hiss);
        for (int i = 0; i < length; ++i) out.push_back(tract[i]), out.push_back(hiss[i]);
    }
    return out;
}

TEST(FilterBank, RetuningKeepsASteadyInputSteady) {
    const std::vector<retuning> changes = {
        {0, false, 700, 1200, 2600, 3000, 270},     // from rest
        {1500, false, 300, 2300, 3000, 7500, 450},  // at once, mid-frame
        {2048, true, 800, 1100, 2400, 4500, 300},   // gliding, over a frame each
        {2112, true, 250, 2000, 2800, 8000, 450},
        {2176, true, 600, 900, 2500, 2500, 270},
        {2900, false, 500, 1500, 2500, 6000, 400},
    };
    const std::vector<float> plain = steady_through<1>(changes, 4096);
    // The chains take a while to settle from rest: judged from 1000 on.
    for (std::size_t i = 2000; i < plain.size(); ++i)
        ASSERT_NEAR(1.0, plain[i], 1e-3) << (i % 2 ? "frication" : "cascade") << " at sample " << i / 2;
    // Where floats are computed wider (x87), the engine runs a place at a
    // time only, and the two orders round differently.
    if (FLT_EVAL_METHOD == 0) {
        EXPECT_EQ(plain, steady_through<4>(changes, 4096)) << "four at a time, not the same bits";
    }
}

}  // namespace
