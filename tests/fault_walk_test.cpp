// Makes each platform call of a three-segment conversion fail in turn, the
// first, then the second, and so on until the conversion runs clean, and
// checks what every one of those failures leaves behind.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "convert/convert_file.h"
#include "platform/interrupt.h"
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
// only read and of unloading are ignored.
const std::map<std::string, outcome> outcomes = {
    {"library_open", {false, expected::cannot_load}},
    {"library_symbol", {false, expected::cannot_load}},
    {"library_symbol voiceFile_MBR", {true, ""}},  // as where the library lacks it
    {"library_close", {true, ""}},
    {"loader_generation_now", {true, ""}},  // nothing kept: looked up again
    {"regular_stamp", {true, ""}},            // a voice that cannot be looked at is handed on
    {"open_read input", {false, expected::cannot_open_input}},
    {"read input", {false, expected::cannot_read_input}},
    {"close input", {true, ""}},
    {"open_write output", {false, expected::cannot_open_output}},
    // The command's way: a new file renamed over the output.
    {"replaceable output", {true, ""}},  // written in place instead
    {"open_regular output", {true, ""}},  // replaced without holding it
    {"create_new output", {false, expected::cannot_open_output}},
    {"create_beside output", {false, expected::cannot_open_output}},
    {"rename_over output", {false, expected::cannot_write_output}},
    {"lock output", {false, expected::cannot_open_output}},
    {"write output", {false, expected::cannot_write_output}},
    {"write_at output", {false, expected::cannot_write_output}},
    {"cut output", {false, expected::cannot_write_output}},
    {"close output", {false, expected::cannot_write_output}},
};

// How the walk converts: over an old output longer than the new one, and
// replacing the output as the command does.
struct walk_mode {
    bool longer_output;
    bool replace;
};

// A three-segment conversion with the calls counted, run again and again,
// in each mode.
class Walk : public ::testing::TestWithParam<walk_mode> {
protected:
    void SetUp() override { test::write_file(input_, pho_); }

    // One conversion, with call `fail_at` of the platform failing (0: none).
    bool convert(test::call_faults& faults) {
        fake_reset();
        fake_settings_get()->samples_per_line = 3000;
        fake_settings_get()->max_read = 1000;
        test::use_fake_library();
        // What a replacing conversion must leave where it fails; what one
        // in place must cut.
        if (GetParam().replace || GetParam().longer_output) test::write_file(output_, old_output());
        test::install_call_faults(faults, input_, output_);
        test::stderr_capture capture;
        // The replacing conversion prints nothing: what convert would print
        // for its failure stands in.
        murlane::failure why;
        const bool converted =
            GetParam().replace ? murlane::convert_file_replacing("voice", input_.c_str(), output_.c_str(), 1.0f, why)
                               : murlane::convert_file("voice", input_.c_str(), output_.c_str(), 1.0f);
        messages_ = capture.finish();
        if (why.message != nullptr && why.message->shift_jis != nullptr)
            messages_ += test::as_printed(why.message->shift_jis);
        platform::calls = platform::system_calls;
        return converted;
    }

    // Whatever happened, nothing is left open or loaded, and the input is
    // whole; a replacing conversion leaves the old output or the new one,
    // and nothing else.
    void expect_all_released(const test::call_faults& faults, const std::string& after, bool converted) {
        EXPECT_EQ(0, faults.files_open) << "after " << after;
        EXPECT_EQ(0, faults.libraries_open) << "after " << after;
        EXPECT_EQ(0, fake_state_get()->loaded) << "after " << after;
        EXPECT_EQ(pho_, test::read_file(input_)) << "after " << after;
        if (converted && !GetParam().replace) {
            EXPECT_EQ(44u + 2 * 4 * 3000, test::read_file(output_).size()) << "after " << after;
        }
        if (!GetParam().replace) return;
        EXPECT_EQ(2u, work_.entries().size()) << "after " << after;
        const std::string wav = test::read_file(output_);
        if (converted) {
            EXPECT_EQ(44u + 2 * 4 * 3000, wav.size()) << "after " << after;
        } else {
            EXPECT_EQ(old_output(), wav) << "after " << after;
        }
    }

    std::string old_output() const {
        return GetParam().longer_output ? std::string(44 + 2 * 4 * 3000 + 100, 'x') : "previous";
    }

    test::temp_folder work_;
    const std::string input_ = work_.path("in.pho");
    const std::string output_ = work_.path("out.wav");
    const std::string pho_ = "a 50\nb 50\n;kuten\nc 50\n;kuten\nd 50\n";
    std::string messages_;
};

TEST_P(Walk, EveryFailingCallIsHandled) {
    long calls_of_a_clean_run = 0;
    std::set<std::string> reached;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n));
        test::call_faults faults;
        faults.fail_at = n;
        const bool converted = convert(faults);
        expect_all_released(faults, faults.failed, converted);
        reached.insert(faults.failed);

        if (faults.failed.empty()) {  // no call n: the run was clean
            EXPECT_TRUE(converted);
            EXPECT_EQ("", messages_);
            calls_of_a_clean_run = n - 1;
            break;
        }
        const auto it = outcomes.find(faults.failed);
        ASSERT_NE(outcomes.end(), it) << "no expectation for a failing " << faults.failed;
        EXPECT_EQ(it->second.converted, converted) << faults.failed;
        EXPECT_EQ(test::as_printed(it->second.message), messages_) << faults.failed;
    }
    // Load (2 + 23), three segments, the header and the clean-up: the walk
    // must really have gone through all of them.
    EXPECT_GT(calls_of_a_clean_run, 35);
    const bool cuts = GetParam().longer_output && !GetParam().replace;
    for (const char* call : {"read input", "write output", "write_at output", cuts ? "cut output" : "close output",
                             GetParam().replace ? "rename_over output" : "open_write output"})
        EXPECT_EQ(1u, reached.count(call)) << call;
}

// A failure may come of the caller's wish to end the call (a signal that
// interrupted the synthesizer's own calls): asked before each message, a
// caller that says yes gets none.
TEST_P(Walk, NoFailurePrintsWhenTheCallerAsksToEnd) {
    static int asked_now;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n));
        asked_now = 0;
        platform::set_interrupt_check([](int now) {
            asked_now += now;
            return now;
        });
        test::call_faults faults;
        faults.fail_at = n;
        const bool converted = convert(faults);
        expect_all_released(faults, faults.failed, converted);
        if (faults.failed.empty()) break;
        const auto it = outcomes.find(faults.failed);
        ASSERT_NE(outcomes.end(), it) << faults.failed;
        EXPECT_EQ(it->second.converted, converted) << faults.failed;
        EXPECT_EQ("", messages_) << faults.failed;
        EXPECT_EQ(it->second.message.empty() ? 0 : 1, asked_now) << faults.failed;
    }
    platform::set_interrupt_check(nullptr);
}

// The caller asks the call to end (Ctrl-C) at each point where the driver
// asks, in turn: each ends it silently, with everything released, and no
// further question.
TEST_P(Walk, EveryInterruptEndsTheCallCleanly) {
    static long checks, answer_at;
    long checks_of_a_clean_run = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("interrupted at check " + std::to_string(n));
        checks = 0;
        answer_at = n;
        platform::set_interrupt_check([](int) { return ++checks == answer_at ? 1 : 0; });
        test::call_faults faults;
        const bool converted = convert(faults);
        platform::set_interrupt_check(nullptr);
        expect_all_released(faults, "check " + std::to_string(n), converted);
        if (checks < n) {  // never asked an nth time: the run was clean
            EXPECT_TRUE(converted);
            checks_of_a_clean_run = n - 1;
            break;
        }
        EXPECT_FALSE(converted);
        EXPECT_EQ("", messages_);
        EXPECT_EQ(n, checks) << "asked again after the answer was yes";
    }
    // Each segment and each of its 13 sample blocks asks, not just each drain.
    EXPECT_GE(checks_of_a_clean_run, 3 + 13);
}

INSTANTIATE_TEST_SUITE_P(Modes, Walk,
                         ::testing::Values(walk_mode{false, false}, walk_mode{true, false}, walk_mode{false, true},
                                           walk_mode{true, true}),
                         [](const ::testing::TestParamInfo<walk_mode>& info) {
                             return std::string(info.param.longer_output ? "OverALongerFile" : "New") +
                                    (info.param.replace ? "Replacing" : "InPlace");
                         });

}  // namespace
