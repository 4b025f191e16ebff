// murlane.pyd as the 32-bit Windows interpreter drives it, against the
// stand-in python27.dll, or python3.dll for the module of the limited API:
// loaded by its path, initialised by initmurlane or PyInit_murlane, each
// method called through the method table with an argument tuple.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert/convert_file.h"
#include "convert/runtime.h"
#include "tests/support/messages.h"
#include "tests/support/support.h"
#include "tests/windows_module/stand_in_python.h"

namespace {

// What differs between the interpreters.
#ifdef STAND_IN_PYTHON3
// PyModule_Create at the limited API's version; the methods are given the
// module; a NUL in a path is a ValueError; convert's documentation is UTF-8,
// after the signature for inspect.
constexpr const char* init_name = "PyInit_murlane";
constexpr int api_version = 3;
constexpr bool module_is_self = true;
const char* const nul_error = "ValueError";
// "phoファイルからwavファイルを生成します"
const char* const convert_line =
    "636f6e7665727428246d6f64756c652c2064617461626173652c2070686f5f706174682c207761765f706174682c20766f6c756d652c"
    "202f290a2d2d0a0a70686fe38395e382a1e382a4e383abe3818be38289776176e38395e382a1e382a4e383abe38292e7949fe68890e3"
    "8197e381bee38199";
#else
constexpr const char* init_name = "initmurlane";
constexpr int api_version = 1013;
constexpr bool module_is_self = false;
const char* const nul_error = "TypeError";
// Shift_JIS, as Windows consoles show it.
const char* const convert_line = "70686f837483408343838b82a982e7776176837483408343838b82f090b690ac82b582dc82b7";
#endif

// The module's folder as the build lays it out, as site-packages would hold
// it: in full, as the system names the files it loads.
std::string module_folder() {
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA((test::program_folder() + MODULE_FOLDER).c_str(), sizeof full, full, nullptr);
    return n > 0 && n < sizeof full ? full : "";
}
const std::string site = module_folder();
const std::string bundle = site + "\\" MURLANE_BUNDLE_FOLDER "\\";

// Goes by the object's length, so wav data with NUL bytes comes back whole. A null object or one
// without bytes gives a marker text, which makes a comparison fail readably instead of crashing.
std::string text_of(const stand_in_object* object) {
    std::size_t size = 0;
    const char* const bytes = object ? stand_in_bytes(object, &size) : nullptr;
    return bytes ? std::string(bytes, size) : "(not a str)";
}

// Squeezes each run of spaces and line feeds into one space and drops leading ones, so "  a\n  b"
// becomes "a b". A phrase can then be found in documentation wherever its lines are wrapped.
std::string words(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        const bool space = *p == ' ' || *p == '\n';
        if (!space) out += *p;
        else if (!out.empty() && out.back() != ' ') out += ' ';
    }
    return out;
}

// What a WAV's bytes say, read here rather than asked of the module: its
// sample rate, and the largest magnitude of its 16-bit samples.
unsigned long rate_of(const std::string& wav) {
    if (wav.size() < 44) return 0;
    unsigned long rate = 0;
    for (int i = 3; i >= 0; --i) rate = rate << 8 | static_cast<unsigned char>(wav[24 + i]);
    return rate;
}

int peak_of(const std::string& wav) {
    int peak = 0;
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
        const int sample = static_cast<std::int16_t>(static_cast<unsigned char>(wav[i]) |
                                                     static_cast<unsigned char>(wav[i + 1]) << 8);
        peak = std::max(peak, std::abs(sample));
    }
    return peak;
}

// The sum of the phones' durations in pho text, in milliseconds.
double duration_of(const std::string& pho) {
    double total = 0;
    std::size_t start = 0;
    while (start < pho.size()) {
        std::size_t end = pho.find('\n', start);
        if (end == std::string::npos) end = pho.size();
        const std::string line = pho.substr(start, end - start);
        char phone[32];
        double duration;
        if (line[0] != ';' && std::sscanf(line.c_str(), "%31s %lf", phone, &duration) == 2) total += duration;
        start = end + 1;
    }
    return total;
}

class Module : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        HMODULE pyd = LoadLibraryA((site + "\\murlane.pyd").c_str());
        ASSERT_NE(nullptr, pyd) << GetLastError();
        // Python 3's gives the module back, and the stand-in keeps it too.
        auto init = reinterpret_cast<void* (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(pyd, init_name)));
        ASSERT_NE(nullptr, init);
        init();
        const char* message;
        ASSERT_EQ(nullptr, stand_in_error(&message)) << message;
        // The program's own core, which the results are compared with, names
        // the engine as the module does: the bundled one is on no search path.
        murlane::set_bundled_engine((bundle + "mbrola.dll").c_str());
    }

    void SetUp() override {
        module_ = stand_in_module(&methods_, &doc_, &api_version_);
        ASSERT_NE(nullptr, module_);
    }

    // convert(*arguments): the result (null when it raised), with the
    // error's type in `raised`; the arguments released as the caller would.
    stand_in_object* convert(std::vector<stand_in_object*> arguments, std::string* raised = nullptr) {
        // Index 0 is convert's place in the method table; the import test pins the names to their
        // indexes.
        return call(0, arguments, nullptr, raised);
    }

    // methods_[index](*arguments, **keywords), as convert() above.
    stand_in_object* call(int index, std::vector<stand_in_object*> arguments, stand_in_object* keywords,
                          std::string* raised) {
        stand_in_object* const args = stand_in_tuple(arguments.data(), static_cast<int>(arguments.size()));
        using with_keywords = stand_in_object* (*)(stand_in_object*, stand_in_object*, stand_in_object*);
        stand_in_object* const result =
            methods_[index].flags & stand_in_keywords
                ? reinterpret_cast<with_keywords>(reinterpret_cast<void (*)()>(methods_[index].call))(self(), args, keywords)
                : methods_[index].call(self(), args);
        stand_in_release(args);
        stand_in_release(keywords);
        const char* message;
        const char* const error = stand_in_error(&message);
        if (raised) *raised = error ? error : "";
        message_ = error ? message : "";
        stand_in_clear_error();
        EXPECT_EQ(result == nullptr, error != nullptr) << (error ? message : "");
        return result;
    }

    // Passes the length, so a text with a NUL inside reaches the module uncut.
    static stand_in_object* str(const std::string& text) { return stand_in_string(text.data(), text.size()); }

    stand_in_object* self() const { return module_is_self ? module_ : nullptr; }

    // The index of the method of that name in the module's table.
    int method(const char* name) {
        for (int i = 0; methods_[i].name != nullptr; ++i)
            if (std::strcmp(methods_[i].name, name) == 0) return i;
        ADD_FAILURE() << "no method " << name;
        return 0;
    }

    // Keyword arguments of a call: voice=, and volume= where one is given.
    static stand_in_object* voice_and_volume(const std::string& voice, double volume) {
        stand_in_object* const keywords = stand_in_keywords_of("voice", str(voice));
        stand_in_keyword_add(keywords, "volume", stand_in_float(volume));
        return keywords;
    }

    // A voice of the test's own beside a copy of the bundled one it is based
    // on: another name, and its a spoken as o, so that it sounds unlike the
    // default (the engine renders one sample rate, 22050 Hz).
    std::string other_voice() {
        test::write_file(folder_.path("ja.voice"), test::read_file(bundle + "ja.voice"));
        const std::string path = folder_.path("other.voice");
        test::write_file(path, "murlane-voice 1\nbase ja.voice\nname other\nalias a o\n");
        return path;
    }

    std::string default_voice() { return text_of(stand_in_item(module_, "DEFAULT_VOICE")); }

    std::string message_;  // the last call's error message
    stand_in_object* module_ = nullptr;
    const stand_in_method* methods_ = nullptr;
    const char* doc_ = nullptr;
    int api_version_ = 0;
    test::temp_folder folder_;
};

TEST_F(Module, ImportMakesTheModuleWithItsVoices) {
    EXPECT_EQ(api_version, api_version_);
    EXPECT_EQ("murlane", text_of(stand_in_item(module_, "__name__")));
    EXPECT_EQ(MURLANE_VERSION, text_of(stand_in_item(module_, "__version__")));
    ASSERT_NE(nullptr, doc_);
    EXPECT_NE(nullptr, std::strstr(doc_, "convert(database, pho_path, wav_path, volume)"));

    const stand_in_object* const voices = stand_in_item(module_, "VOICES");
    ASSERT_NE(nullptr, voices);
    ASSERT_EQ(2, stand_in_size(voices));
    EXPECT_EQ(bundle + "ja.voice", text_of(stand_in_item(voices, "ja")));
    EXPECT_EQ(bundle + "ja-jp2.voice", text_of(stand_in_item(voices, "ja-jp2")));
    EXPECT_EQ(bundle + "ja.voice", default_voice());

    // The method table; convert's documentation as the interpreter shows it,
    // then the contract that names the interpreter's error for a NUL.
    const struct {
        const char* name;
        int flags;
    } table[] = {{"convert", stand_in_varargs},
                 {"text_to_pho", stand_in_varargs | stand_in_keywords},
                 {"synthesize", stand_in_varargs | stand_in_keywords},
                 {"synthesize_file", stand_in_varargs | stand_in_keywords},
                 {"voice_info", stand_in_varargs},
                 {"_synthesize_file_replacing", stand_in_varargs | stand_in_keywords},  // the command's
                 {"text_to_reading", stand_in_varargs | stand_in_keywords}};
    int i = 0;
    for (const auto& expected : table) {
        ASSERT_STREQ(expected.name, methods_[i].name);
        EXPECT_EQ(expected.flags, methods_[i].flags) << expected.name;
        ++i;
    }
    EXPECT_EQ(nullptr, methods_[i].name);
    EXPECT_EQ(0, std::string(methods_[0].doc).rfind(test::from_hex(convert_line), 0)) << methods_[0].doc;
    EXPECT_NE(std::string::npos,
              words(methods_[0].doc).find(std::string(nul_error) + " for a path holding a NUL byte"));
}

// The bundled engine, found by the fallback beside the module (none is
// beside the program or on the search path), speaks the example as the
// core does, at the volume given, kept within 0.2 to 8.0.
TEST_F(Module, ConvertSpeaksWithTheBundledEngine) {
    // Counted before the first argument is made, so whatever the loop leaves behind shows up as a
    // difference at the end.
    const long live = stand_in_live_objects();
    // One volume within the range and one above it. For 100.0 the core is given 8.0 below, so
    // equal files show that the module limited the value.
    for (const double volume : {0.5, 100.0}) {
        SCOPED_TRACE(volume);
        const std::string wav = folder_.path("module.wav");
        stand_in_object* const result =
            convert({str(default_voice()), str(EXAMPLE_PATH), str(wav), stand_in_float(volume)});
        ASSERT_NE(nullptr, result);
        EXPECT_STREQ("int", stand_in_type(result));
        EXPECT_EQ(1, stand_in_long(result));
        stand_in_release(result);

        // Looks the engine up by file name among the loaded libraries; its full path then tells
        // which copy was loaded.
        char engine[MAX_PATH];
        ASSERT_GT(GetModuleFileNameA(GetModuleHandleA("mbrola.dll"), engine, sizeof engine), 0u);
        EXPECT_EQ(bundle + "mbrola.dll", engine);

        const std::string core = folder_.path("core.wav");
        ASSERT_TRUE(murlane::convert_file(default_voice().c_str(), EXAMPLE_PATH, core.c_str(),
                                          volume > 8 ? 8.0f : static_cast<float>(volume)));
        const std::string samples = test::read_file(wav);
        // Guards against two files that agree because both are nearly empty. Beyond the 44-byte
        // header, 22050 bytes are 11025 samples of 16 bits, half a second at 22050 Hz.
        EXPECT_GT(samples.size(), 44u + 22050);
        EXPECT_EQ(test::read_file(core), samples);
    }
    EXPECT_EQ(live, stand_in_live_objects());
}

TEST_F(Module, FailureReturnsNoneAndPrintsWhy) {
    const long live = stand_in_live_objects();
    // None is one shared object, so the reference that the result adds is seen in its own count.
    const int none_references = stand_in_references(stand_in_none());
    test::stderr_capture capture;
    // The volume is an int here, where other tests pass a float; the input error shows that it was
    // accepted and the conversion was begun.
    stand_in_object* const result =
        convert({str(default_voice()), str(folder_.path("absent.pho")), str(folder_.path("out.wav")), stand_in_int(1)});
    EXPECT_EQ(test::as_printed(test::expected::cannot_open_input), capture.finish());
    EXPECT_EQ(stand_in_none(), result);
    // The caller must own the None it receives: one reference more until the release below.
    EXPECT_EQ(none_references + 1, stand_in_references(stand_in_none()));
    stand_in_release(result);
    EXPECT_EQ(live, stand_in_live_objects());
}

// Arguments that do not parse raise TypeError (a NUL in a path, Python 3's
// ValueError), and nothing is converted.
TEST_F(Module, BadArgumentsRaiseTypeError) {
    const long live = stand_in_live_objects();
    const std::string wav = folder_.path("out.wav");
    const struct {
        const char* name;
        std::vector<stand_in_object*> arguments;
        const char* error;
    } cases[] = {
        {"three arguments", {str(default_voice()), str(EXAMPLE_PATH), str(wav)}, "TypeError"},
        {"five arguments", {str(default_voice()), str(EXAMPLE_PATH), str(wav), stand_in_float(1), stand_in_int(2)},
         "TypeError"},
        {"a number for a path", {stand_in_int(7), str(EXAMPLE_PATH), str(wav), stand_in_float(1)}, "TypeError"},
        {"a NUL in a path", {str(default_voice()), str(EXAMPLE_PATH), str(wav + std::string("\0x", 2)), stand_in_float(1)},
         nul_error},
        {"a str for the volume", {str(default_voice()), str(EXAMPLE_PATH), str(wav), str("loud")}, "TypeError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string raised;
        EXPECT_EQ(nullptr, convert(c.arguments, &raised));
        EXPECT_EQ(c.error, raised) << message_;
        EXPECT_FALSE(test::exists(wav));
    }
    EXPECT_EQ(live, stand_in_live_objects());
}

// synthesize gives, in memory, the bytes the core writes for the same text;
// synthesize_file raises murlane.Error with what it knows.
TEST_F(Module, SynthesizeInMemoryAndErrorsRaised) {
    const std::string absent = folder_.path("absent.pho");
    std::string raised;
    // Python 3's module makes its class for a kind of OSError at its first
    // failure of that kind, and keeps it.
    EXPECT_EQ(nullptr, call(method("synthesize_file"), {str(absent), str(folder_.path("out.wav"))}, nullptr, &raised));
    const long live = stand_in_live_objects();
    const std::string pho = test::read_file(EXAMPLE_PATH);
    stand_in_object* const wav = call(2, {str(pho)}, stand_in_keywords_of("volume", stand_in_float(2.0)), &raised);
    ASSERT_NE(nullptr, wav) << raised;
    const std::string core = folder_.path("core.wav");
    ASSERT_TRUE(murlane::convert_file(default_voice().c_str(), EXAMPLE_PATH, core.c_str(), 2.0f));
    EXPECT_EQ(test::read_file(core), text_of(wav));
    stand_in_release(wav);

    stand_in_object* const args = stand_in_tuple(std::vector<stand_in_object*>{str(absent), str(core)}.data(), 2);
    using with_keywords = stand_in_object* (*)(stand_in_object*, stand_in_object*, stand_in_object*);
    EXPECT_EQ(nullptr, reinterpret_cast<with_keywords>(reinterpret_cast<void (*)()>(methods_[3].call))(self(), args,
                                                                                                      nullptr));
    stand_in_release(args);
    const char* message;
    EXPECT_STREQ("murlane.Error", stand_in_error(&message));
    // Python 3's is the OSError the system's reason names too.
    EXPECT_TRUE(stand_in_error_derives("RuntimeError"));
    EXPECT_EQ(module_is_self, stand_in_error_derives("FileNotFoundError") != 0);
    // The system's reason, Windows' mapped to errno's value and text.
    EXPECT_EQ(absent + ": cannot open the input file: " + std::strerror(ENOENT), message);
    EXPECT_EQ(std::strerror(ENOENT), text_of(stand_in_error_attribute("strerror")));
    EXPECT_EQ("input", text_of(stand_in_error_attribute("stage")));
    EXPECT_EQ(absent, text_of(stand_in_error_attribute("path")));
    EXPECT_EQ(stand_in_none(), stand_in_error_attribute("line"));
    stand_in_clear_error();
    EXPECT_EQ(live, stand_in_live_objects());
}

// text_to_pho: kana need no dictionary; the rate is given by its name.
TEST_F(Module, TextToPhoTakesKeywords) {
    const long live = stand_in_live_objects();
    // "こんにちは。"
    const std::string kana = test::from_hex("e38193e38293e381abe381a1e381afe38082");
    std::string raised;
    // The kana are UTF-8, three bytes for each character, unlike the Shift_JIS of the core's
    // printed messages.
    stand_in_object* const pho = call(1, {str(kana)}, stand_in_keywords_of("rate", stand_in_float(2.0)), &raised);
    ASSERT_NE(nullptr, pho) << raised;
    EXPECT_STREQ("str", stand_in_type(pho));
    EXPECT_NE(std::string::npos, text_of(pho).find("\n")) << text_of(pho);
    stand_in_release(pho);
    // A value of the wrong type is TypeError, while 9.0 below has the right type but lies outside
    // the range.
    EXPECT_EQ(nullptr, call(1, {str(kana)}, stand_in_keywords_of("rate", str("fast")), &raised));
    EXPECT_EQ("TypeError", raised);
    // Text it cannot read is murlane.Error; a rate out of range, ValueError.
    EXPECT_EQ(nullptr, call(1, {str("")}, nullptr, &raised));
    EXPECT_EQ("murlane.Error", raised);
    EXPECT_EQ(nullptr, call(1, {str(kana)}, stand_in_keywords_of("rate", stand_in_float(9.0)), &raised));
    EXPECT_EQ("ValueError", raised);
    // Includes the three calls that raised: an error path must free its objects as the successful
    // one does.
    EXPECT_EQ(live, stand_in_live_objects());
}

// Another voice, given as voice=, speaks: the module's bytes are the core's
// for that voice, at that voice's rate, and not the default voice's.
TEST_F(Module, SynthesizeSpeaksWithTheVoiceGiven) {
    const long live = stand_in_live_objects();
    const std::string voice = other_voice();
    const std::string pho = test::read_file(EXAMPLE_PATH);
    std::string raised;
    stand_in_object* const wav = call(method("synthesize"), {str(pho)}, voice_and_volume(voice, 0.5), &raised);
    ASSERT_NE(nullptr, wav) << raised << ": " << message_;
    const std::string core = folder_.path("core.wav");
    ASSERT_TRUE(murlane::convert_file(voice.c_str(), EXAMPLE_PATH, core.c_str(), 0.5f));
    EXPECT_EQ(22050u, rate_of(text_of(wav)));
    EXPECT_EQ(test::read_file(core), text_of(wav));

    stand_in_object* const plain = call(method("synthesize"), {str(pho)}, nullptr, &raised);
    ASSERT_NE(nullptr, plain) << raised;
    EXPECT_EQ(22050u, rate_of(text_of(plain)));
    EXPECT_NE(text_of(plain), text_of(wav));
    stand_in_release(plain);
    stand_in_release(wav);
    EXPECT_EQ(live, stand_in_live_objects());
}

// synthesize_file, and the command's way of writing, write the core's bytes
// for the voice and volume given; half the volume halves the peak.
TEST_F(Module, SynthesizeFileWritesWithTheVoiceAndVolumeGiven) {
    const long live = stand_in_live_objects();
    const std::string voice = other_voice();
    for (const char* name : {"synthesize_file", "_synthesize_file_replacing"}) {
        SCOPED_TRACE(name);
        int peaks[2] = {0, 0};
        for (const int half : {0, 1}) {
            const double volume = half ? 0.5 : 1.0;
            const std::string wav = folder_.path("module.wav");
            std::string raised;
            stand_in_object* const result =
                call(method(name), {str(EXAMPLE_PATH), str(wav)}, voice_and_volume(voice, volume), &raised);
            ASSERT_EQ(stand_in_none(), result) << raised;
            stand_in_release(result);
            const std::string core = folder_.path("core.wav");
            ASSERT_TRUE(murlane::convert_file(voice.c_str(), EXAMPLE_PATH, core.c_str(), static_cast<float>(volume)));
            const std::string written = test::read_file(wav);
            EXPECT_EQ(22050u, rate_of(written));
            EXPECT_EQ(test::read_file(core), written);
            const std::string plain = folder_.path("plain.wav");
            ASSERT_TRUE(murlane::convert_file(default_voice().c_str(), EXAMPLE_PATH, plain.c_str(),
                                              static_cast<float>(volume)));
            EXPECT_NE(test::read_file(plain), written);
            peaks[half] = peak_of(written);
        }
        ASSERT_GT(peaks[0], 1000);
        EXPECT_NEAR(0.5, static_cast<double>(peaks[1]) / peaks[0], 0.05) << peaks[0] << " " << peaks[1];
    }
    EXPECT_EQ(live, stand_in_live_objects());
}

// voice_info describes the voice it is given, with the engine that speaks it.
TEST_F(Module, VoiceInfoDescribesTheVoiceGiven) {
    const long live = stand_in_live_objects();
    const struct {
        std::string voice, name;
        long rate;
    } cases[] = {{bundle + "ja.voice", "ja-default", 22050}, {other_voice(), "other", 22050}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.voice);
        std::string raised;
        stand_in_object* const info = call(method("voice_info"), {str(c.voice)}, nullptr, &raised);
        ASSERT_NE(nullptr, info) << raised;
        ASSERT_STREQ("tuple", stand_in_type(info));
        ASSERT_EQ(nullptr, stand_in_tuple_item(info, 3));
        EXPECT_EQ(c.name, text_of(stand_in_tuple_item(info, 0)));
        EXPECT_EQ(c.rate, stand_in_long(stand_in_tuple_item(info, 1)));
        EXPECT_EQ(bundle + "mbrola.dll", text_of(stand_in_tuple_item(info, 2)));
        stand_in_release(info);
    }
    EXPECT_EQ(live, stand_in_live_objects());
}

// A rate of 2 says the same text in about half the time.
TEST_F(Module, TextToPhoRateSetsTheDurations) {
    const long live = stand_in_live_objects();
    // "こんにちは。"
    const std::string kana = test::from_hex("e38193e38293e381abe381a1e381afe38082");
    double durations[2] = {0, 0};
    for (const int fast : {0, 1}) {
        std::string raised;
        stand_in_object* const pho = call(method("text_to_pho"), {str(kana)},
                                          stand_in_keywords_of("rate", stand_in_float(fast ? 2.0 : 1.0)), &raised);
        ASSERT_NE(nullptr, pho) << raised;
        durations[fast] = duration_of(text_of(pho));
        stand_in_release(pho);
    }
    ASSERT_GT(durations[0], 300) << "five morae";
    EXPECT_NEAR(0.5, durations[1] / durations[0], 0.1) << durations[0] << " " << durations[1];
    EXPECT_EQ(live, stand_in_live_objects());
}

// text_to_reading gives the kana back as they are read, marks kept, and
// text_to_pho says that reading as it says the text.
TEST_F(Module, TextToReadingReadsAsTextToPhoSpeaks) {
    const long live = stand_in_live_objects();
    // "は'しを/みる", read "ハ'シオ/ミル"
    const std::string text = test::from_hex("e381af27e38197e382922fe381bfe3828b");
    const std::string reading = test::from_hex("e3838f27e382b7e382aa2fe3839fe383ab");
    std::string raised;
    stand_in_object* const got = call(method("text_to_reading"), {str(text)}, nullptr, &raised);
    ASSERT_NE(nullptr, got) << raised << ": " << message_;
    EXPECT_EQ(reading, text_of(got));
    stand_in_release(got);
    stand_in_object* const from_text = call(method("text_to_pho"), {str(text)}, nullptr, &raised);
    stand_in_object* const from_reading = call(method("text_to_pho"), {str(reading)}, nullptr, &raised);
    ASSERT_TRUE(from_text != nullptr && from_reading != nullptr) << raised;
    EXPECT_EQ(text_of(from_text), text_of(from_reading));
    stand_in_release(from_text);
    stand_in_release(from_reading);
    EXPECT_EQ(live, stand_in_live_objects());
}

// Kanji send the front-end to NAIST-JDIC in naist-jdic beside the module,
// there being no common place on Windows (none is there: MeCab, a stand-in
// beside the program, finds no files), and the message says in Windows'
// terms how to get it.
TEST_F(Module, KanjiLookForTheDictionaryBesideTheModule) {
    const long live = stand_in_live_objects();
    // "東京"
    std::string raised;
    EXPECT_EQ(nullptr, call(method("text_to_pho"), {str(test::from_hex("e69db1e4baac"))}, nullptr, &raised));
    EXPECT_EQ("murlane.Error", raised);
    for (const std::string& says : {"cannot open NAIST-JDIC in " + site + "\\naist-jdic\\", std::string("libmecab.dll"),
                                   std::string("MURLANE_NAIST_JDIC"), std::string("beside murlane.pyd")})
        EXPECT_NE(std::string::npos, message_.find(says)) << says << " in " << message_;
    EXPECT_EQ(std::string::npos, message_.find("Debian")) << message_;
    EXPECT_EQ(live, stand_in_live_objects());
}

}  // namespace
