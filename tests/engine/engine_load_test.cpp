// The engine stays mapped after the driver unloads it, so that its voice
// is kept for the next conversion, while the driver still unloads every
// library it loaded. A program of its own: nothing else may hold the engine.
#include <gtest/gtest.h>

#include "convert/convert_file.h"
#include "platform/platform.h"
#include "tests/support/support.h"

namespace {

namespace platform = murlane::platform;

int loads = 0, unloads = 0;

void* counted_open(const char* name) {
    ++loads;
    return platform::system_calls.library_open(name);
}

int counted_close(void* library) {
    ++unloads;
    return platform::system_calls.library_close(library);
}

TEST(EngineLoading, StaysMappedWhileTheDriverUnloadsIt) {
    const char* const engine = platform::synthesizer_library;
    ASSERT_FALSE(test::library_is_loaded(engine)) << "nothing has loaded the engine yet";
    platform::calls.library_open = counted_open;
    platform::calls.library_close = counted_close;
    test::temp_folder folder;
    test::write_file(folder.path("in.pho"), "a 50\n;kuten\ni 50\n");
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(murlane::convert_file(VOICE_PATH, folder.path("in.pho").c_str(), folder.path("out.wav").c_str(), 1));
    platform::calls = platform::system_calls;

    EXPECT_EQ(2, loads);
    EXPECT_EQ(loads, unloads) << "every load is undone";
    EXPECT_TRUE(test::library_is_loaded(engine)) << "the engine is mapped still";
}

}  // namespace
