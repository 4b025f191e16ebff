// Prosody's stages alone: timing, pitch, and what jp1 can speak.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/intonation.h"
#include "frontend/jp1_diphones.h"
#include "frontend/text_to_pho.h"
#include "frontend/timing.h"

namespace {

namespace frontend = murlane::frontend;
using frontend::phone;
using frontend::phone_set;

// Kana with accent marks, which are read without the dictionary.
frontend::sentence sentence_of(const std::string& marked_kana) {
    const std::vector<frontend::sentence> s = frontend::read_text(marked_kana);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so can't
    // be used in a function that returns one. The run goes on after a failure, and the next line
    // keeps an empty result from being indexed.
    EXPECT_EQ(1u, s.size()) << marked_kana;
    return s.empty() ? frontend::sentence() : s[0];
}

// Stops after timing and does not itself call make_jp1_speakable, so the cases below can ask for
// "Q" as a phone of its own.
std::vector<phone> timed(const std::string& marked_kana, phone_set set = phone_set::jp1, double rate = 1) {
    return frontend::time_sentence(frontend::place_morae(sentence_of(marked_kana)), set, rate);
}

// The duration of the `n`th phone named `name` (0-based).
double ms_of(const std::vector<phone>& phones, const std::string& name, int n = 0) {
    // `n` counts down only on phones whose name matches, since && skips the decrement otherwise.
    // With "t a t a" and n = 1, the first "t" takes n to 0 and the second is returned.
    for (const phone& p : phones)
        if (p.name == name && n-- == 0) return p.ms;
    // The recorded failure matters more than the 0 returned: as the shorter side of a comparison,
    // 0 would let that comparison pass.
    ADD_FAILURE() << "no " << name;
    return 0;
}

TEST(Timing, FollowsTheMoraAndItsPlace) {
    // Each row names two phones, from two texts or from two places in one. The numbers count
    // phones of the same name, not morae: in た'ちた, "i" 0 lies in the second mora, the same place
    // as "a" 1 in た'たた.
    struct {
        const char* what;
        const char* longer_text;
        const char* longer_phone;
        int longer_n;
        const char* shorter_text;
        const char* shorter_phone;
        int shorter_n;
    } cases[] = {
        {"a vowel gives back part of a long consonant", "だ'だ", "a", 0, "さ'だ", "a", 0},
        {"a is longer than i", "た'たた", "a", 1, "た'ちた", "i", 0},
        {"the last mora of a phrase is longer", "た'たた/た", "a", 2, "た'たた/た", "a", 1},
        {"a sentence's end more than a comma's", "た'た。", "a", 1, "た'た、た", "a", 1},
        {"a comma's end more than a phrase's", "た'た、た", "a", 1, "た'た/た", "a", 1},
        {"a phrase's first consonant is longer", "た'たた", "t", 0, "た'たた", "t", 1},
        {"a stop's closure is longer than a fricative's", "あ'った", "Q", 0, "あ'っさ", "Q", 0},
        {"a long vowel's second half beats a short vowel", "お'ーたた", "o", 1, "お'ーたた", "a", 0},
        {"a vowel before a geminate is longer", "か'った", "a", 0, "か'た", "a", 0},
        {"ん before a vowel is longer than before a stop", "か'んあ", "N", 0, "か'んた", "N", 0},
    };
    for (const auto& c : cases) {
        // The margin asks for a difference of more than 2 ms, so 80 against 78 would fail.
        EXPECT_GT(ms_of(timed(c.longer_text), c.longer_phone, c.longer_n),
                  ms_of(timed(c.shorter_text), c.shorter_phone, c.shorter_n) + 2)
            << c.what;
    }
}

TEST(Timing, DevoicingKeepsTheMoraInJp1AndShortensJp2sVowel) {
    // One set of placed morae serves all the runs, with the flag of し set by hand, so devoicing is
    // the only thing that differs within a phone set.
    std::vector<frontend::placed_mora> morae = frontend::place_morae(sentence_of("した'た"));
    morae[0].m.devoiced = false;
    const std::vector<phone> voiced = frontend::time_sentence(morae, phone_set::jp1, 1);
    // Taken while the flag is still false, as the voiced measure for the jp2 check at the end.
    const std::vector<phone> voiced_jp2 = frontend::time_sentence(morae, phone_set::jp2, 1);
    morae[0].m.devoiced = true;
    const std::vector<phone> jp1 = frontend::time_sentence(morae, phone_set::jp1, 1);
    EXPECT_GT(ms_of(jp1, "S"), ms_of(voiced, "S"));
    // In jp1 the consonant takes up what the vowel gives away: the two together stay within 10 ms
    // of the voiced pair.
    EXPECT_NEAR(ms_of(jp1, "S") + ms_of(jp1, "i"), ms_of(voiced, "S") + ms_of(voiced, "i"), 10);
    // jp2 has a devoiced vowel under its own name, "i_0", hence the different name on each side.
    // It must last less than 60% of the voiced "i".
    EXPECT_LT(ms_of(frontend::time_sentence(morae, phone_set::jp2, 1), "i_0"), ms_of(voiced_jp2, "i") * 0.6);
}

TEST(Timing, PausesGrowWithWhatTheyEndAndTheRateDividesAll) {
    EXPECT_EQ(0, frontend::pause_ms(frontend::boundary::none, 10));
    EXPECT_LT(frontend::pause_ms(frontend::boundary::comma, 2), frontend::pause_ms(frontend::boundary::comma, 20));
    // The pause at a comma stops growing at some value no higher than 200, and the next check
    // holds that ceiling below a sentence's pause even at 0.
    EXPECT_EQ(frontend::pause_ms(frontend::boundary::comma, 200), frontend::pause_ms(frontend::boundary::comma, 400));
    EXPECT_LT(frontend::pause_ms(frontend::boundary::comma, 400), frontend::pause_ms(frontend::boundary::sentence, 0));
    EXPECT_EQ(700, frontend::pause_ms(frontend::boundary::sentence, 3));
    EXPECT_LT(700, frontend::pause_ms(frontend::boundary::paragraph, 3));
    // A blank line ends a paragraph; a line end alone, or after 。, a sentence.
    struct {
        const char* text;
        frontend::boundary after;
    } ends[] = {{"あめ。\nはれ", frontend::boundary::sentence},
                {"あめ\nはれ", frontend::boundary::sentence},
                {"あめ。\n\nはれ", frontend::boundary::paragraph},
                {"あめ\r\n\r\nはれ", frontend::boundary::paragraph},
                {"あめ\n\n\nはれ", frontend::boundary::paragraph}};
    for (const auto& e : ends) {
        const std::vector<frontend::sentence> s = frontend::read_text(e.text);
        // ASSERT, since the next line indexes the first sentence. The boundary looked at is the
        // one after that sentence's last phrase, where the line end falls.
        ASSERT_EQ(2u, s.size()) << e.text;
        EXPECT_EQ(e.after, s[0].phrases.back().after) << e.text;
    }
    // The sizes must agree before phones are compared by index. At rate 2.5 a phone of 100 ms
    // becomes 40 ms.
    const std::vector<phone> slow = timed("きょ'うは、はれ"), fast = timed("きょ'うは、はれ", phone_set::jp1, 2.5);
    ASSERT_EQ(slow.size(), fast.size());
    for (std::size_t i = 0; i < slow.size(); ++i) EXPECT_NEAR(slow[i].ms / 2.5, fast[i].ms, 1e-9) << i;
}

// The pitch of each mora: its knot's, in order.
std::vector<double> mora_pitch(const std::string& marked_kana, const frontend::voice_register& voice = {}) {
    const frontend::sentence s = sentence_of(marked_kana);
    // The same placed morae go to timing and then to intonation, which needs both them and the
    // timed phones.
    const std::vector<frontend::placed_mora> morae = frontend::place_morae(s);
    const std::vector<phone> phones = frontend::time_sentence(morae, phone_set::jp1, 1);
    std::vector<double> out;
    for (const frontend::pitch_knot& k : frontend::intonation(morae, phones, s.question, voice)) out.push_back(k.hz);
    if (!out.empty()) out.pop_back();  // the end's
    return out;
}

// Reads the very knot that mora_pitch drops, so a test can set the sentence's end against its last
// mora.
double end_pitch(const std::string& marked_kana) {
    const frontend::sentence s = sentence_of(marked_kana);
    const std::vector<frontend::placed_mora> morae = frontend::place_morae(s);
    return frontend::intonation(morae, frontend::time_sentence(morae, phone_set::jp1, 1), s.question, {}).back().hz;
}

TEST(Pitch, PhrasesRiseFallStepDownAndReset) {
    // Morae:                          0 1 2   3 4 5
    const std::vector<double> flat = mora_pitch("なまえ/なまえ/なまえ");
    // The mark after the first な puts the nucleus on mora 0. The three texts have the same morae,
    // so one index means the same place in each; 4 and 7 are the middle morae of the second and
    // third phrases.
    const std::vector<double> accented = mora_pitch("な'まえ/なまえ/なまえ");
    const std::vector<double> reset = mora_pitch("な'まえ、なまえ/なまえ");
    ASSERT_EQ(9u, flat.size());
    EXPECT_LT(flat[0], flat[1]) << "an unaccented phrase rises from its low start";
    EXPECT_GT(accented[0], accented[1] + 20) << "and an accented one falls after its nucleus";
    EXPECT_LT(accented[4], flat[4] - 10) << "downstep after an accented phrase";
    EXPECT_GT(reset[4], accented[4] + 10) << "a pause resets the high";
    EXPECT_LT(reset[4], accented[0]) << "though not to where the sentence began";
    EXPECT_LT(flat[7], flat[4]) << "declination over the sentence";
}

TEST(Pitch, AStatementEndsLowAndAQuestionRises) {
    EXPECT_LT(end_pitch("いきま'す。"), mora_pitch("いきま'す。").back());
    EXPECT_GT(end_pitch("いきま'す？"), mora_pitch("いきま'す？").back() + 20);
    // The last phrase of a statement sinks towards its end.
    EXPECT_LT(mora_pitch("なまえ/なまえ")[5], mora_pitch("なまえ/なまえ？")[5] - 5);
    // The question mark changes only the end: a mora in the first phrase keeps its pitch.
    EXPECT_NEAR(mora_pitch("なまえ/なまえ")[1], mora_pitch("なまえ/なまえ？")[1], 1e-9);
}

TEST(Pitch, TheRegisterAndTheRangeMoveEveryMora) {
    // Fields not set here keep their defaults, and the ratios below hold `pitch` and `range` in
    // `low` to acting as 1.
    frontend::voice_register low, raised, narrow, flat;
    low.base_hz = 100;
    raised.base_hz = 100;
    raised.pitch = 1.5;
    narrow.base_hz = 100;
    narrow.range = 0.5;
    flat.base_hz = 100;
    flat.range = 0;
    const std::string text = "な'まえ/なまえ";
    const std::vector<double> base = mora_pitch(text, low);
    const std::vector<double> up = mora_pitch(text, raised);
    const std::vector<double> half = mora_pitch(text, narrow);
    const std::vector<double> none = mora_pitch(text, flat);
    // With a range of 0 every mora falls to one pitch, which serves as the zero point for
    // measuring range.
    const double floor = none[0];
    for (std::size_t i = 0; i < base.size(); ++i) {
        EXPECT_NEAR(base[i] * 1.5, up[i], 1e-6) << i;
        // Range scales the distance from the floor in logarithms, not in Hz. Half the range turns
        // a mora at 1.44 times the floor into one at 1.2 times.
        EXPECT_NEAR(std::log(half[i] / floor), std::log(base[i] / floor) / 2, 1e-9) << i;
        EXPECT_EQ(floor, none[i]) << i;
    }
    EXPECT_GT(mora_pitch(text, {200, 1, 1})[0], base[0] * 1.9) << "a voice's own default pitch sets the register";
}

TEST(Pitch, IsLookedUpInOnePassAndStaysBetweenItsKnots) {
    const std::vector<frontend::pitch_knot> knots = {{10, 100}, {20, 200}, {40, 100}};
    // One `from` is handed to every lookup. The times mostly rise, but the last two go back, to 25
    // and then 5, and must still come out right.
    std::size_t from = 0;
    struct {
        double ms, hz;
    } cases[] = {{0, 100}, {10, 100}, {15, 150}, {20, 200}, {30, 150}, {50, 100}, {25, 175}, {5, 100}};
    // Between knots the pitch runs straight: 25 ms is a quarter of the way from 200 down to 100,
    // so 175. Before the first knot and after the last, the end value holds.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.hz, frontend::pitch_at(knots, c.ms, from)) << c.ms;
}

// Phones from names, each 100 ms and a mora of its own.
std::vector<phone> phones_named(const std::string& names) {
    std::vector<phone> out;
    std::istringstream in(names);
    // The size is read before the phone is added, so morae are numbered from 0.
    for (std::string name; in >> name;) out.push_back({name, 100, static_cast<int>(out.size())});
    return out;
}

std::string names_of(const std::vector<phone>& phones) {
    std::string out;
    for (const phone& p : phones) {
        if (!out.empty()) out += ' ';
        out += p.name.view();
    }
    return out;
}

TEST(Jp1Diphones, WhatJp1LacksBecomesWhatItHas) {
    struct {
        const char* what;
        const char* given;
        const char* spoken;
    } cases[] = {
        {"ふ after u (工夫)", "k u f u u", "k u h u u"},
        {"ふ after ん", "N f a", "u N h a"},
        {"ウェ", "u w e", "u u e"},
        {"ウォ", "w o", "u o"},
        {"ゎ after a consonant", "k w a", "k u a"},
        {"ツァ", "ts a", "ts u a"},
        {"テュ", "t j u", "tS u"},
        {"ヴ after o", "o v a", "o b a"},
        {"a geminate jp1 has", "a Q k a", "a Qk a"},
        {"a geminate before j (特許)", "t o Q k j o", "t o _ k j o"},
        {"っち, which jp1 has only after silence", "a Q tS i", "a _ tS i"},
        {"っす", "a Q s u", "a _ s u"},
        {"a leading っ", "Q k a", "_ k a"},
        {"っ at the end", "a Q", "a _"},
        {"a leading ん", "N a", "u N a"},
        {"ん after a pause", "a _ N", "a _ u N"},
        {"んん and ンー", "a N N N", "a N"},
    };
    for (const auto& c : cases) {
        std::vector<phone> phones = phones_named(c.given);
        // Rewrites the list in place, and the number of phones may change: "ts a" becomes three,
        // "a N N N" two. The total is therefore checked against the given names, 200 ms and 400 ms
        // here.
        frontend::make_jp1_speakable(phones);
        EXPECT_EQ(c.spoken, names_of(phones)) << c.what;
        double total = 0;
        for (const phone& p : phones) total += p.ms;
        EXPECT_NEAR(100.0 * phones_named(c.given).size(), total, 1e-9) << c.what << ": the time is kept";
        // Silence stands on both sides of the list, so the edges are checked as well. "u N a"
        // needs _-u, u-N, N-a and a-_.
        frontend::phone_name before = "_";
        for (const phone& p : phones) {
            EXPECT_TRUE(frontend::jp1_has_diphone(before, p.name))
                << c.what << ": " << before.view() << "-" << p.name.view();
            before = p.name;
        }
        EXPECT_TRUE(frontend::jp1_has_diphone(before, "_")) << c.what << ": " << before.view() << "-_";
    }
}

// These entries explain rewrites in the table above: without a-QtS, っち after a vowel needs a
// pause, and without u-f, ふ after u becomes "h". A bare "Q" has no diphone after "a", though "Qk"
// has, and an empty name matches nothing.
TEST(Jp1Diphones, AreJp1sIndex) {
    EXPECT_TRUE(frontend::jp1_has_diphone("_", "_"));
    EXPECT_TRUE(frontend::jp1_has_diphone("a", "Qk"));
    EXPECT_TRUE(frontend::jp1_has_diphone("QtS", "k"));
    EXPECT_FALSE(frontend::jp1_has_diphone("a", "QtS"));
    EXPECT_FALSE(frontend::jp1_has_diphone("u", "f"));
    EXPECT_FALSE(frontend::jp1_has_diphone("", "a"));
    EXPECT_FALSE(frontend::jp1_has_diphone("a", ""));
    EXPECT_FALSE(frontend::jp1_has_diphone("a", "Q"));
}

}  // namespace
