// The text front-end: readings, accent, timing and the errors it reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/accent.h"
#include "frontend/dictionary.h"
#include "frontend/numbers.h"
#include "frontend/text_to_pho.h"
#include "platform/interrupt.h"
#include "platform/platform.h"
#include "tests/support/call_faults.h"
#include "tests/support/support.h"

namespace {

namespace frontend = murlane::frontend;
namespace platform = murlane::platform;
using frontend::phone_set;

// One sounded line of the pho text. Only the pitch values in Hz are kept; a pause has an empty
// list, which is how last_voiced tells it apart.
struct phone {
    std::string name;
    double ms;
    std::vector<double> pitch;
};

// Lines starting with ';' are dropped, so an index into the result counts phones alone: the
// sentence cuts that names_of shows as "|" take up no place here.
std::vector<phone> phones_of(const std::string& pho) {
    std::vector<phone> out;
    std::istringstream lines(pho);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == ';') continue;
        std::istringstream fields(line);
        phone p;
        fields >> p.name >> p.ms;
        // After the name and duration come pairs of position and Hz. The loop ends when no full
        // pair is left, and the position is read only to step over it.
        for (double position, hz; fields >> position >> hz;) p.pitch.push_back(hz);
        out.push_back(p);
    }
    return out;
}

// The phone names, a "|" for each ;kuten line.
std::string names_of(const std::string& pho) {
    std::string out;
    std::istringstream lines(pho);
    for (std::string line; std::getline(lines, line);) {
        // rfind with a start of 0 tests for a prefix. A line with no space is taken whole, since
        // find gives npos. Other ';' lines are not skipped as in phones_of: their first word would
        // show up among the names.
        const std::string name = line.rfind(";kuten", 0) == 0 ? "|" : line.substr(0, line.find(' '));
        out += (out.empty() ? "" : " ") + name;
    }
    return out;
}

// EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
// After a failure the test goes on with whatever pho holds, so callers that index the phones may
// need an ASSERT of their own.
std::string pho_of(const std::string& text, phone_set set = phone_set::jp1, double rate = 1.0) {
    std::string pho, error;
    EXPECT_TRUE(frontend::text_to_pho(text, set, rate, pho, error)) << text << ": " << error;
    return pho;
}

// The opposite of pho_of: success is the failure here, and the message comes back for the caller
// to compare.
std::string error_of(const std::string& text, double rate = 1.0) {
    std::string pho, error;
    EXPECT_FALSE(frontend::text_to_pho(text, phone_set::jp1, rate, pho, error)) << text << " gave " << pho;
    return error;
}

// The last phone that has pitch points (a pause has none).
phone last_voiced(const std::string& pho) {
    const std::vector<phone> p = phones_of(pho);
    // The index is unsigned, so it is tested before it is lowered: the body sees size - 1 down to
    // 0, and an empty list never enters it.
    for (std::size_t i = p.size(); i-- > 0;)
        if (!p[i].pitch.empty()) return p[i];
    // With nothing voiced the result has an empty pitch list. Callers assert on that before they
    // use front() or back().
    return phone();
}

// An empty list gives 0 instead of dividing by zero, so a phone without pitch compares as lower
// than any voiced one.
double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

// The kana path, as on a machine without MeCab: the dictionary's library
// does not load.
class WithoutDictionary : public ::testing::Test {
protected:
    void SetUp() override {
        // Closed before the call table is changed, so that a dictionary left open by an earlier
        // test is not used and the next attempt to open one meets the replaced call.
        frontend::close_dictionary();
        platform::calls.library_open = [](const char* name) -> void* {
            // The names are compared as text, not as pointers. Any other library still goes to the
            // system's own call.
            if (std::string(name) == platform::dictionary_library) return nullptr;
            return platform::system_calls.library_open(name);
        };
    }
    void TearDown() override {
        // The real calls come back first, so that closing runs on them and the next test does not
        // inherit the failing one.
        platform::calls = platform::system_calls;
        frontend::close_dictionary();
    }
};

// The sets differ in more than spelling. For がっこう jp1 joins the closure to its consonant (Qk) and
// repeats the vowel (o o), while jp2 keeps Q apart and has one long o:. In jp2 the N also follows
// what comes after it: m: before b, G: before k, N: at the end.
TEST_F(WithoutDictionary, KanaAreReadInEachPhoneSet) {
    struct {
        const char* kana;
        const char* jp1;
        const char* jp2;
    } cases[] = {
        {"きゃしゃちゅじょ", "k j a S a tS u dZ o", "k j a S a tS u dZ o"},
        {"ファティウィヴァ", "f a t i w i v a", "f a t i w i v a"},
        {"がっこう", "g a Qk o o", "g a Q k o:"},
        {"ラーメン", "rr a a m e N", "r a: m e N:"},
        {"しんぶん", "S i N b u N", "S i m: b u N:"},
        {"さんかく", "s a N k a k u", "s a G: k a k u"},
        {"ひにん", "h i n i N", "C i n1 i N:"},
        {"かぎ", "k a g i", "k a G i"},
        {"あっ", "a _", "a Q"},
        // Half-width katakana, the voiced marks joined.
        {"ｶﾞｯｺｰﾊﾟﾝ", "g a Qk o o p a N", "g a Q k o: p a N:"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.jp1, names_of(pho_of(c.kana, phone_set::jp1))) << c.kana;
        EXPECT_EQ(c.jp2, names_of(pho_of(c.kana, phone_set::jp2))) << c.kana;
    }
}

TEST_F(WithoutDictionary, IAndUGoVoicelessBetweenVoicelessConsonantsAndInAFinalSu) {
    // The i of きた stands between k and t, both voiceless; in きだ the d is voiced, so the vowel
    // keeps its voice.
    EXPECT_EQ("k i_0 t a", names_of(pho_of("きた", phone_set::jp2)));
    EXPECT_EQ("k i d a", names_of(pho_of("きだ", phone_set::jp2)));
    EXPECT_EQ("d e s u_0 _", names_of(pho_of("です。", phone_set::jp2)));
    // jp1 has no voiceless vowels: the vowel is only shorter.
    const std::vector<phone> jp1 = phones_of(pho_of("きた"));
    // The phones are k i t a, so this compares the i with the final a.
    EXPECT_LT(jp1[1].ms, jp1[3].ms);
}

TEST_F(WithoutDictionary, PunctuationPausesAndSentencesAreCut) {
    // The phones are a _ i _ u _ e, the cuts being dropped: p[1] is the comma's pause and p[3] the
    // full stop's.
    const std::vector<phone> p = phones_of(pho_of("あ、い。う？え"));
    EXPECT_EQ("a _ i _ | u _ | e", names_of(pho_of("あ、い。う？え")));
    EXPECT_LT(p[1].ms, p[3].ms) << "a comma pauses less than a full stop";
    // A line is a sentence; a blank, a phrase boundary.
    EXPECT_EQ("a _ | i", names_of(pho_of("あ\nい")));
    // The full-width space adds neither a pause nor a cut.
    EXPECT_EQ("a i", names_of(pho_of("あ　い")));
}

TEST_F(WithoutDictionary, TimingFollowsTheMoraeAndTheRate) {
    const std::vector<phone> geminate = phones_of(pho_of("いった"));
    const std::vector<phone> single = phones_of(pho_of("いた"));
    // Index 1 is Qt in "i Qt a" and the plain t in "i t a".
    EXPECT_GT(geminate[1].ms, single[1].ms + 40) << "Qt holds its closure";
    const std::vector<phone> long_vowel = phones_of(pho_of("おばーさん", phone_set::jp2));
    // The phones are o b a: s a N:, so index 2 is the long vowel and index 4 the short one it is
    // measured against. If the long vowel were split in two, the indexes below would point
    // elsewhere.
    ASSERT_EQ("a:", long_vowel[2].name);
    EXPECT_GT(long_vowel[2].ms, long_vowel[4].ms + 50);
    const std::vector<phone> fast = phones_of(pho_of("おばーさん", phone_set::jp2, 2.0));
    ASSERT_EQ(long_vowel.size(), fast.size());
    // At rate 2 each phone lasts half as long, within 1 ms; pauses or consonants held at a fixed
    // length would fail here.
    for (std::size_t i = 0; i < fast.size(); ++i) EXPECT_NEAR(long_vowel[i].ms / 2, fast[i].ms, 1) << i;
}

TEST_F(WithoutDictionary, TheAccentMarkPlacesTheFall) {
    // はし' (bridge): low then high; は'し (chopsticks): high then low;
    // はし: rises and stays high.
    const auto vowels = [](const char* text) {
        // One mean pitch per a, i or o, in order. The u of みる is left out, but the first three
        // values are still those of は, し and を. The plain names suffice because pho_of defaults to
        // jp1, which has no voiceless ones.
        std::vector<double> out;
        for (const phone& p : phones_of(pho_of(text)))
            if (p.name == "a" || p.name == "i" || p.name == "o") out.push_back(mean(p.pitch));
        return out;
    };
    const std::vector<double> first = vowels("は'しを");
    EXPECT_GT(first[0], first[1]);
    EXPECT_GT(first[0], first[2]);
    const std::vector<double> second = vowels("はし'を");
    EXPECT_LT(second[0], second[1]);
    // The particle を is what tells はし' from はし: both rise to し, but only the marked one drops by
    // more than 10 Hz after it.
    EXPECT_GT(second[1], second[2] + 10);
    const std::vector<double> flat = vowels("はしをみる");
    EXPECT_LT(flat[0], flat[1]);
    EXPECT_LT(std::abs(flat[1] - flat[2]), 10);
}

TEST_F(WithoutDictionary, PhrasesDeclineAndAQuestionRises) {
    // Three alike phrases, each starting below the one before.
    const std::vector<phone> p = phones_of(pho_of("なまえ/なまえ/なまえ"));
    // Each なまえ is n a m a e, five phones, so 15 also shows that a slash adds no pause. Indexes 3,
    // 8 and 13 are the second a of each phrase, the same place in all three.
    ASSERT_EQ(15u, p.size());
    EXPECT_GT(mean(p[3].pitch), mean(p[8].pitch));
    EXPECT_GT(mean(p[8].pitch), mean(p[13].pitch));
    // A final か, a question mark, or both make a question. The rise is measured inside the last
    // voiced phone, from its first pitch point to its last, and must exceed 20 Hz.
    for (const char* text : {"いきますか", "いきますか？", "いきます？"}) {
        const phone last = last_voiced(pho_of(text));
        ASSERT_FALSE(last.pitch.empty()) << text;
        EXPECT_GT(last.pitch.back(), last.pitch.front() + 20) << text;
    }
    const phone statement = last_voiced(pho_of("いきます。"));
    ASSERT_FALSE(statement.pitch.empty());
    EXPECT_LT(statement.pitch.back(), statement.pitch.front());
}

TEST_F(WithoutDictionary, PitchStaysInTheVoicesRangeHoweverLongTheText) {
    std::string one_phrase, many_phrases;
    // Two ways for the pitch to drift: one phrase of 400 morae with no break, and 400 short
    // phrases, each with a fall of its own. Either could sink without end if the decline had no
    // floor.
    for (int i = 0; i < 400; ++i) {
        one_phrase += "な";
        many_phrases += "な'な/";
    }
    for (const std::string& text : {one_phrase, many_phrases}) {
        for (const phone& p : phones_of(pho_of(text)))
            for (double hz : p.pitch) ASSERT_TRUE(hz >= 80 && hz <= 300) << hz << " Hz in " << p.name;
    }
}

TEST_F(WithoutDictionary, DigitsAreReadAsNumbers) {
    // Before kana the digit keeps its plain reading, はち, with no change of sound; the second pair
    // does the same for full-width digits.
    EXPECT_EQ(names_of(pho_of("はちけん")), names_of(pho_of("8けん")));
    EXPECT_EQ(names_of(pho_of("にせんにじゅうろくねん")), names_of(pho_of("２０２６ねん")));
}

// The reading changes where digit and unit meet: 300 is さんびゃく, 8000 はっせん. A unit may also be
// written in kanji after the digits, as in 3億5000万. A leading zero, the decimals and a run of 21
// digits are read digit by digit.
TEST(Numbers, AreReadWithTheirSoundChanges) {
    struct {
        const char* digits;
        const char* reading;
    } cases[] = {
        {"0", "ぜろ"},           {"8", "はち"},
        {"10", "じゅう"},        {"19", "じゅうきゅう"},
        {"100", "ひゃく"},       {"300", "さんびゃく"},
        {"600", "ろっぴゃく"},   {"800", "はっぴゃく"},
        {"1000", "せん"},        {"3000", "さんぜん"},
        {"8000", "はっせん"},    {"2026", "にせんにじゅうろく"},
        {"10000", "いちまん"},   {"10000000", "いっせんまん"},
        {"100000000", "いちおく"}, {"100000001", "いちおくいち"},
        {"1000000000000", "いっちょう"}, {"80000000000000000", "はっけい"},
        {"100000000000000000", "じゅっけい"},
        {"3.14", "さんてんいちよん"}, {"007", "ぜろぜろなな"},
        {"１２", "じゅうに"},
        {"3千", "さんぜん"},       {"8百", "はっぴゃく"},
        {"1兆", "いっちょう"},     {"3億5000万", "さんおくごせんまん"},
        {"123456789012345678901", "いちにーさんよんごーろくななはちきゅうぜろいちにーさんよんごーろくななはちきゅうぜろいち"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.reading, frontend::read_number(c.digits)) << c.digits;
}

TEST(Accent, JoiningRulesMoveTheNucleus) {
    frontend::word noun;
    noun.pos = "名詞";
    frontend::word verb;
    verb.pos = "動詞";
    frontend::word w;
    // The word's own accent counts only in the C1 case, where it is added to the 3 morae before
    // it: 3 + 2 = 5.
    w.accent = 2;
    struct {
        const char* rule;
        const frontend::word* before;
        int accent;  // of the phrase so far, 3 morae long
        // The mora after which the joined phrase falls, 0 for no fall. F4@-2 gives 3 - 2 = 1. F2@1
        // gives 3 + 1 = 4 only when the phrase so far is flat, and F3@1 only when it is not;
        // otherwise the accent so far stays. The same holds when no entry fits the word before, as
        // in the last case.
        int joined;
    } cases[] = {
        {"C1", &noun, 1, 5}, {"C2", &noun, 1, 4}, {"C3", &noun, 0, 3}, {"C4", &noun, 2, 0}, {"C5", &noun, 2, 2},
        {"F1", &noun, 2, 2}, {"F2@1", &noun, 0, 4}, {"F2@1", &noun, 2, 2}, {"F3@1", &noun, 0, 0},
        {"F3@1", &noun, 2, 4}, {"F4@-2", &noun, 0, 1}, {"F5", &noun, 2, 0},
        // The entry for the part of speech before, else the plain one.
        {"動詞%F4@1/名詞%F5", &verb, 0, 4}, {"動詞%F4@1/名詞%F5", &noun, 2, 0}, {"動詞%F5/F4@1", &noun, 0, 4},
        {"動詞%F5", &noun, 2, 2},
    };
    for (const auto& c : cases) {
        w.rule = c.rule;
        EXPECT_EQ(c.joined, frontend::joined_accent(c.accent, 3, *c.before, w)) << c.rule << " after " << c.before->pos;
    }
}

// Positions count characters from 1, not bytes: ☃ after あいHi is character 5. Only the encoding
// error counts bytes, since the text could not be split into characters. In the NUL case the
// length 7 is given outright (3 + 1 + 3 bytes), or the string would end at the NUL.
TEST_F(WithoutDictionary, BadInputIsNamed) {
    struct {
        std::string text;
        const char* says;
    } cases[] = {
        {"", "the text is empty"},
        {"、。 ！", "the text has no speech in it"},
        {"ーっ", "the text has no speech in it"},
        {"あいHi☃", "cannot read '☃' (U+2603) at character 5"},
        {"あ☃", "cannot read '☃' (U+2603) at character 2"},
        {"ｶﾞｱﾞ", "cannot read 'ﾞ' (U+FF9E) at character 4"},
        {std::string("あ\0い", 7), "cannot read '?' (U+0000) at character 2"},
        {"あ\xff", "the text is not UTF-8 (byte 4)"},
        {"'あ", "an accent mark must follow the mora it marks"},
        {"東京'へ", "an accent mark (') is for text in kana alone, and this has kanji: '東' (U+6771) at character 1"},
        {"検索", "'検' (U+691C) at character 1 needs the dictionary"},
    };
    for (const auto& c : cases) {
        const std::string error = error_of(c.text);
        // A search within the message, so a case may give just the part that matters.
        EXPECT_NE(std::string::npos, error.find(c.says)) << c.text << ": " << error;
    }
    EXPECT_NE(std::string::npos, error_of("検索").find(murlane::platform::dictionary_install_hint));
    // One rate below the range, one above, and NaN, for which every ordering comparison is false:
    // a check that only asks whether the rate is too low or too high would let it through.
    for (double rate : {0.1, 5.0, std::nan("")}) EXPECT_EQ("the rate must be between 0.25 and 4", error_of("あ", rate));
}

// Long text is read a piece at a time: what it says is what its sentences
// say one by one, and a sentence longer than a piece is read whole.
TEST_F(WithoutDictionary, ALongTextSaysWhatItsSentencesSay) {
    std::string text, expected;
    for (int i = 0; i < 400; ++i) {
        const std::string sentence = i % 2 == 0 ? "あめ'がふる。" : "き'たか？";
        text += sentence;
        // The cut line goes between sentences, not before the first. Whole pho texts are compared,
        // so durations and pitch must match too: nothing of one sentence's pitch may carry over
        // into the next.
        expected += (expected.empty() ? "" : ";kuten\n") + pho_of(sentence);
    }
    EXPECT_EQ(expected, pho_of(text));
    std::string endless;
    // No punctuation at all, so there is no sentence end to cut at. Each なまえ has the vowels a, a
    // and e, and 3000 of them make 9000.
    for (int i = 0; i < 3000; ++i) endless += "なまえ";
    std::size_t vowels = 0;
    for (const phone& p : phones_of(pho_of(endless))) vowels += p.name == "a" || p.name == "e";
    EXPECT_EQ(9000u, vowels) << "every mora said";
}

TEST_F(WithoutDictionary, TheCallersInterruptCheckEndsIt) {
    murlane::platform::set_interrupt_check([](int) { return 1; });
    EXPECT_EQ("interrupted", error_of("あ"));
    // Removed before the last call, which shows that an interrupted reading leaves nothing behind
    // that stops the next one. Left in place, it would interrupt the tests that follow.
    murlane::platform::set_interrupt_check(nullptr);
    pho_of("あ");
}

TEST(PhoneSet, FollowsTheVoiceFileName) {
    EXPECT_EQ(phone_set::jp2, frontend::phone_set_for("/usr/share/mbrola/jp2/jp2"));
    EXPECT_EQ(phone_set::jp2, frontend::phone_set_for("murlane.libs/ja-jp2.voice"));
    // Only the file's own name counts: jp2 as a folder does not choose the set. A name without
    // jp2, or no name at all, falls back to jp1.
    EXPECT_EQ(phone_set::jp1, frontend::phone_set_for("/jp2/jp3"));
    EXPECT_EQ(phone_set::jp1, frontend::phone_set_for("ja.voice"));
    EXPECT_EQ(phone_set::jp1, frontend::phone_set_for(nullptr));
}

// With MeCab and NAIST-JDIC installed.
class WithDictionary : public ::testing::Test {
protected:
    void SetUp() override {
        frontend::close_dictionary();
        // A skip in SetUp keeps the test body from running; TearDown still runs.
        if (!frontend::dictionary_available()) GTEST_SKIP() << "MeCab or NAIST-JDIC is not installed";
    }
    void TearDown() override { frontend::close_dictionary(); }
};

// 八件 and 8件 must agree, whether the number is written in kanji or digits. In 1兆円 the closure
// before tS comes out as a pause, where 1.5万 has the joined Qt.
TEST_F(WithDictionary, KanjiAreReadWithTheirPronunciation) {
    struct {
        const char* text;
        const char* phones;
    } cases[] = {
        {"検索した結果", "k e N s a k u S i t a k e Qk a"},
        {"表示しますか", "h j o o dZ i S i m a s u k a"},
        {"東京は雨", "t o o k j o o w a a m e"},
        {"2026年", "n i s e N n i dZ u u rr o k u n e N"},
        {"八件", "h a tS i k e N"},
        {"8件", "h a tS i k e N"},
        {"3千人", "s a N z e N n i N"},
        {"1兆円", "i _ tS o o e N"},
        {"1.5万", "i Qt e N g o m a N"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.phones, names_of(pho_of(c.text))) << c.text;
}

TEST_F(WithDictionary, TheJoiningRulesShapeThePhrase) {
    // 八 (hachi, accent 2) and 件 (C3) make one phrase falling after chi.
    const std::vector<phone> p = phones_of(pho_of("八件"));
    // The phones are h a tS i k e N, so 1, 3 and 5 are the vowels of は, ち and け. C3 puts the fall
    // at the end of what came before, two morae, hence low, high, low.
    EXPECT_LT(mean(p[1].pitch), mean(p[3].pitch));
    EXPECT_GT(mean(p[3].pitch), mean(p[5].pitch) + 10);
}

TEST_F(WithDictionary, WhatTheDictionaryCannotReadIsNamed) {
    EXPECT_NE(std::string::npos, error_of("東京と☃").find("cannot read '☃' (U+2603) at character 4"));
    // The escape ends at で, which is not a hex digit, so the text holds a single control
    // character.
    EXPECT_NE(std::string::npos, error_of("東京\x01です").find("(U+0001) at character 3"));
}

// What text_to_reading writes, given back as marked kana, speaks as the
// text did.
TEST_F(WithDictionary, TheReadingGivenBackSpeaksTheSame) {
    for (const char* text : {"東京都へ行ってください", "3本の鉛筆を見ています。", "何時に会いましょうか？",
                             "富士山は日本で一番高い山です。", "洪水", "ソフトウェア", "あ、い。う"}) {
        std::string reading, error;
        ASSERT_TRUE(frontend::text_to_reading(text, reading, error)) << text << ": " << error;
        // Whole pho texts again, so a reading that kept the kana but lost an accent mark or a
        // phrase boundary would differ in pitch.
        EXPECT_EQ(pho_of(text), pho_of(reading)) << text << " read as " << reading;
    }
    std::string reading, error;
    // Kana with no mark would go to the dictionary.
    ASSERT_TRUE(frontend::text_to_reading("洪水", reading, error));
    // 洪水 has no fall, so there is no accent mark to write; the closing slash is what marks this as
    // kana to be read as it stands.
    EXPECT_EQ("コーズイ/", reading);
    EXPECT_FALSE(frontend::text_to_reading("あ☃", reading, error));
    EXPECT_EQ("cannot read '☃' (U+2603) at character 2", error);
}

// The folder of links MeCab opens is gone once it has, and when making it
// fails at any step the dictionary is reported missing and nothing is left.
TEST(DictionaryFolder, IsRemovedWhateverHappens) {
    frontend::close_dictionary();
    test::temp_folder temp;
    const test::scoped_env tmpdir(test::temp_dir_variable, temp.path() + "/");
    // This opens the dictionary, and the folder is looked at while it is still open: the links
    // must be gone by then, not merely after closing. The check holds without MeCab too, so it
    // comes before the skip.
    const bool installed = frontend::dictionary_available();
    EXPECT_TRUE(temp.entries().empty());
    frontend::close_dictionary();
    if (!installed) GTEST_SKIP() << "MeCab or NAIST-JDIC is not installed";
    // Each round makes a later call fail: the first, then the second, and so on. When fail_at
    // exceeds the number of calls made, nothing fails, and that round checks plain success and
    // ends the loop.
    for (long fail_at = 1;; ++fail_at) {
        test::call_faults faults;
        faults.fail_at = fail_at;
        test::install_call_faults(faults, "", "");
        const bool opened = frontend::dictionary_available();
        // Closing happens while the faults are still installed, so its calls are counted and made
        // to fail as well. The system calls return before faults goes out of scope at the end of
        // the round.
        frontend::close_dictionary();
        platform::calls = platform::system_calls;
        // Every library opened in the round has been closed again, whichever call failed.
        EXPECT_EQ(0, faults.libraries_open) << "after " << faults.failed;
        if (faults.failed.empty()) {
            EXPECT_TRUE(opened);
            EXPECT_TRUE(temp.entries().empty());
            break;
        }
        // A removal that fails leaves what it could not remove.
        const bool cleanup = faults.failed.rfind("remove", 0) == 0 || faults.failed == "library_close";
        if (cleanup) {
            // Emptied by hand, or the leftovers would fail the empty-folder checks of later
            // rounds.
            for (const std::string& entry : temp.entries()) std::filesystem::remove_all(temp.path(entry));
        } else {
            EXPECT_FALSE(opened) << "with " << faults.failed << " failing";
            EXPECT_TRUE(temp.entries().empty()) << "after " << faults.failed;
        }
    }
}

}  // namespace
