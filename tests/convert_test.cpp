#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "convert/convert_file.h"
#include "convert/runtime.h"
#include "convert/wav_header.h"
#include "platform/file.h"
#include "platform/interrupt.h"
#include "platform/platform.h"
#include "tests/fake/recorder.h"
#include "tests/support/messages.h"
#include "tests/support/support.h"

namespace {

namespace platform = murlane::platform;
using runs = std::vector<std::vector<std::string>>;

std::uint32_t u32_at(const std::string& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    return v;
}

// Each test converts input.pho to output.wav with the fake library, with the
// temporary directory pointed at an empty folder that must be empty again
// afterwards, whatever happened. Messages are compared as printed: on
// Windows standard error turns each line feed into CR LF.
class ConvertTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_reset();
        test::use_fake_library();
        tmpdir_ = std::make_unique<test::scoped_env>(test::temp_dir_variable, scratch_.path());
    }
    void TearDown() override {
        platform::calls = platform::system_calls;
        EXPECT_TRUE(scratch_.entries().empty()) << "a scratch file was left behind";
        EXPECT_EQ(0, fake_state_get()->loaded) << "the library was left loaded";
    }

    bool convert(const std::string& pho, const char* database = "voice", float volume = 1.0f) {
        test::write_file(input(), pho);
        return convert_paths(database, input(), output(), volume);
    }
    bool convert_paths(const char* database, const std::string& in, const std::string& out,
                       float volume = 1.0f) {
        test::stderr_capture capture;
        const bool ok = murlane::convert_file(database, in.c_str(), out.c_str(), volume);
        messages_ = capture.finish();
        return ok;
    }
    std::string input() const { return work_.path("input.pho"); }
    std::string output() const { return work_.path("output.wav"); }
    std::string log() const { return fake_calls(); }

    test::temp_folder work_;
    test::temp_folder scratch_;
    std::unique_ptr<test::scoped_env> tmpdir_;
    std::string messages_;
};

// ---- Where segments are cut, and what reaches the synthesizer ----

struct cut_case {
    const char* name;
    std::string pho;
    runs expected;  // the lines each run receives, escaped as the fake logs them
};

void PrintTo(const cut_case& c, std::ostream* os) { *os << c.name; }

class SegmentCuts : public ConvertTest, public ::testing::WithParamInterface<cut_case> {};

TEST_P(SegmentCuts, EachSegmentGetsItsOwnRun) {
    ASSERT_TRUE(convert(GetParam().pho)) << messages_;
    EXPECT_EQ("", messages_);
    EXPECT_EQ(GetParam().expected, test::runs_in(log()));
}

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

INSTANTIATE_TEST_SUITE_P(
    Separators, SegmentCuts,
    ::testing::Values(
        cut_case{"NoSeparatorIsOneSegment", "a 100\nb 50\n", {{"a 100\\n", "b 50\\n"}}},
        cut_case{"EmptyInputIsOneEmptySegment", "", {{}}},
        cut_case{"Separated", "a\n;kuten\nb\n", {{"a\\n"}, {"b\\n"}}},
        cut_case{"SeparatorLastWithLineFeed", "a\n;kuten\n", {{"a\\n"}, {}}},
        cut_case{"SeparatorLastWithoutLineFeed", "a\n;kuten", {{"a\\n"}}},
        cut_case{"ConsecutiveSeparators", "a\n;kuten\n;kuten\nb\n", {{"a\\n"}, {}, {"b\\n"}}},
        cut_case{"AnythingAfterTheMarker", ";kuten. 0 50\nb\n", {{}, {"b\\n"}}},
        cut_case{"FiveBytesAreNotAMarker", ";kute\n;kute", {{";kute\\n", ";kute"}}},
        cut_case{"MarkerNotAtLineStart", " ;kuten\n", {{" ;kuten\\n"}}}),
    [](const ::testing::TestParamInfo<cut_case>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    TextRules, SegmentCuts,
    ::testing::Values(
        cut_case{"CrLf", "a\r\n;kuten\r\nb\r\n", {{"a\\n"}, {"b\\n"}}},
        cut_case{"LoneCrDoesNotEndLines", "a\rb\r;kuten\r", {{"a\\rb\\r;kuten\\r"}}},
        // CR CR LF is CR LF in the scratch file, and LF when read back.
        cut_case{"CrCrLf", "a\r\r\n", {{"a\\n"}}},
        cut_case{"CtrlZEndsTheInput", "a\n\x1a;kuten\nb\n", {{"a\\n"}}},
        cut_case{"CtrlZInsideALine", "ab\x1a" "cd\n", {{"ab"}}},
        // A NUL ends the piece: the rest of it, line feed included, is lost.
        cut_case{"NulEndsThePiece", std::string("a\0b\nc\n", 6), {{"ac\\n"}}},
        cut_case{"NulHidesTheMarker", std::string(";kut\0en\n", 8), {{";kut"}}},
        cut_case{"ByteOrderMarkHidesTheMarker", "\xef\xbb\xbf;kuten\nb\n",
                 {{"\\xef\\xbb\\xbf;kuten\\n", "b\\n"}}}),
    [](const ::testing::TestParamInfo<cut_case>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    LongLines, SegmentCuts,
    ::testing::Values(
        // Lines reach the synthesizer in pieces of at most 259 bytes.
        cut_case{"LongScratchLine", repeat('b', 300) + "\n", {{repeat('b', 259), repeat('b', 41) + "\\n"}}},
        // The input is read in pieces of 1023 bytes, and a piece that begins
        // with the marker separates.
        cut_case{"MarkerAtAPieceBoundary", repeat('a', 1023) + ";kuten\n",
                 {{repeat('a', 259), repeat('a', 259), repeat('a', 259), repeat('a', 246)}, {}}},
        // A long separator line separates with its first piece; the rest of
        // it is the next segment's first text.
        cut_case{"LongSeparatorLine", ";kuten" + repeat('x', 1017) + "yz\n;kuten\n",
                 {{}, {"yz\\n"}, {}}}),
    [](const ::testing::TestParamInfo<cut_case>& info) { return std::string(info.param.name); });

// ---- The calls a run makes ----

// flush_MBR stores a flush line, so the drain after it reads on past one 0.
TEST_F(ConvertTest, CallSequenceOfATwoSegmentConversion) {
    ASSERT_TRUE(convert("a\n;kuten\nb\n", "voice", 1.5f));
    EXPECT_EQ(
        "load\n"
        "init_MBR voice\nsetVolumeRatio_MBR 1.5\nwrite_MBR a\\n\n"
        "read_MBR 4096 -> 3\nread_MBR 4096 -> 0\nflush_MBR\nread_MBR 4096 -> 0\nread_MBR 4096 -> 0\nclose_MBR\n"
        "init_MBR voice\nsetVolumeRatio_MBR 1.5\nwrite_MBR b\\n\n"
        "read_MBR 4096 -> 3\nread_MBR 4096 -> 0\nflush_MBR\nread_MBR 4096 -> 0\nread_MBR 4096 -> 0\nclose_MBR\n"
        "unload\n",
        log());
}

// A result of 0 or less means the line was not stored: after a drain the
// same line goes again, and a drain that found nothing does not end it.
TEST_F(ConvertTest, RefusedLineIsPassedAgainAfterADrain) {
    fake_settings* f = fake_settings_get();
    f->write_results[0] = 1;
    f->write_results[1] = 0;
    f->write_results[2] = -5;  // negative is taken as 0, and not reported
    f->write_result_count = 3;
    f->samples_per_line = 1;
    ASSERT_TRUE(convert("a\nb\nc\n"));
    EXPECT_EQ("", messages_);
    EXPECT_EQ(
        "load\ninit_MBR voice\nsetVolumeRatio_MBR 1\n"
        "write_MBR a\\n\n"
        "refused write_MBR b\\n\nread_MBR 4096 -> 1\nread_MBR 4096 -> 0\n"
        "refused write_MBR b\\n\nread_MBR 4096 -> 0\nwrite_MBR b\\n\n"
        "refused write_MBR c\\n\nread_MBR 4096 -> 1\nread_MBR 4096 -> 0\n"
        "refused write_MBR c\\n\nread_MBR 4096 -> 0\nwrite_MBR c\\n\n"
        "read_MBR 4096 -> 1\nread_MBR 4096 -> 0\nflush_MBR\nread_MBR 4096 -> 0\nread_MBR 4096 -> 0\n"
        "close_MBR\nunload\n",
        log());
    EXPECT_EQ((std::vector<short>{0, 1, 2}), test::samples_of(test::read_file(output())));
}

// flush_MBR writes into the same input, and can be refused like a line.
TEST_F(ConvertTest, RefusedFlushIsPassedAgain) {
    fake_settings* f = fake_settings_get();
    f->flush_refusals = 1;
    f->flush_samples = 4;
    ASSERT_TRUE(convert("a\n")) << messages_;
    EXPECT_NE(std::string::npos,
              log().find("read_MBR 4096 -> 0\nrefused flush_MBR\nread_MBR 4096 -> 0\nflush_MBR\nread_MBR 4096 -> 4\n"))
        << log();
    EXPECT_EQ(44u + 2 * (3 + 4), test::read_file(output()).size());
}

TEST_F(ConvertTest, SynthesizerWantingMoreAtTheEndIsFlushed) {
    fake_settings* f = fake_settings_get();
    f->write_results[0] = 1;
    f->write_result_count = 1;
    f->flush_samples = 4;
    ASSERT_TRUE(convert("a\nb"));
    EXPECT_EQ(
        "load\ninit_MBR voice\nsetVolumeRatio_MBR 1\n"
        "write_MBR a\\n\nwrite_MBR b\nread_MBR 4096 -> 6\nread_MBR 4096 -> 0\n"
        "flush_MBR\nread_MBR 4096 -> 4\nread_MBR 4096 -> 0\nread_MBR 4096 -> 0\nclose_MBR\nunload\n",
        log());
    EXPECT_EQ(44u + 2 * 10, test::read_file(output()).size());
}

// ---- What the WAV file holds ----

TEST_F(ConvertTest, EmptyInputGivesAnEmptyWav) {
    ASSERT_TRUE(convert(""));
    const std::string wav = test::read_file(output());
    const auto header = murlane::encode_wav_header(murlane::wav_header_for(0));
    EXPECT_EQ(std::string(header.begin(), header.end()), wav);
    EXPECT_EQ(36u, u32_at(wav, 4));
    EXPECT_EQ(0u, u32_at(wav, 40));
}

TEST_F(ConvertTest, HundredSamplesGive244Bytes) {
    fake_settings_get()->samples_per_line = 100;
    ASSERT_TRUE(convert("a\n"));
    const std::string wav = test::read_file(output());
    EXPECT_EQ(244u, wav.size());
    EXPECT_EQ(236u, u32_at(wav, 4));
    EXPECT_EQ(200u, u32_at(wav, 40));
}

// Every sample, across blocks, reads and segments, in order: the fake counts
// up, so one lost, doubled or reordered would show.
TEST_F(ConvertTest, AllSamplesOfAllSegmentsInOrder) {
    fake_settings* f = fake_settings_get();
    f->samples_per_line = 5000;  // more than one block per line
    f->max_read = 1500;          // and blocks that do not divide it
    f->flush_samples = 7;
    ASSERT_TRUE(convert("a\nb\n;kuten\nc\n;kuten\n"));
    const std::string wav = test::read_file(output());
    const std::size_t expected_samples = 3 * 5000 + 3 * 7;
    const std::vector<short> samples = test::samples_of(wav);
    ASSERT_EQ(expected_samples, samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(static_cast<short>(i), samples[i]) << i;
    EXPECT_EQ(2 * expected_samples, u32_at(wav, 40));
    EXPECT_EQ(2 * expected_samples + 36, u32_at(wav, 4));
}

TEST_F(ConvertTest, ExistingOutputIsReplaced) {
    test::write_file(output(), std::string(100000, 'z'));
    ASSERT_TRUE(convert("a\n"));
    EXPECT_EQ(44u + 6, test::read_file(output()).size());
}

TEST_F(ConvertTest, ArgumentsReachTheSynthesizerUnchanged) {
    ASSERT_TRUE(convert(";kuten\n", "/voices/\x93\xfa\x96{.db", 0.2f));
    const std::string expected_run = "init_MBR /voices/\x93\xfa\x96{.db\nsetVolumeRatio_MBR 0.200000003\n";
    EXPECT_NE(std::string::npos, log().find(expected_run + "read_MBR 4096 -> 0\nflush_MBR"));
    EXPECT_EQ(2, fake_state_get()->runs);
}

// The segments are read straight from the input: the call makes no file
// but its output, and needs no temporary directory.
TEST_F(ConvertTest, NoFileButTheOutputIsMade) {
    test::write_file(input(), "a 100\nb 100\n;kuten\nc 9\n;kuten\nd\n");
    const test::scoped_env nowhere(test::temp_dir_variable, work_.path("absent"));
    ASSERT_TRUE(convert_paths("voice", input(), output())) << messages_;
    EXPECT_EQ(runs({{"a 100\\n", "b 100\\n"}, {"c 9\\n"}, {"d\\n"}}), test::runs_in(log()));
    EXPECT_EQ(2u, work_.entries().size());
}

// A failed conversion's file claims no samples, whatever an earlier
// conversion wrote.
TEST_F(ConvertTest, PlaceholderStatesNoData) {
    fake_settings_get()->samples_per_line = 100;
    ASSERT_TRUE(convert("a\n"));
    fake_settings_get()->reject_database[0] = 'x';
    ASSERT_FALSE(convert("a\nb\n", "x"));
    const std::string wav = test::read_file(output());
    ASSERT_EQ(44u, wav.size());
    EXPECT_EQ(36u, u32_at(wav, 4));
    EXPECT_EQ(0u, u32_at(wav, 40));
}

TEST_F(ConvertTest, TwoConversionsEachLoadTheLibraryAfresh) {
    ASSERT_TRUE(convert("a\n"));
    ASSERT_TRUE(convert("b\n"));
    const std::string calls = log();
    EXPECT_EQ(0u, calls.find("load\ninit_MBR voice\n"));
    EXPECT_NE(std::string::npos, calls.find("close_MBR\nunload\nload\ninit_MBR voice\n"));
    EXPECT_EQ(calls.size() - 17, calls.rfind("close_MBR\nunload\n"));
}

// ---- A synthesizer like the real one: a bounded input, a 0 at each flush ----

struct real_case {
    const char* name;
    std::string pho;
    int input_size;        // 0: unbounded
    std::size_t samples;   // 3 per line that is not a flush line
    bool refuses;          // the input fills up on the way
};

void PrintTo(const real_case& c, std::ostream* os) { *os << c.name; }

class LikeTheRealLibrary : public ConvertTest, public ::testing::WithParamInterface<real_case> {
protected:
    void SetUp() override {
        ConvertTest::SetUp();
        fake_settings* f = fake_settings_get();
        f->input_size = GetParam().input_size;
        f->flush_zeros = 1;
        f->rate = 16000;
    }
};

std::string lines(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line;
    return text;
}

// Every line is stored once, in order, and every sample reaches the file.
TEST_P(LikeTheRealLibrary, NothingIsLost) {
    ASSERT_TRUE(convert(GetParam().pho)) << messages_;
    EXPECT_EQ("", messages_);
    std::vector<std::string> stored;
    std::istringstream in(GetParam().pho);
    for (std::string line; std::getline(in, line);) {
        // Tabs as the fake logs them.
        for (std::size_t tab; (tab = line.find('\t')) != std::string::npos;) line.replace(tab, 1, "\\x09");
        stored.push_back(line + "\\n");
    }
    EXPECT_EQ(runs{stored}, test::runs_in(log()));
    const std::vector<short> samples = test::samples_of(test::read_file(output()));
    ASSERT_EQ(GetParam().samples, samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(static_cast<short>(i), samples[i]) << i;
    EXPECT_EQ(GetParam().refuses, log().find("refused") != std::string::npos) << log();
}

INSTANTIATE_TEST_SUITE_P(
    Segments, LikeTheRealLibrary,
    ::testing::Values(
        real_case{"LongerThanTheInput", lines("a 100\n", 40), 64, 40 * 3, true},
        real_case{"FlushLinesInside", "a\n#\n #\n\t#\nb\nc\n", 0, 3 * 3, false},
        real_case{"StartsWithFlushes", "# #\n#\nb\n", 0, 3, false},
        // After the rename "@" flushes.
        real_case{"RenamedFlushSymbol", ";; FLUSH @\na\n@\n@\n@\nb\n", 0, 3 * 3, false},
        real_case{"FlushesThenMoreThanTheInputHolds", "#\n#\n#\n" + lines("a 100\n", 30), 64, 30 * 3,
                  true},
        // Each line fills the input: the next waits for a drain.
        real_case{"LinesThatFillTheInput", lines("aaaaaa\n", 5), 8, 5 * 3, true}),
    [](const ::testing::TestParamInfo<real_case>& info) { return std::string(info.param.name); });

struct rate_case {
    int told;                // getFreq_MBR's result
    std::uint32_t header;    // the rate the header states
};

void PrintTo(const rate_case& c, std::ostream* os) { *os << "told " << c.told; }

class HeaderRate : public ConvertTest, public ::testing::WithParamInterface<rate_case> {};

TEST_P(HeaderRate, IsTheVoicesOwn) {
    fake_settings_get()->rate = GetParam().told;
    ASSERT_TRUE(convert("a\n;kuten\nb\n"));
    const std::string wav = test::read_file(output());
    EXPECT_EQ(GetParam().header, u32_at(wav, 24));
    EXPECT_EQ(2 * GetParam().header, u32_at(wav, 28)) << "byte rate";
}

INSTANTIATE_TEST_SUITE_P(Rates, HeaderRate,
                         ::testing::Values(rate_case{16000, 16000}, rate_case{22050, 22050},
                                           rate_case{44100, 44100}, rate_case{0, 22050},
                                           rate_case{-1, 22050}));

struct stuck_case {
    const char* name;
    std::string pho;
    int input_size;
    bool refuse_every_write;
};

void PrintTo(const stuck_case& c, std::ostream* os) { *os << c.name; }

class StuckSynthesizer : public ConvertTest, public ::testing::WithParamInterface<stuck_case> {};

// A line refused again after a drain that found nothing fails the segment.
TEST_P(StuckSynthesizer, FailsWithASynthesisError) {
    fake_settings* f = fake_settings_get();
    f->input_size = GetParam().input_size;
    f->write_result_count = GetParam().refuse_every_write ? 1 : 0;
    f->write_results[0] = 0;
    EXPECT_FALSE(convert(GetParam().pho));
    EXPECT_EQ(test::as_printed(test::expected::synthesis_error("the synthesizer takes no more input\n")),
              messages_);
    EXPECT_NE(std::string::npos, log().find("read_MBR 4096 -> 0\nrefused ")) << log();
    EXPECT_EQ(log().size() - 17, log().rfind("close_MBR\nunload\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, StuckSynthesizer,
    ::testing::Values(stuck_case{"EveryWriteRefused", "a\nb\n", 0, true},
                      stuck_case{"LineLongerThanTheInput", "a 100 50 120\n", 8, false},
                      stuck_case{"FlushNeverFits", "", 2, false}),
    [](const ::testing::TestParamInfo<stuck_case>& info) { return std::string(info.param.name); });

// Past 4 GiB every block is dropped, but the drains still read all there is,
// so the synthesizer is never left with samples it cannot get rid of.
TEST_F(ConvertTest, PastTheCapEverySampleIsStillRead) {
    platform::calls.write = [](platform::file_handle file, const void* data, std::size_t size) {
        // Sample blocks vanish; the header and the scratch file are written.
        return size == 2 * 4096 ? 0 : platform::system_calls.write(file, data, size);
    };
    fake_settings_get()->samples_per_line = 1200 * 1000 * 1000;
    fake_settings_get()->unfilled = 1;  // 4.8 GB of sample values would only take time
    ASSERT_TRUE(convert("a\nb\n")) << messages_;
    EXPECT_EQ(0, fake_state_get()->pending);
    EXPECT_EQ(2400u * 1000 * 1000, fake_state_get()->next_sample);
    const std::string wav = test::read_file(output());
    // Filled to within one block of what a RIFF size of 32 bits can count.
    EXPECT_GT(u32_at(wav, 40), 0xFFFFFFFFu - 36 - 2 * 4096);
    EXPECT_EQ(u32_at(wav, 40) + 36, u32_at(wav, 4));
}

// ---- One voice per call ----

// A voice replaced, or speaking at another rate, between two segments fails
// the call with a synthesis error naming it: one WAV holds one voice under
// its header. The first segment's samples stay, under the placeholder.
TEST_F(ConvertTest, AVoiceThatChangesBetweenSegmentsFailsTheCall) {
    static std::string voice;
    static void (*change)();
    static int looks;
    voice = work_.path("ja.voice");
    struct change_case {
        const char* name;
        void (*change)();
    };
    const change_case cases[] = {
        {"replaced", [] {
             test::write_file(voice + ".new", "another voice");
             std::filesystem::rename(voice + ".new", voice);
         }},
        {"rewritten", [] { test::write_file(voice, "a longer voice file"); }},
        {"another rate", [] { fake_settings_get()->rate = 16000; }},
    };
    for (const change_case& c : cases) {
        fake_reset();
        test::write_file(voice, "jp1");
        change = c.change;
        looks = 0;
        // The voice is looked at once before the first segment, again before
        // each later one: the change comes between.
        platform::calls.regular_stamp = [](const char* path, platform::file_stamp* stamp) {
            if (voice == path && ++looks == 2) change();
            return platform::system_calls.regular_stamp(path, stamp);
        };
        EXPECT_FALSE(convert("a\n;kuten\nb\n", voice.c_str())) << c.name;
        EXPECT_EQ(test::as_printed(test::expected::synthesis_error("the voice " + voice +
                                                                   " changed during the conversion\n")),
                  messages_)
            << c.name;
        const std::string wav = test::read_file(output());
        EXPECT_EQ(44u + 2 * 3, wav.size()) << c.name;
        EXPECT_EQ(0u, u32_at(wav, 40)) << c.name;
    }
    platform::calls = platform::system_calls;
    fake_reset();
    test::write_file(voice, "jp1");
    EXPECT_TRUE(convert("a\n;kuten\nb\n", voice.c_str())) << "an unchanged voice: " << messages_;
}

// ---- One call at a time per process ----

// A call waits while another holds the runtime, then converts; a caller
// that asks to stop while it waits gets an interrupted call that touched
// nothing.
TEST_F(ConvertTest, ACallWaitsForTheOneInProgress) {
    test::write_file(input(), "a\n");
    auto held = std::make_unique<murlane::runtime_call>();
    ASSERT_TRUE(held->held());
    std::atomic<bool> done{false};
    bool converted = false;
    std::thread other([&] {
        murlane::failure why;
        converted = murlane::convert_file("voice", input().c_str(), output().c_str(), 1.0f, why);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_FALSE(done) << "converted while another call held the runtime";
    EXPECT_FALSE(test::exists(output()));
    held.reset();
    other.join();
    EXPECT_TRUE(converted);
    EXPECT_EQ(44u + 2 * 3, test::read_file(output()).size());

    held = std::make_unique<murlane::runtime_call>();
    std::thread stopped([&] {
        platform::set_interrupt_check([](int now) { return now; });
        murlane::failure why;
        EXPECT_FALSE(murlane::convert_file("voice", input().c_str(), work_.path("second.wav").c_str(), 1.0f, why));
        EXPECT_EQ(murlane::stage::interrupted, why.stage);
        platform::set_interrupt_check(nullptr);
    });
    stopped.join();
    held.reset();
    EXPECT_FALSE(test::exists(work_.path("second.wav")));
}

// ---- Failures: the message, the result, and what is left on disk ----

TEST_F(ConvertTest, MissingLibraryTouchesNoFile) {
    test::use_fake_library("without_appendf0_Phone");
    test::write_file(output(), "precious");
    EXPECT_FALSE(convert("a\n"));
    EXPECT_EQ(test::as_printed(test::expected::cannot_load), messages_);
    EXPECT_EQ("precious", test::read_file(output()));
    EXPECT_EQ("load\nunload\n", log());
}

TEST_F(ConvertTest, MissingInputCreatesNoOutput) {
    EXPECT_FALSE(convert_paths("voice", work_.path("absent.pho"), output()));
    EXPECT_EQ(test::as_printed(test::expected::cannot_open_input), messages_);
    EXPECT_FALSE(test::exists(output()));
    EXPECT_EQ("load\nunload\n", log());
}

TEST_F(ConvertTest, DirectoryAsInputCannotBeOpened) {
    EXPECT_FALSE(convert_paths("voice", work_.path(), output()));
    EXPECT_EQ(test::as_printed(test::expected::cannot_open_input), messages_);
    EXPECT_FALSE(test::exists(output()));
}

TEST_F(ConvertTest, OutputInMissingFolder) {
    test::write_file(input(), "a\n");
    EXPECT_FALSE(convert_paths("voice", input(), work_.path("no/such/dir/out.wav")));
    EXPECT_EQ(test::as_printed(test::expected::cannot_open_output), messages_);
}

// The file stages keep the system's reason; murlane's own refusal has none.
TEST_F(ConvertTest, FileFailuresCarryTheSystemsReason) {
    struct reason_case {
        const char* name;
        std::string input, output;
        std::vector<int> reasons;  // any of them (Windows refuses a folder as access denied)
    };
    test::write_file(input(), "a\n");
    const std::vector<reason_case> cases = {
        {"missing input", work_.path("absent.pho"), output(), {ENOENT}},
        {"folder as input", work_.path(), output(), {EISDIR, EACCES}},
        {"output in a missing folder", input(), work_.path("no/such/out.wav"), {ENOENT}},
        // Windows' sharing mode refuses it before the guard would.
        {"output that is the input", input(), input(), {0, EACCES}},
    };
    for (const reason_case& c : cases) {
        murlane::failure why;
        why.os_error = -1;
        EXPECT_FALSE(murlane::convert_file("voice", c.input.c_str(), c.output.c_str(), 1.0f, why)) << c.name;
        EXPECT_NE(c.reasons.end(), std::find(c.reasons.begin(), c.reasons.end(), why.os_error))
            << c.name << ": " << why.os_error;
        EXPECT_EQ(why.os_error == 0, why.os_error_text[0] == '\0') << c.name;
    }
    murlane::failure why;
    ASSERT_FALSE(murlane::convert_file("voice", work_.path("absent.pho").c_str(), output().c_str(), 1.0f, why));
    EXPECT_STREQ(std::strerror(ENOENT), why.os_error_text.data());
}

TEST_F(ConvertTest, OutputSameAsInputLeavesItUntouched) {
    const std::string pho = "a 100\n;kuten\nb 100\n";
    test::write_file(input(), pho);
    EXPECT_FALSE(convert_paths("voice", input(), input()));
    EXPECT_EQ(test::as_printed(test::expected::cannot_open_output), messages_);
    EXPECT_EQ(pho, test::read_file(input()));
    EXPECT_EQ("load\nunload\n", log());
}

// Nor may the output be the voice or the synthesizer library in use (a copy
// of the fake here, so that a fault cannot break the build's own).
TEST_F(ConvertTest, OutputMayNotBeTheVoiceOrTheLibrary) {
    static std::string library;
    library = work_.path(std::string("lib-copy-") + platform::synthesizer_library);
    std::filesystem::copy_file(test::fake_library_path("full"), library);
    platform::calls.library_open = [](const char*) { return platform::system_calls.library_open(library.c_str()); };
    const std::string library_bytes = test::read_file(library);
    const std::string voice = work_.path("ja.voice");
    test::write_file(voice, "voice data");
    test::write_file(input(), "a\n");
    for (const std::string& output : {voice, work_.path("./ja.voice"), library}) {
        fake_reset();
        EXPECT_FALSE(convert_paths(voice.c_str(), input(), output)) << output;
        EXPECT_EQ(test::as_printed(test::expected::cannot_open_output), messages_) << output;
        EXPECT_EQ("load\nunload\n", log()) << output;
    }
    EXPECT_EQ("voice data", test::read_file(voice));
    EXPECT_EQ(library_bytes, test::read_file(library));
}

// One writer per output: while another conversion holds it (opened and
// locked as the driver does), the file is refused and left as it is. A
// device has no single writer to keep.
TEST_F(ConvertTest, OutputAnotherConversionWritesIsRefused) {
    test::write_file(input(), "a\n");
    test::write_file(output(), "old bytes");
    platform::file holder;
    holder.reset(platform::system_calls.open_write(output().c_str(), nullptr, nullptr));
    ASSERT_TRUE(holder.is_open()) << "opened and locked";
    EXPECT_FALSE(convert_paths("voice", input(), output()));
    EXPECT_EQ(test::as_printed(test::expected::cannot_open_output), messages_);
    if (test::exists("/dev/null")) {
        platform::file device;
        device.reset(platform::system_calls.open_write("/dev/null", nullptr, nullptr));
        ASSERT_TRUE(device.is_open());
        EXPECT_TRUE(convert_paths("voice", input(), "/dev/null")) << messages_;
    }
    holder.close();
    EXPECT_EQ("old bytes", test::read_file(output()));
    EXPECT_TRUE(convert_paths("voice", input(), output())) << messages_;
    EXPECT_EQ(44u + 2 * 3, test::read_file(output()).size());
}

// The command's way: the new file is renamed over the output, which the
// guard still protects by its own name; what a rename would turn into a
// plain file (a device, a link) is written in place.
TEST_F(ConvertTest, ReplacingKeepsTheGuardAndWritesDevicesAndLinksInPlace) {
    test::write_file(input(), "a\n");
    const std::string voice = work_.path("ja.voice");
    test::write_file(voice, "voice data");
    murlane::failure why;
    EXPECT_FALSE(murlane::convert_file_replacing(voice.c_str(), input().c_str(), voice.c_str(), 1.0f, why));
    ASSERT_NE(nullptr, why.message);
    EXPECT_STREQ(murlane::message::cannot_open_output.utf8, why.message->utf8);
    EXPECT_EQ("voice data", test::read_file(voice));
    EXPECT_EQ(2u, work_.entries().size()) << "nothing made beside it";
    if (test::exists("/dev/null")) {
        EXPECT_TRUE(murlane::convert_file_replacing("voice", input().c_str(), "/dev/null", 1.0f, why));
    }
    std::error_code no_links;
    std::filesystem::create_symlink(output(), work_.path("link.wav"), no_links);
    if (!no_links) {
        EXPECT_TRUE(
            murlane::convert_file_replacing("voice", input().c_str(), work_.path("link.wav").c_str(), 1.0f, why));
        EXPECT_TRUE(std::filesystem::is_symlink(work_.path("link.wav")));
        EXPECT_EQ(44u + 2 * 3, test::read_file(output()).size());
    }
}

// Where no file stood at the start, an empty one is made there at once and
// held until the new file is renamed over it: another writer finds the
// output in use meanwhile. A failure removes it again, leaving nothing.
TEST_F(ConvertTest, ANewOutputIsHeldFromTheStart) {
    test::write_file(input(), "a\n;kuten\nb\n");
    static std::string made;
    static int refused;
    made = output();
    refused = 0;
    platform::calls.read = [](platform::file_handle file, void* buffer, std::size_t size) {
        if (test::exists(made)) {
            const platform::file_handle other = platform::system_calls.open_write(made.c_str(), nullptr, nullptr);
            if (other == platform::no_file) ++refused;
            else platform::system_calls.close(other);
        }
        return platform::system_calls.read(file, buffer, size);
    };
    murlane::failure why;
    EXPECT_TRUE(murlane::convert_file_replacing("voice", input().c_str(), output().c_str(), 1.0f, why));
    EXPECT_LT(0, refused);
    EXPECT_EQ(44u + 2 * 6, test::read_file(output()).size());
    EXPECT_EQ(2u, work_.entries().size()) << "nothing left beside it";

    std::filesystem::remove(output());
    std::strcpy(fake_settings_get()->reject_database, "voice");
    EXPECT_FALSE(murlane::convert_file_replacing("voice", input().c_str(), output().c_str(), 1.0f, why));
    EXPECT_FALSE(test::exists(output()));
    EXPECT_EQ(1u, work_.entries().size()) << "nothing left";
}

// Over an old file too: nothing of it is left past the placeholder.
TEST_F(ConvertTest, RejectedDatabaseLeavesThePlaceholder) {
    test::write_file(output(), std::string(1000, 'z'));
    std::strcpy(fake_settings_get()->reject_database, "nowhere/ja1");
    EXPECT_FALSE(convert("a\n;kuten\nb\n", "nowhere/ja1"));
    EXPECT_EQ(test::as_printed(test::expected::database_not_found("nowhere/ja1")), messages_);
    const auto placeholder = murlane::encode_wav_header(murlane::wav_header_for(0));
    EXPECT_EQ(std::string(placeholder.begin(), placeholder.end()), test::read_file(output()));
    // No run was opened, so none is closed; the second segment is never tried.
    EXPECT_EQ("load\ninit_MBR nowhere/ja1\nunload\n", log());
}

TEST_F(ConvertTest, SynthesisErrorKeepsTheSamplesSoFar) {
    fake_settings* f = fake_settings_get();
    f->samples_per_line = 4;
    f->fail_run = 3;
    f->fail_after = 2;
    std::strcpy(f->error_text, "line 1: unknown phoneme 'xq'");
    EXPECT_FALSE(convert("a\n;kuten\nb\n;kuten\nxq\n;kuten\nd\n"));
    EXPECT_EQ(test::as_printed(test::expected::synthesis_error("line 1: unknown phoneme 'xq'")), messages_);
    const std::string wav = test::read_file(output());
    const std::vector<short> samples = test::samples_of(wav);
    ASSERT_EQ(4u + 4 + 2, samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(static_cast<short>(i), samples[i]);
    EXPECT_EQ(0u, u32_at(wav, 40)) << "the placeholder stays";
    EXPECT_NE(std::string::npos, log().find("read_MBR 4096 -> -1\nlastErrorStr_MBR 260\nclose_MBR\nunload\n"));
    EXPECT_EQ(3, fake_state_get()->runs) << "the fourth segment is never tried";
}

// A library that says it placed more than the buffer holds: nothing past
// what it really placed reaches the file, and the message is murlane's own.
TEST_F(ConvertTest, ReadClaimingMoreThanAskedIsASynthesisError) {
    fake_settings* f = fake_settings_get();
    f->samples_per_line = 4;
    f->fail_run = 2;
    f->fail_after = 2;
    f->overclaim = 100000;
    EXPECT_FALSE(convert("a\n;kuten\nb\n;kuten\nc\n"));
    EXPECT_EQ(test::as_printed(test::expected::synthesis_error(
                  "the synthesizer returned more samples than asked for\n")),
              messages_);
    const std::string wav = test::read_file(output());
    EXPECT_EQ(44u + 2 * (4 + 2), wav.size());
    EXPECT_EQ(0u, u32_at(wav, 40)) << "the placeholder stays";
    EXPECT_NE(std::string::npos, log().find("read_MBR 4096 -> 104096\nclose_MBR\nunload\n"));
}

TEST_F(ConvertTest, ErrorTextIsCutToTheBuffer) {
    fake_settings* f = fake_settings_get();
    f->fail_run = 1;
    std::memset(f->error_text, 'e', 500);
    EXPECT_FALSE(convert("a\n"));
    EXPECT_EQ(test::as_printed(test::expected::synthesis_error(std::string(259, 'e'))), messages_);
}

// Line numbers past 2^31 stay whole, on 32-bit Windows too.
TEST_F(ConvertTest, ALineNamedPast32BitsIsToldWhole) {
    fake_settings_get()->fail_run = 1;
    std::strcpy(fake_settings_get()->error_text, "line 3000000000: unknown phoneme 'xq'");
    // The record borrows the input's path: it must outlive the record's use.
    const std::string in = input();
    test::write_file(in, "a\n");
    murlane::failure why;
    EXPECT_FALSE(murlane::convert_file("voice", in.c_str(), output().c_str(), 1.0f, why));
    EXPECT_EQ(3000000000, why.library_line);
    char text[200];
    murlane::describe(why, false, text, sizeof text);
    EXPECT_NE(nullptr, std::strstr(text, ": line 3000000000: unknown phoneme 'xq'")) << text;
}

TEST_F(ConvertTest, FullDiskIsAWriteError) {
    // Windows has no device that is always full; there the fault walk's
    // failing writes stand for it.
    if (!test::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    fake_settings_get()->samples_per_line = 20000;
    test::write_file(input(), "a\n");
    EXPECT_FALSE(convert_paths("voice", input(), "/dev/full"));
    EXPECT_EQ(test::as_printed(test::expected::cannot_write_output), messages_);
    murlane::failure why;
    EXPECT_FALSE(murlane::convert_file("voice", input().c_str(), "/dev/full", 1.0f, why));
    EXPECT_EQ(ENOSPC, why.os_error);
}

}  // namespace
