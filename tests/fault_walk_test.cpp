// Makes each platform call of a three-segment conversion fail in turn, the
// first, then the second, and so on until the conversion runs clean, and
// checks what every one of those failures leaves behind.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "convert/convert_file.h"
#include "convert/wav_header.h"
#include "platform/platform.h"
#include "tests/fake/recorder.h"
#include "tests/support/call_faults.h"
#include "tests/support/messages.h"
#include "tests/support/support.h"

namespace {

namespace platform = murlane::platform;
namespace expected = test::expected;

struct outcome {
    bool converted;
    std::string message;
};

// What a failure of each call must lead to. Failures of closing what was
// only read, of removing the scratch file and of unloading are ignored.
const std::map<std::string, outcome> outcomes = {
    {"library_open", {false, expected::cannot_load}},
    {"library_symbol", {false, expected::cannot_load}},
    {"library_close", {true, ""}},
    {"open_read input", {false, expected::cannot_open_input}},
    {"read input", {false, expected::cannot_read_input}},
    {"close input", {true, ""}},
    {"open_write output", {false, expected::cannot_open_output}},
    {"write output", {false, expected::cannot_write_output}},
    {"seek_to_start output", {false, expected::cannot_write_output}},
    {"close output", {false, expected::cannot_write_output}},
    {"temp_dir", {false, ""}},
    {"temp_file", {false, ""}},
    {"open_write scratch", {false, ""}},
    {"write scratch-out", {false, ""}},
    {"close scratch-out", {false, ""}},
    {"open_read scratch", {false, expected::cannot_open_input}},
    {"read scratch-in", {false, ""}},
    {"close scratch-in", {true, ""}},
    {"remove scratch", {true, ""}},
};

TEST(FaultWalk, EveryFailingCallIsHandled) {
    test::temp_folder work, scratch;
    test::scoped_env tmpdir(test::temp_dir_variable, scratch.path());
    const std::string input = work.path("in.pho");
    const std::string output = work.path("out.wav");
    const std::string pho = "a 50\nb 50\n;kuten\nc 50\n;kuten\nd 50\n";
    test::write_file(input, pho);

    long calls_of_a_clean_run = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n));
        fake_reset();
        fake_settings_get()->samples_per_line = 3000;
        murlane::wav_header = {0, 0};
        test::use_fake_library();
        test::call_faults faults;
        faults.fail_at = n;
        test::install_call_faults(faults, input, output);

        test::stderr_capture capture;
        const bool converted = murlane::convert_file("voice", input.c_str(), output.c_str(), 1.0f);
        const std::string messages = capture.finish();
        platform::calls = platform::system_calls;

        EXPECT_EQ(0, faults.files_open) << "after " << faults.failed;
        EXPECT_EQ(0, faults.libraries_open) << "after " << faults.failed;
        EXPECT_EQ(0, fake_state_get()->loaded) << "after " << faults.failed;
        EXPECT_EQ(pho, test::read_file(input)) << "after " << faults.failed;

        if (faults.failed.empty()) {  // no call n: the run was clean
            EXPECT_TRUE(converted);
            EXPECT_EQ("", messages);
            EXPECT_TRUE(scratch.entries().empty());
            calls_of_a_clean_run = n - 1;
            break;
        }
        const auto it = outcomes.find(faults.failed);
        ASSERT_NE(outcomes.end(), it) << "no expectation for a failing " << faults.failed;
        EXPECT_EQ(it->second.converted, converted) << faults.failed;
        EXPECT_EQ(test::as_printed(it->second.message), messages) << faults.failed;

        const auto left = scratch.entries();
        if (faults.failed == "remove scratch") {
            // The one failure that cannot help leaving the scratch file.
            ASSERT_EQ(1u, left.size());
            EXPECT_EQ(0u, left[0].rfind("pho", 0));
            std::remove(scratch.path(left[0]).c_str());
        } else {
            EXPECT_TRUE(left.empty()) << "after " << faults.failed;
        }
    }
    // Load (1 + 23), three segments, the header and the clean-up: the walk
    // must really have gone through all of them.
    EXPECT_GT(calls_of_a_clean_run, 40);
}

}  // namespace
