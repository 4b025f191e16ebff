// The sample loop's paths give the same speech: the filters side by side in
// vectors (in the baseline encoding, and in AVX2's where the processor has
// it), which the engine takes where it can, and one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/sample_loop.h"
#include "engine/synthesizer.h"
#include "engine/vector_unit.h"

namespace {

using namespace murlane::engine;

// Every line of `text` through one synthesis run at `volume`.
std::vector<short> speak(sample_path path, const std::string& text, float volume) {
    const std::unique_ptr<synthesizer> owned(new synthesizer(path));  // large: not on the stack
    synthesizer& engine = *owned;
    EXPECT_TRUE(engine.open(VOICE_PATH)) << engine.error_text();
    engine.set_volume(volume);
    // One block is reused for each read; only the n samples just written to it are appended, so
    // leftovers of a longer read never count.
    std::vector<short> samples, block(4096);
    auto drain = [&] {
        int n;
        // Ends on 0 and on a negative result alike, so a failed read shows up as shorter speech.
        while ((n = engine.read(block.data(), static_cast<int>(block.size()))) > 0)
            samples.insert(samples.end(), block.begin(), block.begin() + n);
    };
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // The + 1 keeps the line feed in what is written: for "_ 50\na 70\n" the first pass finds
        // end 4, writes 5 characters and goes on from 5.
        const std::string line = text.substr(start, end - start + 1);
        start = end + 1;
        EXPECT_GE(engine.write(line.c_str()), 0) << line;
        drain();
    }
    // The flush has to precede this last drain, so that speech still held back for a following
    // line is collected before close.
    engine.flush();
    drain();
    engine.close();
    return samples;
}

std::string file_text(const char* path) {
    // Binary mode keeps the bytes as they are on each platform; a file that cannot be opened gives
    // an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every phone the voice has, with a rising and falling pitch.
std::string every_phone() {
    synthesizer engine;
    std::string text;
    // This runs while the test parameters are built, outside any test, so a failed open only
    // yields empty text.
    if (!engine.open(VOICE_PATH)) return text;
    const voice& v = engine.current_voice();
    // Each line asks for 70 ms, with the pitch at 110 Hz at the start, 160 halfway and 120 at the
    // end.
    for (int i = 0; i < v.name_count; ++i)
        text += std::string(v.names[static_cast<std::size_t>(i)].name) + " 70 0 110 50 160 100 120\n";
    return text;
}

struct speech {
    const char* name;
    std::string text;
    float volume;
};

// GoogleTest finds this by argument-dependent lookup; without it, a failure would dump the
// struct's raw bytes.
void PrintTo(const speech& s, std::ostream* os) { *os << s.name; }

struct fast_path {
    const char* name;
    sample_path path;
};

class SamplePaths : public ::testing::TestWithParam<std::tuple<fast_path, speech>> {};

TEST_P(SamplePaths, GiveTheSamplesOfOneByOne) {
    const fast_path& fast_one = std::get<0>(GetParam());
    const speech& text = std::get<1>(GetParam());
    if (fastest_path() == sample_path::one_by_one) GTEST_SKIP() << "floats are computed wider here: one path only";
    // Checked before anything is spoken, so the AVX2 path is not run on a processor that lacks it.
    if (fast_one.path == sample_path::side_by_side_avx2 && !has_avx2()) GTEST_SKIP() << "no AVX2 here";
    const std::vector<short> plain = speak(sample_path::one_by_one, text.text, text.volume);
    const std::vector<short> fast = speak(fast_one.path, text.text, text.volume);
    // Without a minimum length, two empty results would compare equal and pass.
    ASSERT_GT(plain.size(), 22050u);
    // Has to stop the test: mismatch below takes no end for the second range and would read past a
    // shorter one.
    ASSERT_EQ(plain.size(), fast.size());
    const auto differ = std::mismatch(plain.begin(), plain.end(), fast.begin());
    EXPECT_TRUE(differ.first == plain.end()) << "first different sample: " << differ.first - plain.begin();
}

INSTANTIATE_TEST_SUITE_P(
    Speech, SamplePaths,
    ::testing::Combine(::testing::Values(fast_path{"SideBySide", sample_path::side_by_side},
                                         fast_path{"SideBySideAvx2", sample_path::side_by_side_avx2}),
                       ::testing::Values(speech{"Example", file_text(EXAMPLE_PATH), 1.0f},
                                         speech{"ExampleLimited", file_text(EXAMPLE_PATH), 8.0f},
                                         speech{"EveryPhone", every_phone(), 1.0f})),
    [](const ::testing::TestParamInfo<std::tuple<fast_path, speech>>& info) {
        // Joins both names, as in SideBySideExample; GoogleTest needs the 2 x 3 results to be
        // unique and free of spaces.
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

}  // namespace
