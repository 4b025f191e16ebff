#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "synth/mbrola_binding.h"
#include "tests/fake/recorder.h"
#include "tests/support/call_faults.h"
#include "tests/support/support.h"

namespace {

namespace platform = murlane::platform;

// Each test's own binding, as a tool's would be.
murlane::synthesizer_binding binding;

// Built from the same list as the table's slots, so an entry point added there also gets a
// missing-name test.
const char* const entry_point_names[] = {
#define MURLANE_NAME(result, name, parameters) #name,
    MURLANE_MBROLA_ENTRY_POINTS(MURLANE_NAME)
#undef MURLANE_NAME
};

int filled_slots() {
    int n = 0;
#define MURLANE_COUNT(result, name, parameters) n += binding.entry_points().name != nullptr;
    MURLANE_MBROLA_ENTRY_POINTS(MURLANE_COUNT)
#undef MURLANE_COUNT
    return n;
}

class BindingTest : public ::testing::Test {
protected:
    void SetUp() override { fake_reset(); }
    void TearDown() override {
        binding.unload();
        platform::calls = platform::system_calls;
    }
};

TEST_F(BindingTest, LoadsByBareNameAndUnloadsForReal) {
    // ctest puts the full fake on the system's library search path.
    platform::calls = platform::system_calls;
    ASSERT_EQ(1, binding.load()) << "run through ctest, which sets the library search path";
    EXPECT_NE(nullptr, binding.entry_points().library);
    EXPECT_EQ(23, filled_slots());
    EXPECT_EQ(22050, binding.entry_points().getFreq_MBR());
    EXPECT_EQ(1, fake_state_get()->loaded);

    EXPECT_NE(0, binding.unload());
    EXPECT_EQ(nullptr, binding.entry_points().library);
    EXPECT_EQ(0, fake_state_get()->loaded);
    EXPECT_EQ("load\nunload\n", std::string(fake_calls()));
}

TEST_F(BindingTest, NamesAreResolvedAgainOnceTheLibraryWasUnloaded) {
    test::use_fake_library();
    // Each load: one library open, a look at the loader's generation, 23
    // look-ups, one of the engine's own entry point and, later, one close.
    // A library that another handle keeps loaded stays where it was: its
    // second load looks up nothing, where the system tells whether the
    // loader changed (not Windows).
    platform::loader_generation now;
    const bool told = platform::calls.loader_generation_now(now);
    for (const bool held : {false, true}) {
        if (held && !told) continue;
        SCOPED_TRACE(held ? "kept loaded by another handle" : "unloaded between");
        fake_reset();
        void* const holder = held ? platform::calls.library_open(test::fake_library_path("full").c_str()) : nullptr;
        test::call_faults counted;
        test::install_call_faults(counted, "", "");
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(1, binding.load());
            EXPECT_EQ(nullptr, binding.entry_points().voiceFile_MBR) << "only murlane's engine has it";
            EXPECT_EQ(22050, binding.entry_points().getFreq_MBR());
            EXPECT_NE(0, binding.unload());
        }
        EXPECT_EQ(held ? (2 + 23 + 1 + 1) + 3 : 2 * (2 + 23 + 1 + 1), counted.calls);
        EXPECT_EQ(0, counted.libraries_open);
        platform::calls = platform::system_calls;
        if (held) platform::calls.library_close(holder);
        EXPECT_EQ(held ? "load\nunload\n" : "load\nunload\nload\nunload\n", std::string(fake_calls()));
    }
}

TEST_F(BindingTest, UnloadWithNothingLoadedDoesNothing) {
    test::call_faults counted;
    test::install_call_faults(counted, "", "");
    murlane::synthesizer_binding unused;
    EXPECT_EQ(0, unused.unload());
    EXPECT_EQ(0, counted.calls);
}

TEST_F(BindingTest, MissingLibraryLeavesNothingLoaded) {
    test::use_fake_library("no_such_variant");
    EXPECT_EQ(0, binding.load());
    EXPECT_EQ(nullptr, binding.entry_points().library);
    EXPECT_EQ(0, binding.unload());
}

class MissingEntryPoint : public BindingTest, public ::testing::WithParamInterface<const char*> {};

// Even a name the driver never calls makes the library unusable.
TEST_P(MissingEntryPoint, RejectsTheLibraryAndUnloadsIt) {
    test::use_fake_library(std::string("without_") + GetParam());
    test::call_faults counted;
    test::install_call_faults(counted, "", "");
    EXPECT_EQ(0, binding.load());
    EXPECT_EQ(nullptr, binding.entry_points().library);
    EXPECT_EQ(22, filled_slots()) << "the other names are still looked up";
    EXPECT_EQ(0, counted.libraries_open);
    EXPECT_EQ(0, fake_state_get()->loaded);
    EXPECT_EQ("load\nunload\n", std::string(fake_calls()));
}

// Each case is named after the entry point its library lacks.
INSTANTIATE_TEST_SUITE_P(EachOfThe23, MissingEntryPoint, ::testing::ValuesIn(entry_point_names),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
