// The default engine's contract at its entry points: errors, the
// write/read protocol, and arguments no caller should pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/engine_library.h"


namespace {

// The entry points take a plain char*, so they are handed the string's own zero-terminated buffer.
// The string must outlive the call.
char* text(std::string& s) { return &s[0]; }

std::string last_error() {
    char buffer[260];
    mbrola.lastErrorStr_MBR(buffer, sizeof buffer);
    return buffer;
}

// Opens a run on the default voice before each test and closes it after, as the entry points act
// on one current run without a handle. A failed init_MBR skips the test body, yet TearDown still
// runs; NothingCrashesOnNonsense checks that closing with no run open does no harm.
class EngineApi : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, mbrola.init_MBR(const_cast<char*>(VOICE_PATH))); }
    void TearDown() override { mbrola.close_MBR(); }

    // The line is taken by value, which gives the engine a writable buffer. The result is
    // write_MBR's: the length stored, 0 where a whole line did not fit, or a negative error.
    int write(std::string line) { return mbrola.write_MBR(text(line)); }
    // Every sample there is to read, appended to `kept` where given; their
    // count, or the error.
    int read_all(std::vector<short>* kept = nullptr) {
        std::vector<short> block(4096);
        int n, total = 0;
        // A 0 means that nothing can be read now, not that the run is over, so tests call this
        // again after more text or a flush. On an error the count of samples read so far is
        // dropped, though `kept` still has them.
        while ((n = mbrola.read_MBR(block.data(), 4096)) > 0) {
            total += n;
            if (kept != nullptr) kept->insert(kept->end(), block.begin(), block.begin() + n);
        }
        return n < 0 ? n : total;
    }
};

struct error_case {
    const char* name;
    std::vector<std::string> lines;
    std::string message;
};

void PrintTo(const error_case& c, std::ostream* os) { *os << c.name; }

class EngineErrors : public EngineApi, public ::testing::WithParamInterface<error_case> {};

TEST_P(EngineErrors, ReportedByReadAndNamed) {
    for (const std::string& line : GetParam().lines) write(line + "\n");
    mbrola.flush_MBR();
    EXPECT_LT(read_all(), 0);
    EXPECT_EQ(GetParam().message + "\n", last_error()) << "the text ends its line";
    // A healthy run answers a null buffer with 0, as NothingCrashesOnNonsense shows, so a negative
    // result here tells that the error was kept.
    EXPECT_LT(mbrola.read_MBR(nullptr, 0), 0) << "the run stays failed";
}

// BadDuration has the letter O in '1O0' and DecimalComma a comma: a number must be good to its
// last character, not just up to the first odd one. Positions -1 and 101 are the nearest whole
// numbers outside 0..100.
INSTANTIATE_TEST_SUITE_P(
    BadText, EngineErrors,
    ::testing::Values(
        error_case{"UnknownPhoneme", {"a 100", ";; fine", "xq 80"}, "line 3: unknown phoneme 'xq'"},
        error_case{"BadDuration", {"a 1O0"}, "line 1: bad number '1O0'"},
        error_case{"NegativeDuration", {"a -5"}, "line 1: negative duration '-5'"},
        error_case{"PositionAbove100", {"a 100 101 120"}, "line 1: position outside 0..100 '101'"},
        error_case{"NegativePosition", {"_ 10", "a 100 -1 120"}, "line 2: position outside 0..100 '-1'"},
        error_case{"DecimalComma", {"a 100 50 1,5e2"}, "line 1: bad number '1,5e2'"},
        error_case{"ExponentWithoutDigits", {"a 1e"}, "line 1: bad number '1e'"},
        error_case{"NotFinite", {"a 100 50 inf"}, "line 1: bad number 'inf'"},
        error_case{"Hexadecimal", {"a 0x10"}, "line 1: bad number '0x10'"},
        error_case{"BeyondADouble", {"a 1e999"}, "line 1: bad number '1e999'"},
        error_case{"PitchWithoutValue", {"a 100 50"}, "line 1: pitch point without a pitch '50'"},
        error_case{"MissingDuration", {"a"}, "line 1: missing duration"},
        error_case{"BadRatio", {";; T=fast"}, "line 1: bad number 'fast'"},
        error_case{"ZeroRatio", {";; F=0"}, "line 1: ratio out of range '0'"}),
    [](const ::testing::TestParamInfo<error_case>& info) { return std::string(info.param.name); });

TEST_F(EngineApi, ErrorTextIsCutToTheBuffer) {
    write("xqxqxq 100\n");
    EXPECT_LT(read_all(), 0);
    char small[8];
    std::memset(small, 'z', sizeof small);
    mbrola.lastErrorStr_MBR(small, 5);
    EXPECT_STREQ("line", small);
    EXPECT_EQ('z', small[5]) << "nothing written past the size given";
    mbrola.lastErrorStr_MBR(nullptr, 100);
    mbrola.lastErrorStr_MBR(small, 0);
}

TEST_F(EngineApi, APhoneIsReadOnceItsRightNeighbourIsKnown) {
    // Like the real library, a stored line gives its length.
    EXPECT_EQ(12, write("a 100 0 120\n"));
    EXPECT_EQ(0, mbrola.read_MBR(std::vector<short>(4096).data(), 4096)) << "a needs its right neighbour";
    EXPECT_EQ(28, write("; a comment changes nothing\n"));
    // A refused line gives 0, so empty text that was taken has to give something else, or a caller
    // that repeats its write on 0 would repeat this one without end.
    EXPECT_EQ(1, write("")) << "stored, though it holds nothing";
    // The next line gives a's neighbour, and its pitch point lies beyond a.
    EXPECT_EQ(14, write("o 100 100 110\n"));
    EXPECT_EQ(2205, read_all()) << "exactly the first phone";
    EXPECT_EQ(2, mbrola.flush_MBR()) << "the length of the flush line it stands for";
    EXPECT_EQ(2205, read_all()) << "the flush lets the last one out";
}

TEST_F(EngineApi, AFullInputRefusesWholeLines) {
    // Nothing is read, so the phones pile up until a line does not fit.
    int stored = 0;
    while (write("ky 10 50 120\n") > 0) ++stored;
    EXPECT_GT(stored, 50);
    EXPECT_EQ(0, write("ky 10 50 120\n")) << "refused again while nothing is read";
    EXPECT_GT(write("; a line that adds no phone still fits\n"), 0);
    // The last stored phone stays behind here, as it has no right neighbour until the next write.
    int total = read_all();
    EXPECT_GT(write("ky 10 50 120\n"), 0) << "taken once samples were read";
    mbrola.flush_MBR();
    total += read_all();
    // The whole length is rounded, not each phone. One ky lasts 220.5 samples: 52 lines make
    // 11466, whereas rounding every phone to 221 would make 11492. The + 1 is the line taken after
    // the first read.
    EXPECT_EQ(std::llround((stored + 1) * 10 * 22.05), total) << "every stored line once, no refused one";
}

TEST_F(EngineApi, ALineInPiecesIsOneLineAndItsLastPieceMayComeAgain) {
    int stored = 0;
    while (write("ky 10 50 120\n") > 0) ++stored;
    // Pieces without a line feed are kept until one ends the line.
    EXPECT_EQ(3, write("ky "));
    // The pieces join to "ky    10 50 120"; the value returned is the length of this piece, not of
    // the line so far.
    EXPECT_EQ(9, write("   10 50 "));
    // Refusing the last piece leaves the earlier ones kept, so the caller repeats these four
    // characters and not the line. Were the earlier ones dropped, "120" would be taken for a line
    // of its own.
    EXPECT_EQ(0, write("120\n")) << "the whole line does not fit";
    int total = read_all();
    EXPECT_EQ(4, write("120\n")) << "the same piece again, once samples were read";
    EXPECT_EQ(4, write("ky 1")) << "a last line without its line feed";
    EXPECT_EQ(2, mbrola.flush_MBR()) << "ends it";
    total += read_all();
    EXPECT_EQ(std::llround((stored + 1) * 10 * 22.05 + 1 * 22.05), total) << "each line once, as one line";
}

TEST_F(EngineApi, ReadHandsOutAtMostCount) {
    write("a 100\n");
    mbrola.flush_MBR();
    short block[100];
    int total = 0, n;
    // 2205 samples are 22 blocks of 100 and 5 over, so there is at least one short block, and no
    // sample may be lost between blocks.
    while ((n = mbrola.read_MBR(block, 100)) > 0) {
        EXPECT_LE(n, 100);
        total += n;
    }
    EXPECT_EQ(2205, total);
}

TEST_F(EngineApi, ResetDropsPendingText) {
    write("a 100\n");
    // Both lines must go: a kept "a 100" would add 2205 samples to the count below, and a kept "xq
    // 100" would make the read fail. What remains is 50 ms, 1102.5 samples, rounded to 1103.
    write("xq 100\n");
    EXPECT_EQ(1, mbrola.reset_MBR());
    EXPECT_EQ(0, mbrola.lastError_MBR());
    write("i 50\n");
    mbrola.flush_MBR();
    EXPECT_EQ(1103, read_all());
}

// A reset between two frames that share the filters' glide: what is spoken
// next starts afresh, as in a new run, and does not take the rest of that
// glide.
TEST_F(EngineApi, ResetInsideAGlideSpeaksAsANewRun) {
    const std::string next[] = {"i 60\n", "s 40\n", "o 60\n"};
    for (const std::string& line : next) write(line);
    mbrola.flush_MBR();
    std::vector<short> fresh;
    ASSERT_GT(read_all(&fresh), 0);
    mbrola.close_MBR();
    ASSERT_EQ(0, mbrola.init_MBR(const_cast<char*>(VOICE_PATH)));
    // The line for u is there so that a can be read, since a phone waits for its right neighbour.
    // After 64 samples the run stands early inside a, with its pitch on the way from 120 to 140;
    // the reset must drop the rest of a, and u with it.
    write("a 200 0 120 100 140\n");
    write("u 100 100 150\n");
    std::vector<short> first(64);
    ASSERT_EQ(64, mbrola.read_MBR(first.data(), 64));  // the first of two frames
    EXPECT_EQ(1, mbrola.reset_MBR());
    for (const std::string& line : next) write(line);
    mbrola.flush_MBR();
    std::vector<short> after;
    ASSERT_GT(read_all(&after), 0);
    ASSERT_EQ(fresh.size(), after.size());
    EXPECT_TRUE(after == fresh);
}

TEST_F(EngineApi, OtherEntryPointsTellWhatTheyShould) {
    EXPECT_EQ(22050, mbrola.getFreq_MBR());
    char buffer[600];
    EXPECT_GT(mbrola.getVersion_MBR(buffer, sizeof buffer), 0);
    EXPECT_EQ(0, std::strncmp(buffer, "murlane-engine", 14));
    mbrola.getDatabaseInfo_MBR(buffer, sizeof buffer, 0);
    EXPECT_STREQ("ja-default", buffer);
    mbrola.getDatabaseInfo_MBR(buffer, sizeof buffer, 1);
    // The spaces at both ends let every name be looked for as a whole word; without them "k" would
    // be found inside "ky".
    const std::string names = std::string(" ") + buffer + " ";
    for (const char* p : {"a", "i", "u", "e", "o", "k", "sh", "ch", "ts", "ky", "ry", "N", "Q", "_"})
        EXPECT_NE(std::string::npos, names.find(std::string(" ") + p + " ")) << p;
    mbrola.setVolumeRatio_MBR(2.5f);
    EXPECT_EQ(2.5f, mbrola.getVolumeRatio_MBR());
    mbrola.setNoError_MBR(1);
    EXPECT_EQ(1, mbrola.getNoError_MBR());
    mbrola.setNoError_MBR(0);
}

// Built phones come from a fixed pool of 16; a closed one is free again.
TEST_F(EngineApi, PhonesComeFromAPoolOfSixteen) {
    std::string name = "a";
    std::vector<void*> phones;
    for (int i = 0; i < 16; ++i) phones.push_back(mbrola.init_Phone(text(name), 100));
    for (void* phone : phones) ASSERT_NE(nullptr, phone);
    EXPECT_EQ(nullptr, mbrola.init_Phone(text(name), 100));
    mbrola.appendf0_Phone(phones[3], 50, 120);
    mbrola.reset_Phone(phones[3]);
    mbrola.close_Phone(phones[3]);
    // The other fifteen are still taken, so the place just freed is the one left and the same
    // pointer must come back. That makes phones[3] valid again for the loop that closes them all.
    EXPECT_EQ(phones[3], mbrola.init_Phone(text(name), 100));
    for (void* phone : phones) mbrola.close_Phone(phone);
}

TEST(EngineArguments, NothingCrashesOnNonsense) {
    EXPECT_LT(mbrola.init_MBR(nullptr), 0);
    EXPECT_LT(mbrola.write_MBR(nullptr), 0);
    EXPECT_LT(mbrola.read_MBR(nullptr, 4096), 0) << "no run is open";
    ASSERT_EQ(0, mbrola.init_MBR(const_cast<char*>(VOICE_PATH)));
    // With a run open, a null buffer or a negative count gives 0, the same answer as when there is
    // nothing to read yet. The negative result two lines up came from having no run.
    EXPECT_EQ(0, mbrola.read_MBR(nullptr, 4096));
    EXPECT_EQ(0, mbrola.read_MBR(nullptr, -1));
    EXPECT_LT(mbrola.write_MBR(nullptr), 0);
    EXPECT_LT(mbrola.readtype_MBR(nullptr, 10, 7), 0);
    EXPECT_EQ(0, mbrola.getVersion_MBR(nullptr, 10));
    EXPECT_EQ(0, mbrola.getDatabaseInfo_MBR(nullptr, -3, 9));
    char one[1];
    EXPECT_EQ(0, mbrola.getVersion_MBR(one, 1));
    EXPECT_EQ('\0', one[0]);
    EXPECT_EQ(nullptr, mbrola.init_Phone(nullptr, 10));
    std::string name = "a";
    EXPECT_EQ(nullptr, mbrola.init_Phone(text(name), -1));
    // The address of a local int is a pointer that init_Phone did not hand out. The phone calls
    // below must return without using it as a phone.
    int not_a_phone = 0;
    mbrola.reset_Phone(&not_a_phone);
    mbrola.close_Phone(nullptr);
    mbrola.appendf0_Phone(&not_a_phone, 10, 100);
    mbrola.setParser_MBR(nullptr);
    mbrola.setFreq_MBR(-5);
    mbrola.reset_MBR();
    mbrola.close_MBR();
    // The second close finds no run open. From here on reset_MBR gives 0, where it gives 1 with a
    // run, and flush_MBR gives an error.
    mbrola.close_MBR();
    EXPECT_EQ(0, mbrola.reset_MBR()) << "no run is open";
    EXPECT_LT(mbrola.flush_MBR(), 0);
}

// ---- Voices that cannot be used ----

struct voice_case {
    // The test's suffix and also part of its file names: a `text` that names its base must spell
    // murlane-base-NAME.voice with this same name, or the base written for it is not found.
    const char* name;
    std::string text;
    std::string error;
    std::string base = "";  // written beside it as murlane-base-NAME.voice
};

void PrintTo(const voice_case& c, std::ostream* os) { *os << c.name; }

class BadVoice : public ::testing::TestWithParam<voice_case> {};

const std::string header = "murlane-voice 1\nname t\nrate 22050\npitch 100\nsilence _\n";

TEST_P(BadVoice, IsRejectedByInit) {
    // A file of its own: ctest runs the cases at the same time.
    const std::string path = std::string(::testing::TempDir()) + "murlane-bad-" + GetParam().name + ".voice";
    const std::string base_path = std::string(::testing::TempDir()) + "murlane-base-" + GetParam().name + ".voice";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before init_MBR opens it.
    std::ofstream(path, std::ios::binary) << GetParam().text;
    if (!GetParam().base.empty()) std::ofstream(base_path, std::ios::binary) << GetParam().base;
    EXPECT_LT(mbrola.init_MBR(const_cast<char*>(path.c_str())), 0);
    EXPECT_EQ(GetParam().error + "\n", last_error());
    std::remove(path.c_str());
    std::remove(base_path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Voices, BadVoice,
    ::testing::Values(
        voice_case{"Empty", "", "voice line 1: empty voice file"},
        voice_case{"NotAVoice", "RIFF....WAVE\n", "voice line 1: not a murlane voice (expected 'murlane-voice 1')"},
        voice_case{"OtherRate", "murlane-voice 1\nname t\nrate 16000\npitch 100\nsilence _\n",
                   "voice rate 16000 Hz: this engine renders 22050 Hz"},
        voice_case{"NoSilence", "murlane-voice 1\nname t\nrate 22050\npitch 100\n",
                   "voice line 5: no silence phone '_'"},
        voice_case{"SilenceOfAnotherKind", "murlane-voice 1\nname t\nrate 22050\npitch 100\ngeminate _\n",
                   "voice line 6: '_' is not of kind silence"},
        voice_case{"UnknownKey", header + "vowel a f=700,1200,2600 b=90,100,150 av=1 loud=3\n",
                   "voice line 6: unknown key 'loud'"},
        voice_case{"MissingKey", header + "vowel a f=700,1200,2600 av=1\n",
                   "voice line 6: missing a required key for 'vowel'"},
        voice_case{"TwoFormants", header + "vowel a f=700,1200 b=90,100,150 av=1\n",
                   "voice line 6: wrong number of values '700,1200'"},
        voice_case{"OutOfRange", header + "vowel a f=700,1200,26000 b=90,100,150 av=1\n",
                   "voice line 6: value out of range '26000'"},
        voice_case{"Twice", header + "silence _\n", "voice line 6: phone defined twice '_'"},
        voice_case{"KeyOfAnotherKind", header + "vowel a f=700,1200,2600 b=90,100,150 av=1 closure=0.5\n",
                   "voice line 6: key not for this kind 'closure'"},
        voice_case{"BadCompose", header + "compose ky k:0.6 y:0.4\n", "voice line 6: compose part is not a phone 'k:0.6'"},
        voice_case{"SharesOff", header + "vowel a f=700,1200,2600 b=90,100,150 av=1\ncompose aa a:0.5 a:0.4\n",
                   "voice line 7: compose shares do not add up to 1 'aa'"},
        voice_case{"AliasOfNothing", header + "alias x y\n", "voice line 6: alias of an unknown phone 'y'"},
        voice_case{"OnsetAfterAVowel", header + "vowel a f=700,1200,2600 b=90,100,150 av=1\nvoice_onset a a 20\n",
                   "voice line 7: a release of a name that is not a plosive 'a'"},
        voice_case{"OnsetIntoAStop",
                   header + "plosive t f=350,1700,2700 b=200,150,200 closure=0.6 af=1 fn=8000 bn=3000 burst_ms=8\n"
                            "voice_onset t t 20\n",
                   "voice line 7: a release into a name that is not a vowel 't'"},
        voice_case{"OnsetTooLong",
                   header + "plosive t f=350,1700,2700 b=200,150,200 closure=0.6 af=1 fn=8000 bn=3000 burst_ms=8\n"
                            "vowel a f=700,1200,2600 b=90,100,150 av=1\nvoice_onset t a 300\n",
                   "voice line 8: value out of range '300'"},
        voice_case{"BurstTooLoud",
                   header + "plosive t f=350,1700,2700 b=200,150,200 closure=0.6 af=1 fn=8000 bn=3000 burst_ms=8\n"
                            "vowel a f=700,1200,2600 b=90,100,150 av=1\nburst t a 40\n",
                   "voice line 8: value out of range '40'"},
        voice_case{"BreathOfAStop",
                   header + "plosive t f=350,1700,2700 b=200,150,200 closure=0.6 af=1 fn=8000 bn=3000 burst_ms=8\n"
                            "vowel a f=700,1200,2600 b=90,100,150 av=1\nbreath t a 3\n",
                   "voice line 8: a breath of a name that is not an aspirate 't'"},
        voice_case{"NulByte", header + std::string("vowel a\0", 8) + "\n", "voice file holds a NUL byte"},
        voice_case{"BaseNotFirst", header + "base murlane-base-BaseNotFirst.voice\n",
                   "voice line 6: base must come first after the header", header},
        voice_case{"BaseWithAPath", "murlane-voice 1\nbase ../ja.voice\n",
                   "voice line 2: base is not a file name in the voice's folder '../ja.voice'"},
        voice_case{"MissingBase", "murlane-voice 1\nbase murlane-none.voice\n",
                   "voice line 2: base 'murlane-none.voice': cannot open the voice file"},
        voice_case{"DamagedBase", "murlane-voice 1\nbase murlane-base-DamagedBase.voice\n",
                   "voice line 2: base 'murlane-base-DamagedBase.voice': voice line 6: unknown key 'loud'",
                   header + "vowel a loud=1\n"},
        voice_case{"BaseOfABase", "murlane-voice 1\nbase murlane-base-BaseOfABase.voice\n",
                   "voice line 2: base 'murlane-base-BaseOfABase.voice': voice line 2: a base voice cannot have a base "
                   "of its own",
                   "murlane-voice 1\nbase ja.voice\n"},
        voice_case{"ReplacedTwice", "murlane-voice 1\nbase murlane-base-ReplacedTwice.voice\nsilence _\nsilence _\n",
                   "voice line 4: phone defined twice '_'", header}),
    [](const ::testing::TestParamInfo<voice_case>& info) { return std::string(info.param.name); });

TEST(BadVoiceFile, MissingFile) {
    EXPECT_LT(mbrola.init_MBR(const_cast<char*>("/no/such/voice")), 0);
    EXPECT_EQ("cannot open the voice file\n", last_error());
    EXPECT_LT(mbrola.init_MBR(const_cast<char*>(::testing::TempDir().c_str())), 0) << "a directory";
}

// ---- The voice kept between runs ----

namespace fs = std::filesystem;

// The default voice under another name, of the same length or longer.
std::string voice_named(const std::string& name) {
    std::ifstream in(VOICE_PATH, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string voice = text.str();
    // This line must stand in the voice exactly so, with its two spaces, or find gives npos and
    // replace throws. "ja-first" and "ja-other" have 8 characters each, so voices under these
    // names are equal in size; "ja-other-name" makes the file 5 bytes longer.
    const std::string line = "name  ja-default\n";
    voice.replace(voice.find(line), line.size(), "name  " + name + "\n");
    return voice;
}

void write_text(const fs::path& path, const std::string& text) {
    // Truncating rewrites an existing file in place, so to the system it stays the same file; only
    // a rename puts another one under the path.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string voice_name() {
    char name[40];
    mbrola.getDatabaseInfo_MBR(name, sizeof name, 0);
    return name;
}

// The bytes this process has read so far, where the system counts them
// (-1 elsewhere): a voice served from memory reads none.
long long bytes_read() {
    // The file holds pairs such as "rchar: 12345", read here as a word and a number; where it does
    // not exist the loop is not entered. Reading it adds to the count as well, so a difference of
    // exactly 0 cannot be expected.
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

// How the voice read last, or the base it names, changes before the next
// init_MBR, which must read it again.
struct voice_change {
    const char* name;
    bool in_base;          // the base changes, not the voice file
    const char* new_name;  // the new version's voice name: its size
    int seconds_later;     // its modification time, after the first's (0: put back)
    bool by_another_file;  // renamed over the first, or written in place
};

TEST(KeptVoice, IsReadAgainWhenItsFileOrItsBaseChanged) {
    // In the rows that change the base, the voice file itself stays untouched, so looking at that
    // file alone would miss the change.
    const voice_change changes[] = {
        // The same size, the time put back (touch -r, rsync): the change
        // time still shows it.
        {"SameSizeTimePutBack", false, "ja-other", 0, false},
        {"BaseSameSizeTimePutBack", true, "ja-other", 0, false},
        {"Modified", false, "ja-other", 1, false},
        {"BaseModified", true, "ja-other", 1, false},
        {"Size", false, "ja-other-name", 0, false},
        {"ReplacedByAnotherFile", false, "ja-other", 0, true},
        {"BaseReplacedByAnotherFile", true, "ja-other", 0, true},
    };
    // Each voice is a base and a voice on it that takes the base's name.
    // A folder of this run's own: the machine may run other test programs.
    const fs::path root = fs::path(::testing::TempDir()) / ("murlane-kept-" + std::to_string(std::random_device{}()));
    const auto folder_of = [&](const char* name) { return root / name; };
    for (const voice_change& c : changes) {
        fs::create_directories(folder_of(c.name));
        write_text(folder_of(c.name) / "base.voice", voice_named("ja-first"));
        write_text(folder_of(c.name) / "ja.voice", c.in_base ? "murlane-voice 1\nbase  base.voice\n" : voice_named("ja-first"));
    }
    const fs::path unchanged = root / "unchanged.voice";
    write_text(unchanged, voice_named("ja-first"));
    // A kept voice rewritten to name another base: the files it reads are
    // asked before it is opened again.
    const fs::path rebased = root / "rebased";
    fs::create_directories(rebased);
    write_text(rebased / "base.voice", voice_named("ja-first"));
    write_text(rebased / "other-base.voice", voice_named("ja-other"));
    write_text(rebased / "ja.voice", "murlane-voice 1\nbase  base.voice\n");
    // A voice changed in the last tick of the file clock is never kept:
    // these are older than that.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));

    for (const voice_change& c : changes) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder_of(c.name) / "ja.voice").string();
        ASSERT_EQ(0, mbrola.init_MBR(const_cast<char*>(path.c_str()))) << last_error();
        EXPECT_EQ("ja-first", voice_name());
        mbrola.close_MBR();

        const fs::path changed = folder_of(c.name) / (c.in_base ? "base.voice" : "ja.voice");
        // Taken before the rewrite, which sets a new time. Adding 0 seconds puts this very time
        // back, so in the rows that do so under the name "ja-other" neither size nor modification
        // time tells the versions apart.
        const fs::file_time_type first_written = fs::last_write_time(changed);
        const fs::path second = c.by_another_file ? folder_of(c.name) / "other.voice" : changed;
        write_text(second, voice_named(c.new_name));
        // Set before the rename, which carries the file's modification time along to the new path.
        // After the rename the path holds another file, though its size and time are those of the
        // first.
        fs::last_write_time(second, first_written + std::chrono::seconds(c.seconds_later));
        if (c.by_another_file) fs::rename(second, changed);
        ASSERT_EQ(0, mbrola.init_MBR(const_cast<char*>(path.c_str()))) << last_error();
        EXPECT_EQ(c.new_name, voice_name());
        mbrola.close_MBR();
    }

    {
        const std::string path = (rebased / "ja.voice").string();
        const auto base_of = [&] {
            char buffer[1024] = "";
            return mbrola.voiceFile_MBR(const_cast<char*>(path.c_str()), 1, buffer, sizeof buffer) > 0
                       ? std::string(buffer)
                       : std::string();
        };
        ASSERT_EQ(0, mbrola.init_MBR(const_cast<char*>(path.c_str()))) << last_error();
        mbrola.close_MBR();
        EXPECT_EQ((rebased / "base.voice").string(), base_of());
        // No init_MBR comes between this rewrite and the next question, so a list of files
        // remembered from the run above would still give base.voice.
        write_text(rebased / "ja.voice", "murlane-voice 1\nbase  other-base.voice\n");
        EXPECT_EQ((rebased / "other-base.voice").string(), base_of());
    }

    // Unchanged, it is served from memory. The count may hold others' reads
    // too (under Wine, Wine's own): the least of a few is the engine's.
    const std::string path = unchanged.string();
    // This run loads the voice, so that the five below can be served from memory. Reading it again
    // would add at least the file's size to the count, which is the limit tested. Where bytes_read
    // gives -1, `least` stays -1 and the check is left out.
    ASSERT_EQ(0, mbrola.init_MBR(const_cast<char*>(path.c_str())));
    mbrola.close_MBR();
    long long least = -1;
    for (int i = 0; i < 5; ++i) {
        const long long before = bytes_read();
        ASSERT_EQ(0, mbrola.init_MBR(const_cast<char*>(path.c_str())));
        mbrola.close_MBR();
        const long long delta = bytes_read() - before;
        if (before >= 0 && (least < 0 || delta < least)) least = delta;
    }
    if (least >= 0) {
        EXPECT_LT(least, static_cast<long long>(fs::file_size(path)));
    }
    fs::remove_all(root);
}

// Beyond the 23: the files a voice reads, for a caller that must not write
// over one of them.
TEST(VoiceFiles, AreTheVoiceAndItsBase) {
    ASSERT_NE(nullptr, mbrola.voiceFile_MBR) << "the engine exports it";
    const std::string voice = VOICE_PATH;
    // With no separator in the path, npos + 1 is 0 and the folder is empty. The 8 added to its
    // size below is the length of "ja.voice".
    const std::string folder = voice.substr(0, voice.find_last_of("/\\") + 1);
    const std::string on_base = JP2_VOICE_PATH;
    struct file_case {
        std::string voice;
        int index;
        int result;  // the path's length when positive
        std::string path;
    };
    // Index 0 is the voice and 1 its base. An index beyond the last file or below 0 gives 0, and a
    // voice that cannot be opened gives -1. The length leaves out the terminating zero.
    const file_case cases[] = {
        {on_base, 0, static_cast<int>(on_base.size()), on_base},
        {on_base, 1, static_cast<int>(folder.size() + 8), folder + "ja.voice"},
        {on_base, 2, 0, ""},
        {voice, 0, static_cast<int>(voice.size()), voice},
        {voice, 1, 0, ""},
        {voice, -1, 0, ""},
        {"/no/such/voice", 0, -1, ""},
    };
    for (const file_case& c : cases) {
        char buffer[1024] = "";
        EXPECT_EQ(c.result, mbrola.voiceFile_MBR(const_cast<char*>(c.voice.c_str()), c.index, buffer, sizeof buffer))
            << c.voice << " " << c.index;
        if (c.result > 0) {
            EXPECT_EQ(c.path, buffer) << c.voice << " " << c.index;
        }
    }
    char small[8];
    // Eight bytes cannot hold even "ja.voice" with its terminating zero. Unlike the error text, a
    // path is refused rather than cut, as a shortened path could name some other file.
    EXPECT_EQ(-1, mbrola.voiceFile_MBR(const_cast<char*>(on_base.c_str()), 1, small, sizeof small));
    EXPECT_EQ(-1, mbrola.voiceFile_MBR(nullptr, 0, small, sizeof small));
}

}  // namespace
