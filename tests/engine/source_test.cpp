// The sample loop's sources, run a block at a time, give what the same
// sums would give a sample at a time: the glottis whatever the runs it is
// cut into, the resonators run eight samples at a time what the recurrence
// gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/dsp.h"

namespace {

using namespace murlane::engine;

// `total` samples of the glottis at a pitch moving from `from_hz` by
// `per_sample_hz` a sample, in runs of the lengths `cuts` gives in turn.
std::vector<float> pulses(double from_hz, double per_sample_hz, int total, const std::vector<int>& cuts) {
    glottal_source glottis;
    std::vector<float> out(static_cast<std::size_t>(total) + glottal_source::most);
    std::size_t cut = 0;
    for (int done = 0; done < total;) {
        const int n = std::min(cuts[cut++ % cuts.size()], total - done);
        glottis.run(out.data() + done, n, (from_hz + done * per_sample_hz) * sample_period,
                    per_sample_hz * sample_period);
        done += n;
    }
    out.resize(static_cast<std::size_t>(total));
    return out;
}

TEST(GlottalSource, GivesTheSamePulsesHoweverItsRunsAreCut) {
    struct pitch {
        double from_hz, per_sample_hz;
    };
    // Level, rising, falling to nothing, high, and past a period a sample;
    // none whose periods end exactly on a sample, where the two sums could
    // round to either side of it.
    const pitch pitches[] = {{123.4, 0}, {80.3, 0.01}, {300.7, -300.7 / 4000}, {1987.6, 0}, {29876.5, 0}};
    for (const pitch& p : pitches) {
        SCOPED_TRACE(p.from_hz);
        const std::vector<float> whole = pulses(p.from_hz, p.per_sample_hz, 4000, {64});
        const std::vector<float> one_by_one = pulses(p.from_hz, p.per_sample_hz, 4000, {1});
        const std::vector<float> uneven = pulses(p.from_hz, p.per_sample_hz, 4000, {13, 1, 64, 2, 37});
        for (std::size_t i = 0; i < whole.size(); ++i) {
            ASSERT_TRUE(std::isfinite(whole[i])) << "sample " << i;
            // The phase is summed in another order: it may round otherwise.
            ASSERT_NEAR(whole[i], one_by_one[i], 1e-4) << "sample " << i;
            ASSERT_NEAR(whole[i], uneven[i], 1e-4) << "sample " << i;
        }
    }
}

TEST(GlottalSource, GoesOnUnheardWhereItWouldHaveRun) {
    // Level, rising, and past a period a sample.
    const double pitches_hz[][2] = {{123.4, 0}, {80.3, 0.7}, {29876.5, 0}};
    for (const auto& p : pitches_hz) {
        SCOPED_TRACE(p[0]);
        glottal_source heard, unheard;
        float out[glottal_source::most];
        for (int block = 0; block < 40; ++block) {
            const double increment = (p[0] + 64 * block * p[1]) * sample_period, step = p[1] * sample_period;
            heard.run(out, 64, increment, step);
            if (block % 3 == 1) unheard.skip(64, increment, step);
            else unheard.run(out, 64, increment, step);
            ASSERT_NEAR(heard.phase, unheard.phase, 1e-9) << "block " << block;
            ASSERT_EQ(heard.opens_at, unheard.opens_at) << "block " << block;
        }
    }
}

TEST(ResonatorInEights, FollowsTheRecurrence) {
    const pole_pair filters[] = {{0.8f, 0.2f, 0}, pole_pair::tuned(200, 350), pole_pair::tuned(3000, 100),
                                 pole_pair::tuned(9500, 400)};
    const int runs[] = {64, 1, 8, 13, 7, 64, 2, 40};
    for (const pole_pair& p : filters) {
        SCOPED_TRACE(p.b);
        resonator_in_eights eights;
        eights.tune(p);
        resonator_state<float> state, kept;
        float peak = 0;
        std::vector<float> expected, got;
        std::uint32_t noise = 12345;
        for (int round = 0; round < 20; ++round)
            for (int n : runs) {
                float x[64] = {}, y[64];
                for (int i = 0; i < n; ++i) {
                    noise = noise * 1664525u + 1013904223u;
                    x[i] = static_cast<float>(noise >> 8) / 8388608.0f - 1;
                    expected.push_back(resonate(x[i], p.a, p.b, p.c, state));
                    peak = std::max(peak, std::fabs(expected.back()));
                }
                resonator_in_eights::running r = eights.start(kept);
                resonator_in_eights::eight out;
                for (int at = 0; at < n; at += resonator_in_eights::width) r.next_eight(x + at, y + at, out);
                resonator_in_eights::keep(kept, y, n);
                got.insert(got.end(), y, y + n);
            }
        for (std::size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(expected[i], got[i], 1e-5 * peak) << "sample " << i;
    }
}

}  // namespace
