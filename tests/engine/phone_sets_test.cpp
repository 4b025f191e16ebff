// The phone names of pho files written for the Japanese diphone voices,
// spoken by the bundled voices as those voices mean them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/analysis.h"
#include "tests/engine/engine_library.h"
#include "tests/engine/render.h"

namespace {

using namespace engine_test;

const std::string ja_voice = VOICE_PATH;
const std::string jp2_voice = JP2_VOICE_PATH;

// Splits at any run of white space. No word is empty, so callers may read a word's first
// character; blank text gives an empty list.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The running time of pho lines: the second field of each phone line.
double total_ms(const std::vector<std::string>& lines) {
    double total = 0;
    for (const std::string& line : lines) {
        const std::vector<std::string> f = words(line);
        // The size is tested first, because a blank line has no first field to look at. Comment
        // lines are skipped whole, ratio lines included, so the sum is the true running time only
        // for text that sets no time ratio.
        if (f.size() >= 2 && f[0][0] != ';' && f[0] != "#") total += std::strtod(f[1].c_str(), nullptr);
    }
    return total;
}

// Wants both no error and the exact length, so a name the voice skipped or cut short shows up as
// missing samples. The times are summed before rounding, as the engine is expected to do.
void expect_spoken_for_its_duration(const std::vector<std::string>& lines, const std::string& voice) {
    const rendered r = render(lines, 1.0f, feeding::until_refused, voice);
    EXPECT_EQ(0, r.status) << r.error;
    EXPECT_EQ(at_ms(total_ms(lines)), r.samples.size());
}

// ---- Every name ----

struct name_set {
    const char* name;
    const char* names;
};

void PrintTo(const name_set& c, std::ostream* os) { *os << c.name; }

class NameSets : public ::testing::TestWithParam<name_set> {};

// A vowel goes before each name, so that names meet a voiced neighbour and not each other. The odd
// 73.3 ms keeps fractions in the sum: three names would give 3 * 113.3 + 20 = 359.9 ms, or 7936
// samples.
TEST_P(NameSets, EveryNameIsSpokenByBothVoices) {
    std::vector<std::string> lines;
    for (const std::string& name : words(GetParam().names)) {
        lines.push_back("a 40 50 120");
        lines.push_back(name + " 73.3 50 130");
    }
    lines.push_back("_ 20");
    for (const std::string& voice : {ja_voice, jp2_voice}) expect_spoken_for_its_duration(lines, voice);
}

// The sets' own names become part of the test names, where GoogleTest expects letters and digits;
// the phone names themselves, with colons and quotes, stay inside the data.
INSTANTIATE_TEST_SUITE_P(
    Voices, NameSets,
    ::testing::Values(
        name_set{"Jp1AndJp3", "_ a i u e o b t d k g G s S m n w j rr tS dZ h p ts f v N z "
                              "Qt Qp Qk QS Qs Qts QtS Qd"},
        name_set{"Jp2", "p t k b d g f s S C h v z Z ts tS dz dZ m n n1 G m: n: n1: G: N: r j w Q "
                        "a e o u i u_0 i_0 a: e: o: u: i:"},
        name_set{"EnginesOwn", "sh ch ky gy ny hy by py my ry y sy ty zy dy c q n'"}),
    [](const ::testing::TestParamInfo<name_set>& info) { return std::string(info.param.name); });

TEST(Voices, TheJp2VoiceHasANameOfItsOwn) {
    // Goes through the entry points directly, since render() closes the voice before it returns
    // and the name has to be asked for while it is open.
    ASSERT_EQ(0, mbrola.init_MBR(const_cast<char*>(jp2_voice.c_str())));
    char name[64];
    mbrola.getDatabaseInfo_MBR(name, sizeof name, 0);
    mbrola.close_MBR();
    EXPECT_STREQ("ja-jp2", name) << "not the rest of its base's longer name";
}

TEST(PhoFiles, Jp2StyleFileSpeaksWithBothVoices) {
    const std::vector<std::string> lines = pho_file(JP2_STYLE_PHO);
    // Guards against an empty pass: an unreadable file gives no lines, and no lines would match a
    // rendering of no samples.
    ASSERT_GT(lines.size(), 50u);
    for (const std::string& voice : {ja_voice, jp2_voice}) expect_spoken_for_its_duration(lines, voice);
}

TEST(PhoFiles, TheRealVoicesOwnExample) {
    const std::string x_pho = X_PHO;
    // The path is fixed when the tests are built and may be empty. The test is then reported as
    // skipped, not as passed.
    if (x_pho.empty()) GTEST_SKIP() << "no folder of the real synthesizer library given (MURLANE_REAL_SYNTH)";
    const std::vector<std::string> lines = pho_file(x_pho.c_str());
    ASSERT_GT(lines.size(), 50u);
    expect_spoken_for_its_duration(lines, ja_voice);
}

// ---- What each name means ----

struct same_sound {
    const char* voice_name;
    // Points at one of the strings at the top of the file, which are defined before the cases that
    // take their addresses.
    const std::string* voice;
    const char* name;
    const char* spoken_as;
};

void PrintTo(const same_sound& c, std::ostream* os) { *os << c.voice_name << " " << c.name; }

class SameSound : public ::testing::TestWithParam<same_sound> {};

// Both renderings have the same neighbours, time and pitch, so only the name differs. They are
// compared sample for sample, which also requires that the engine's noise starts the same way each
// time a voice is opened.
TEST_P(SameSound, NameIsSpokenAsThePhoneItMeans) {
    const same_sound& c = GetParam();
    auto speak = [&](const std::string& name) {
        return render({"a 100 50 120", name + " 90 50 125", "o 100 50 130"}, 1.0f, feeding::until_refused, *c.voice)
            .samples;
    };
    const std::vector<short> named = speak(c.name);
    // Two empty renderings would be equal, so a failure to speak has to be caught first.
    ASSERT_FALSE(named.empty());
    EXPECT_TRUE(named == speak(c.spoken_as));
}

// A name and the one that means it the same: the glide j, the tap rr, the
// moraic nasals, long vowels, geminate fricatives, and G by voice.
INSTANTIATE_TEST_SUITE_P(
    Voices, SameSound,
    ::testing::Values(same_sound{"ja", &ja_voice, "j", "y"}, same_sound{"ja", &ja_voice, "rr", "r"},
                      same_sound{"ja", &ja_voice, "tS", "ch"}, same_sound{"ja", &ja_voice, "zy", "dZ"},
                      same_sound{"ja", &ja_voice, "G", "g"}, same_sound{"ja", &ja_voice, "G:", "ng"},
                      same_sound{"ja", &ja_voice, "n1:", "n1"}, same_sound{"ja", &ja_voice, "a:", "a"},
                      same_sound{"ja", &ja_voice, "Qs", "s"}, same_sound{"ja", &ja_voice, "QS", "S"},
                      same_sound{"jp2", &jp2_voice, "G", "ng"}, same_sound{"jp2", &jp2_voice, "j", "y"},
                      same_sound{"jp2", &jp2_voice, "N:", "N"}),
    [](const ::testing::TestParamInfo<same_sound>& info) {
        // Characters GoogleTest does not accept become underscores, and the index keeps names
        // apart that this could make alike. The seventh case, n1: of ja, becomes ja_n1__6.
        std::string name = std::string(info.param.voice_name) + "_" + info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name + "_" + std::to_string(info.index);
    });

// The counterpart of the cases above: it would fail if different names were all spoken as one
// sound.
TEST(SameSound, GlideAndAffricateDiffer) {
    const std::vector<short> glide = render({"a 100", "j 90", "o 100"}).samples;
    EXPECT_FALSE(glide == render({"a 100", "dZ 90", "o 100"}).samples) << "j is no longer the affricate";
}

// The longest stretch (ms) of `count` samples from `from` whose level
// stays below 2 % of `reference`, in windows of 2 ms.
double longest_quiet_ms(const std::vector<short>& x, std::size_t from, std::size_t count, double reference) {
    const std::size_t window = at_ms(2);
    double longest = 0, run = 0;
    // Steps by whole windows and leaves out an incomplete last one, so no sample past the stretch
    // is read.
    for (std::size_t at = from; at + window <= from + count; at += window) {
        // A quiet window adds 2 ms and a louder one starts the count again, so only unbroken
        // silence counts: five quiet windows in a row give 10 ms.
        run = analysis::rms(x, at, window) < 0.02 * reference ? run + 2 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

TEST(Geminates, StopsCloseLongerAndFricativesHiss) {
    // The geminate and the single consonant, for the same time: spelt as one
    // name (Qk) or as Q and the consonant.
    auto quiet_in = [](const std::vector<std::string>& consonant) {
        std::vector<std::string> lines = {"a 150 50 120"};
        lines.insert(lines.end(), consonant.begin(), consonant.end());
        lines.push_back("a 150 50 120");
        const rendered r = render(lines);
        EXPECT_EQ(0, r.status) << r.error;
        // The level of the first vowel, from 40 to 100 ms, is the measure of quiet, so the result
        // does not depend on how loud the voice is.
        const double vowel = analysis::rms(r.samples, at_ms(40), at_ms(60));
        // The search covers 150 to 310 ms, exactly the consonant between the vowels. Every
        // spelling passed in must therefore last 160 ms in total.
        return longest_quiet_ms(r.samples, at_ms(150), at_ms(160), vowel);
    };
    for (const char* pair : {"Qk k", "Qt t", "Qp p", "Qts ts", "QtS tS"}) {
        const std::vector<std::string> names = words(pair);
        // The margin of 20 ms is ten windows, so a difference of a window or two at the edges of
        // the closure cannot pass for a geminate.
        EXPECT_GT(quiet_in({names[0] + " 160"}), quiet_in({names[1] + " 160"}) + 20)
            << names[0] << " is a longer closure";
    }
    EXPECT_GT(quiet_in({"Q 80", "k 80"}), quiet_in({"k 160"}) + 20) << "Q k is a longer closure";
    // A fricative may show at most four quiet windows in a row, 8 ms, so a closure put before the
    // hiss would be noticed.
    for (const std::vector<std::string>& fricative :
         std::vector<std::vector<std::string>>{{"Qs 160"}, {"QS 160"}, {"Q 80", "s 80"}, {"Q 80", "S 80"}})
        EXPECT_LT(quiet_in(fricative), 10) << fricative[0] << " hisses";
}

}  // namespace
