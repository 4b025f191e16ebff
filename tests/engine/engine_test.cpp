// The default engine, measured by its sound, through the 23 entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dsp.h"
#include "tests/engine/analysis.h"
#include "tests/engine/render.h"


namespace {

using namespace engine_test;

// ---- Time ----

struct duration_case {
    const char* name;
    std::vector<std::string> lines;
    // Expected running time of the whole case in milliseconds, with any time ratio already
    // applied.
    double total_ms;
};

void PrintTo(const duration_case& c, std::ostream* os) { *os << c.name; }

class Durations : public ::testing::TestWithParam<duration_case> {};

// The sum is rounded once, not phone by phone. Forty phones of 10.5 ms make 420 ms, or 9261
// samples; rounding each 231.525 up to 232 would give 9280 and fail.
TEST_P(Durations, TotalIsTheRoundedRunningTime) {
    const rendered r = render(GetParam().lines);
    EXPECT_EQ(0, r.status) << r.error;
    EXPECT_EQ(static_cast<std::size_t>(std::llround(GetParam().total_ms * samples_per_ms)), r.samples.size());
}

// Each total is worked out by hand from its lines. In TimeRatio the ratio reaches only the lines
// after it: 100 + 1.5 * (100 + 100) = 400. In Exponents, 100 + 25 + 12.5 = 137.5 ms, which is
// 3031.875 samples and so 3032.
INSTANTIATE_TEST_SUITE_P(
    Pho, Durations,
    ::testing::Values(
        duration_case{"WholeMilliseconds", {"_ 50", "a 100", "k 60", "o 120 50 130", "_ 50"}, 380},
        // 10.5 ms is 231.525 samples: rounding each phone would drift.
        duration_case{"Decimals", std::vector<std::string>(40, "a 10.5"), 420},
        duration_case{"ComposedPhone", {"ky 77.7", "a 100.3"}, 178},
        // As pho writers print them: str(1000 / 12.0) and the like.
        duration_case{"ManyDigits", {"a 83.33333333333333", "i 16.666666666666668"}, 100},
        duration_case{"Exponents", {"a 1e2 50 1.2e2", "i 2.5E+1", "u 125e-1"}, 137.5},
        duration_case{"SignsAndBarePoints", {"a +10", "i .5", "u 5."}, 15.5},
        duration_case{"TimeRatio", {"a 100", ";; T=1.5", "i 100", "u 100"}, 400},
        duration_case{"CommentsBlanksAndFlushes", {"; a comment", "", "a 40", "#", "\t", "i 40", "#"}, 80},
        duration_case{"ZeroDuration", {"a 0", "i 30", "u 0"}, 30},
        duration_case{"NothingAtAll", {}, 0}),
    [](const ::testing::TestParamInfo<duration_case>& info) { return std::string(info.param.name); });

// ---- Feeding ----

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    // The left operand was taken by value, so appending here leaves the caller's list as it was.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> repeated(const std::vector<std::string>& lines, int times) {
    std::vector<std::string> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), lines.begin(), lines.end());
    return out;
}

// A line of no length carrying the most pitch points a line may hold.
std::string crowded_line() {
    // The 32 pairs run from position 0 at 100 Hz to position 93 at 131 Hz, so positions rise and
    // stay within the phone's 100 percent.
    std::string line = "a 0";
    for (int i = 0; i < 32; ++i) line += " " + std::to_string(i * 3) + " " + std::to_string(100 + i);
    return line;
}

// One text for all three ways of feeding. The lines and the total must suit each other, because
// the total is checked before the ways are compared.
struct feeding_case {
    const char* name;
    std::vector<std::string> lines;
    double total_ms;
    bool fills_the_input;  // when written without reading
};

void PrintTo(const feeding_case& c, std::ostream* os) { *os << c.name; }

class Feeding : public ::testing::TestWithParam<feeding_case> {};

// The line-by-line rendering is the reference: its length is checked against the expected time,
// then the two other ways must match it sample for sample. An error common to all three that keeps
// the length would pass here.
TEST_P(Feeding, SpeechDoesNotDependOnHowTheTextIsCut) {
    const feeding_case& c = GetParam();
    const rendered small = render(c.lines, 1.0f, feeding::line_by_line);
    EXPECT_EQ(0, small.status) << small.error;
    EXPECT_EQ(static_cast<std::size_t>(std::llround(c.total_ms * samples_per_ms)), small.samples.size());
    for (feeding how : {feeding::until_refused, feeding::one_block_when_refused}) {
        const rendered r = render(c.lines, 1.0f, how);
        EXPECT_EQ(0, r.status) << r.error;
        // Checks the case itself as well as the engine: a long text that was not refused would
        // leave the path of passing a line again untried, and a short one that was refused is no
        // longer the simple case.
        EXPECT_EQ(c.fills_the_input, r.refused > 0) << r.refused << " lines refused";
        EXPECT_TRUE(small.samples == r.samples) << "fed " << (how == feeding::until_refused ? "in bulk" : "in drips");
    }
}

// Totals count spoken time only, so flush lines and phones of no length add nothing.
// RatioAfterAFlush gives 300 + 300 + 0.5 * 200 = 700 ms, the F line changing pitch but not time.
// Geminates repeats six phones lasting 300 ms a hundred times, which makes 30000 ms.
INSTANTIATE_TEST_SUITE_P(
    Pho, Feeding,
    ::testing::Values(
        feeding_case{"Short", {"_ 50", "a 100 50 120", "k 60", "o 120 50 130", "_ 50"}, 380, false},
        feeding_case{"ComposedNamesWithoutPitch", repeated({"ky 10"}, 200), 2000, true},
        feeding_case{"ComposedNamesWithPitch", repeated({"ky 10 50 120", "a 10 100 130"}, 150), 3000, true},
        feeding_case{"PitchPointsOfNoLength", repeated({crowded_line()}, 40) + std::vector<std::string>{"a 100"}, 100,
                     true},
        feeding_case{"LongTextWithoutPitch", repeated({"k 20", "a 20"}, 2500), 100000, true},
        feeding_case{"FlushLinesInside",
                     {"#", "#", "a 100 50 120", "#", "#", "#", "i 100", "u 100 50 130", "#", "o 80"}, 380, false},
        feeding_case{"FlushLinesBeforeMuchText", repeated({"#", "#"}, 3) + repeated({"s 10 50 140", "e 10"}, 400),
                     8000, true},
        // A geminate is heard as what follows it, which may come later.
        feeding_case{"Geminates", repeated({"a 50 50 120", "Q 40", "s 60", "o 50", "Q 40", "k 60"}, 100), 30000,
                     true},
        feeding_case{"RatioAfterAFlush", {"a 300", "#", ";; F=2", "a 300", ";; T=0.5", "i 200"}, 700, false}),
    [](const ::testing::TestParamInfo<feeding_case>& info) { return std::string(info.param.name); });

// ---- Pitch ----

TEST(Pitch, SteadyVowelsHitTheirTarget) {
    // Equal points at 0 and 100 percent keep the pitch flat, so it does not matter where in the
    // vowel it is measured. Even at 80 Hz, with a period of 12.5 ms, the 60 ms window holds more
    // than four periods.
    for (double hz : {80.0, 120.0, 190.0, 300.0}) {
        const rendered r = render({"a 400 0 " + std::to_string(hz) + " 100 " + std::to_string(hz)});
        const double measured = analysis::pitch(r.samples, at_ms(100), at_ms(60));
        EXPECT_NEAR(hz, measured, hz * 0.03) << hz << " Hz";
    }
}

TEST(Pitch, GlidesLinearlyAcrossPhones) {
    // 100 Hz at the start of the first a, 200 Hz at the end of the second:
    // the o between has no point of its own and lies on the line.
    const rendered r = render({"a 200 0 100", "o 200", "a 200 100 200"});
    // The window runs 20 ms to either side of the moment, so the average over a straight glide
    // equals the target at its middle. At 300 ms, halfway through the 600 ms, that is 150 Hz.
    for (double ms : {100.0, 300.0, 500.0}) {
        const double target = 100 + 100 * ms / 600;
        const double measured = analysis::pitch(r.samples, at_ms(ms - 20), at_ms(40));
        EXPECT_NEAR(target, measured, target * 0.03) << "at " << ms << " ms";
    }
}

TEST(Pitch, HeldBeforeTheFirstPointAndAfterTheLast) {
    // The points fall at 150 ms and at 300 + 150 = 450 ms. The windows, 20 to 80 ms and 520 to 580
    // ms, lie wholly outside that span, so neither touches the glide between them.
    const rendered r = render({"a 300 50 150", "o 300 50 100"});
    EXPECT_NEAR(150, analysis::pitch(r.samples, at_ms(20), at_ms(60)), 150 * 0.03);
    EXPECT_NEAR(100, analysis::pitch(r.samples, at_ms(520), at_ms(60)), 100 * 0.03);
}

TEST(Pitch, DefaultAndRatio) {
    const rendered plain = render({"a 300"});
    EXPECT_NEAR(120, analysis::pitch(plain.samples, at_ms(100), at_ms(60)), 120 * 0.03) << "the voice's own";
    // The ratio multiplies the pitch points that follow it: 100 Hz * 1.5 = 150 Hz, clear of both
    // the written value and the default of 120.
    const rendered raised = render({";; F=1.5", "a 300 0 100 100 100"});
    EXPECT_NEAR(150, analysis::pitch(raised.samples, at_ms(100), at_ms(60)), 150 * 0.03);
}

// ---- Spectrum ----

struct vowel_target {
    const char* name;
    double f1, f2;  // as in voices/ja.voice
};
// Must agree with the voice file the tests render with. A vowel retuned there needs its entry
// changed here too.
const vowel_target vowels[] = {{"a", 750, 1200}, {"i", 300, 2250}, {"u", 350, 1350}, {"e", 480, 1950}, {"o", 480, 850}};

TEST(Spectrum, EachVowelHasItsOwnFormants) {
    for (const vowel_target& v : vowels) {
        const rendered r = render({std::string(v.name) + " 400 0 100 100 100"});
        // The window from 150 to 190 ms is well inside the 400 ms vowel, away from its onset and
        // its end.
        const std::vector<double> f = analysis::formants(r.samples, at_ms(150), at_ms(40));
        // Fatal, because the first two formants are indexed below.
        ASSERT_GE(f.size(), 2u) << v.name;
        EXPECT_NEAR(v.f1, f[0], v.f1 * 0.15) << v.name << " F1";
        EXPECT_NEAR(v.f2, f[1], v.f2 * 0.15) << v.name << " F2";
        // And nearer its own entry than any other vowel's.
        auto distance = [&](const vowel_target& t) {
            // Distances are taken between logarithms, so that an error counts by its ratio. In
            // plain hertz the second formant, being larger, would outweigh the first: 10 percent
            // of i is 30 Hz in F1 but 225 Hz in F2.
            return std::hypot(std::log(f[0] / t.f1), std::log(f[1] / t.f2));
        };
        for (const vowel_target& other : vowels) {
            // Compared by address, which works because both references point into the same array.
            if (&other == &v) continue;
            EXPECT_LT(distance(v), distance(other)) << v.name << " sounds like " << other.name;
        }
    }
}

TEST(Spectrum, SIsHigherThanSh) {
    const rendered s = render({"s 300"});
    const rendered sh = render({"sh 300"});
    // The measured part, 50 to 250 ms of 300, leaves out the start and end of the fricative, where
    // its level may still be changing.
    const double s_centroid = analysis::spectral_centroid(s.samples, at_ms(50), at_ms(200));
    const double sh_centroid = analysis::spectral_centroid(sh.samples, at_ms(50), at_ms(200));
    EXPECT_GT(s_centroid, 4000);
    EXPECT_GT(s_centroid, sh_centroid + 500);
}

TEST(Spectrum, SilenceIsSilent) {
    const rendered alone = render({"_ 200"});
    for (short v : alone.samples) ASSERT_EQ(0, v);
    // After a vowel the filters ring out within a few milliseconds.
    const rendered after = render({"a 100", "_ 300"});
    // Looks from 50 ms after the vowel's end, and allows one step of the 16-bit scale for what
    // remains of the ringing.
    for (std::size_t i = at_ms(150); i < after.samples.size(); ++i) ASSERT_LE(std::abs(after.samples[i]), 1) << i;
}

TEST(Spectrum, NoClickAtBoundaries) {
    // Neighbouring samples never jump far more than the waveform itself does.
    const rendered r = render({"_ 30", "a 100", "s 100", "o 100", "t 80", "a 100", "N 80", "_ 80"});
    int largest_step = 0, largest = 0;
    for (std::size_t i = 1; i < r.samples.size(); ++i) {
        largest_step = std::max(largest_step, std::abs(r.samples[i] - r.samples[i - 1]));
        largest = std::max(largest, std::abs(static_cast<int>(r.samples[i])));
    }
    // A step as large as the highest peak would be a click. The strict comparison also fails a
    // rendering that is silent throughout, where both values are 0.
    EXPECT_LT(largest_step, largest);
    EXPECT_EQ(0, r.samples.front());
    EXPECT_LE(std::abs(r.samples.back()), 2);
}

// ---- Volume ----

TEST(Volume, ScalesLinearly) {
    // Below the limit, sample by sample: only the gain differs.
    const std::vector<std::string> text = {"a 300", "i 300"};
    const rendered one = render(text, 1.0f);
    for (float ratio : {0.5f, 1.25f}) {
        const rendered other = render(text, ratio);
        ASSERT_EQ(one.samples.size(), other.samples.size());
        // The tolerance covers rounding to whole samples: 1001 at a ratio of 0.5 asks for 500.5,
        // so 500 and 501 both pass.
        for (std::size_t i = 0; i < one.samples.size(); ++i)
            ASSERT_NEAR(ratio * one.samples[i], other.samples[i], 1.0) << ratio << " at " << i;
    }
}

TEST(Volume, LimitsWithoutWrapping) {
    // Far over full scale: the limit lowers the gain, never flips a sign.
    const std::vector<std::string> text = {"a 300 0 100"};
    const rendered one = render(text, 1.0f);
    const rendered loud = render(text, 8.0f);
    ASSERT_EQ(one.samples.size(), loud.samples.size());
    int largest = 0;
    for (std::size_t i = 0; i < one.samples.size(); ++i) {
        // The limit may only lower the level below eight times the plain one. The extra 8 is for
        // rounding in the plain sample, which the factor enlarges: a sample of 1000 allows up to
        // 8008.
        ASSERT_LE(std::abs(loud.samples[i]), 8 * std::abs(one.samples[i]) + 8) << i;
        // A value that wrapped round would have the opposite sign and make the product negative.
        // Zero passes, as either sample may round to it.
        ASSERT_GE(double(loud.samples[i]) * one.samples[i], 0) << i;
        largest = std::max(largest, std::abs(int(loud.samples[i])));
    }
    EXPECT_GT(largest, 30000) << "the test needs a level over the limit";
}

TEST(Volume, TheLimitHoldsTheCeilingFromTheFirstSample) {
    // Loud from the start: once the delay has filled, the gain is what the
    // loudest sample asks for, not a dip towards silence.
    murlane::engine::limiter limit;
    const float loud = 64000;
    float out = 0;
    // step() returns delayed samples, so the first results say little. Four times the lookahead
    // leaves room for the delay to fill and the gain to settle, and only the last result is
    // judged.
    for (int i = 0; i < 4 * murlane::engine::limiter::lookahead; ++i) out = limit.step(loud);
    EXPECT_NEAR(murlane::engine::limiter::ceiling, out, 1);
}

TEST(Volume, TheLimitGivesTheSameInBlocksAsOneByOne) {
    // Quiet stretches with loud bursts among them, in blocks of every kind
    // of size: whole delays (done in bulk), single samples, and sizes that
    // leave the delay turned.
    constexpr int lookahead = murlane::engine::limiter::lookahead;
    std::vector<float> in(40 * lookahead);
    for (std::size_t i = 0; i < in.size(); ++i) {
        // The signal has eight stretches of five lookaheads. Those numbered 1, 4 and 7 open with a
        // burst of up to 40 samples, so the gain has to fall and recover several times.
        const bool burst = (i / (5 * lookahead)) % 3 == 1 && i % (5 * lookahead) < 40;
        in[i] = (burst ? 60000.0f : 20000.0f) * std::sin(0.05f * static_cast<float>(i));
    }
    murlane::engine::limiter reference;
    std::vector<float> expected;
    for (float x : in) expected.push_back(reference.step(x));
    // The sizes are used in turn, starting again at the end of the list, so one limiter goes
    // through many changes between bulk and single-sample work.
    for (const std::vector<int>& sizes : {std::vector<int>{lookahead}, std::vector<int>{1},
                                          std::vector<int>{lookahead, 7, lookahead, lookahead, 63, 1}}) {
        murlane::engine::limiter limit;
        std::vector<float> out = in;
        for (std::size_t done = 0, k = 0; done < out.size(); ++k) {
            // The last block is cut to what is left, so run() does not write past the end of the
            // buffer it changes in place.
            const int n = std::min<int>(sizes[k % sizes.size()], static_cast<int>(out.size() - done));
            limit.run(out.data() + done, n);
            done += static_cast<std::size_t>(n);
        }
        // Equality is exact, with no tolerance: run() has to give the very floats that step()
        // gives, so a reordered sum that rounds differently fails.
        EXPECT_EQ(expected, out) << "first block " << sizes[0];
    }
}

TEST(Volume, NanIsIgnoredAndInfinityClips) {
    const std::vector<std::string> text = {"_ 20", "a 100"};
    const rendered one = render(text, 1.0f);
    // Each render opens the voice afresh, so this one owes nothing to the ratio of the one before.
    // NaN must then sound like a ratio of 1.
    EXPECT_EQ(one.samples, render(text, std::nanf("")).samples);
    // Zero samples must stay 0 although zero times infinity is NaN in floating point, and the
    // others go to either end of the 16-bit range. The loop binds to a member of the temporary
    // result, which keeps that result alive until the loop ends.
    for (short v : render(text, INFINITY).samples) EXPECT_TRUE(v == 0 || v == 32767 || v == -32768);
}

}  // namespace
