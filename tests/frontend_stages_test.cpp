// The front-end's stages, each alone on a small word list; the analyser is
// a stand-in that gives MeCab's lines as NAIST-JDIC writes them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "frontend/accent.h"
#include "frontend/analyse.h"
#include "frontend/devoicing.h"
#include "frontend/kana.h"
#include "frontend/marked_kana.h"
#include "frontend/normalise.h"
#include "frontend/phrases.h"
#include "frontend/readings.h"
#include "frontend/text_to_pho.h"
#include "frontend/utf8.h"

namespace {

namespace frontend = murlane::frontend;
using frontend::boundary;
using frontend::char_class;
using frontend::word;
using frontend::word_list;

// MeCab's lines for each run of text it is given; a run it was not given
// lines for fails.
class canned_analyser final : public frontend::analyser {
public:
    std::map<std::string, std::string> lines;

    bool parse(const std::string& text, std::string& out, std::string& why) override {
        const auto found = lines.find(text);
        if (found == lines.end()) {
            why = "no lines for " + text;
            return false;
        }
        out = found->second + "\nEOS\n";
        return true;
    }
};

// Morae in romaji, as jp1 spells the consonants: "k a", ":" for ー, "N",
// "Q"; a devoiced vowel is followed by "*".
std::string romaji(const std::vector<frontend::mora>& morae) {
    std::string out;
    for (const frontend::mora& m : morae) {
        if (!out.empty()) out += ' ';
        switch (m.kind) {
        case frontend::mora::nasal: out += 'N'; break;
        case frontend::mora::geminate: out += 'Q'; break;
        case frontend::mora::long_vowel: out += ':'; break;
        case frontend::mora::syllable:
            out += m.consonant.view();
            out += m.glide.view();
            out += m.vowel;
            if (m.devoiced) out += '*';
            break;
        }
    }
    return out;
}

std::vector<frontend::mora> morae_of(const char* kana) {
    std::vector<frontend::mora> morae;
    frontend::add_reading(morae, kana);
    return morae;
}

// The words of `text` after analysis and readings, cut by `lines`.
word_list read(const std::string& text, canned_analyser* analyser) {
    const std::vector<frontend::character> chars = frontend::normalise(text);
    word_list words = frontend::analyse(text, chars, analyser);
    frontend::read_words(text, chars, words, analyser);
    return words;
}

std::string error_of(void (*stage)(const std::string&), const std::string& text) {
    try {
        stage(text);
    } catch (const frontend::reading_error& e) {
        return e.message;
    }
    return "no error";
}

TEST(Normalise, FoldsHalfWidthKanaAndKeepsWhereEachCharacterWasWritten) {
    const std::string text = "ｶﾞｯ3.5。a.";
    const std::vector<frontend::character> chars = frontend::normalise(text);
    struct {
        long c;
        std::size_t place;
        char_class what;
    } expected[] = {
        {0x30AC, 1, char_class::kana},  {0x30C3, 3, char_class::kana},      {'3', 4, char_class::digit},
        {'.', 5, char_class::digit},    {'5', 6, char_class::digit},        {0x3002, 7, char_class::full_stop},
        {0xFF41, 8, char_class::other}, {'.', 9, char_class::full_stop},
    };
    ASSERT_EQ(sizeof expected / sizeof expected[0], chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        EXPECT_EQ(expected[i].c, chars[i].c) << i;
        EXPECT_EQ(expected[i].place, chars[i].place) << i;
        EXPECT_EQ(expected[i].what, chars[i].what) << i;
    }
    // Named as written, with the code point it is read as.
    EXPECT_EQ("'ｶﾞ' (U+30AC) at character 1", frontend::describe(text, chars[0]));
    EXPECT_EQ("the text is not UTF-8 (byte 4)",
              error_of([](const std::string& t) { frontend::normalise(t); }, "あ\xe3\x81"));
}

TEST(WordOfLine, NamesNaistJdicColumns) {
    word w;
    const std::string known = "行っ\t動詞,自立,*,*,五段・カ行促音便,連用タ接続,行く,イッ,イッ,0/2,*";
    ASSERT_TRUE(frontend::word_of_line(known.data(), known.size(), w));
    EXPECT_EQ("行っ", w.surface);
    EXPECT_EQ("動詞", w.pos);
    EXPECT_EQ("自立", w.pos1);
    EXPECT_EQ("五段・カ行促音便", w.conjugation_type);
    EXPECT_EQ("連用タ接続", w.conjugation_form);
    EXPECT_EQ("行く", w.base);
    EXPECT_EQ("イッ", w.pronunciation);
    EXPECT_EQ("*", w.rule);

    const std::string rule = "です\t助動詞,*,*,*,特殊・デス,基本形,です,デス,デス’,1/2,名詞%F2@1/動詞%F1";
    ASSERT_TRUE(frontend::word_of_line(rule.data(), rule.size(), w));
    EXPECT_EQ(1, w.accent);
    EXPECT_EQ("名詞%F2@1/動詞%F1", w.rule);

    // Columns past the rule are not part of it; an empty column is empty.
    const std::string longer = "東京\t名詞,固有名詞,地域,,*,*,東京,トウキョウ,トーキョー,0/4,C1,-1,x";
    ASSERT_TRUE(frontend::word_of_line(longer.data(), longer.size(), w));
    EXPECT_EQ("", w.pos3);
    EXPECT_EQ("0/4", w.accents);
    EXPECT_EQ("C1", w.rule);

    // A word the dictionary does not know has seven columns.
    const std::string unknown = "Paris\t名詞,固有名詞,組織,*,*,*,*";
    ASSERT_TRUE(frontend::word_of_line(unknown.data(), unknown.size(), w));
    EXPECT_EQ("固有名詞", w.pos1);
    EXPECT_EQ("", w.pronunciation);
    EXPECT_EQ(0, w.accent);
    EXPECT_FALSE(frontend::word_of_line("EOS", 3, w));
}

TEST(Analyse, CutsEachRunByTheAnalyserAndMarksWhatIsBetween) {
    canned_analyser mecab;
    mecab.lines["雨です"] = "雨\t名詞,一般,*,*,*,*,雨,アメ,アメ,1/2,C3\n"
                            "です\t助動詞,*,*,*,特殊・デス,基本形,です,デス,デス’,1/2,名詞%F2@1";
    mecab.lines["はい"] = "はい\t感動詞,*,*,*,*,*,はい,ハイ,ハイ,1/2,*";
    const std::string text = "はい、雨です？\n";
    const word_list words = frontend::analyse(text, frontend::normalise(text), &mecab);
    struct {
        const char* surface;
        word::kind_t kind;
        std::size_t first, last;
    } expected[] = {
        {"はい", word::spoken, 0, 2}, {"、", word::pause, 2, 3},        {"雨", word::spoken, 3, 4},
        {"です", word::spoken, 4, 6}, {"？", word::question, 6, 7}, {"\n", word::sentence_end, 7, 8},
    };
    ASSERT_EQ(sizeof expected / sizeof expected[0], words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(expected[i].surface, words[i].surface) << i;
        EXPECT_EQ(expected[i].kind, words[i].kind) << i;
        EXPECT_EQ(expected[i].first, words[i].first) << i;
        EXPECT_EQ(expected[i].last, words[i].last) << i;
    }
    EXPECT_EQ("名詞", words[2].pos);

    // The columns view the analyser's lines, which the list keeps: a stage
    // that rebuilds the list into a new one and assigns it back keeps them
    // (the sanitizer build sees a view into freed lines).
    word_list rebuilt = frontend::analyse(text, frontend::normalise(text), &mecab);
    mecab.lines.clear();
    word_list moved;
    for (word& w : rebuilt) moved.push_back(std::move(w));
    rebuilt = std::move(moved);
    EXPECT_EQ("助動詞", rebuilt[3].pos);
    EXPECT_EQ("名詞%F2@1", rebuilt[3].rule);

    // Without the analyser, a run is cut only at the phrase mark.
    const std::string kana = "は'し/をみる";
    const word_list marked = frontend::analyse(kana, frontend::normalise(kana), nullptr);
    ASSERT_EQ(3u, marked.size());
    EXPECT_EQ("は'し", marked[0].surface);
    EXPECT_EQ(word::gap, marked[1].kind);
    EXPECT_EQ("をみる", marked[2].surface);
    EXPECT_EQ(4u, marked[2].first);
}

TEST(Analyse, ACharacterNoWordCoversIsNamed) {
    struct {
        const char* text;
        const char* lines;
        const char* error;
    } cases[] = {
        // Words that skip a character, or stop short.
        {"雨だ", "だ\t助動詞,*,*,*,*,*,だ,ダ,ダ,1/1,*", "cannot read '雨' (U+96E8) at character 1"},
        {"雨だ", "雨\t名詞,一般,*,*,*,*,雨,アメ,アメ,1/2,C3", "cannot read 'だ' (U+3060) at character 2"},
    };
    for (const auto& c : cases) {
        canned_analyser mecab;
        mecab.lines[c.text] = c.lines;
        try {
            frontend::analyse(c.text, frontend::normalise(c.text), &mecab);
            ADD_FAILURE() << c.text << " gave no error";
        } catch (const frontend::reading_error& e) {
            EXPECT_EQ(c.error, e.message) << c.text;
        }
    }
    // The analyser's own failure is passed on.
    canned_analyser none;
    try {
        frontend::analyse("雨", frontend::normalise("雨"), &none);
        ADD_FAILURE() << "no error";
    } catch (const frontend::reading_error& e) {
        EXPECT_EQ("no lines for 雨", e.message);
    }
}

TEST(Readings, GiveEachWordItsMorae) {
    canned_analyser mecab;
    mecab.lines["3.5万"] = "3\t名詞,数,*,*,*,*,*\n.\t名詞,サ変接続,*,*,*,*,*\n5\t名詞,数,*,*,*,*,*\n"
                           "万\t名詞,数,*,*,*,*,万,マン,マン,1/2,C3";
    mecab.lines["3千"] = "3\t名詞,数,*,*,*,*,*\n千\t名詞,数,*,*,*,*,千,セン,セン,1/2,C3";
    mecab.lines["8件"] = "8\t名詞,数,*,*,*,*,*\n件\t名詞,接尾,助数詞,*,*,*,件,ケン,ケン,1/2,C3";
    mecab.lines["雨です"] = "雨\t名詞,一般,*,*,*,*,雨,アメ,アメ,1/2,C3\n"
                            "です\t助動詞,*,*,*,特殊・デス,基本形,です,デス,デス’,1/2,名詞%F2@1";
    mecab.lines["ぷぷう"] = "ぷぷう\t名詞,一般,*,*,*,*,*";
    mecab.lines["今日は七夕"] = "今日\t名詞,副詞可能,*,*,*,*,今日,キョウ,キョー,1/2,C3\n"
                               "は\t助詞,係助詞,*,*,*,*,は,ハ,ワ,0/1,名詞%F1\n"
                               "七\t名詞,数,*,*,*,*,七,ナナ,ナナ,1/2,C3\n"
                               "夕\t名詞,副詞可能,*,*,*,*,夕,ユウ,ユー,0/2,C3";
    mecab.lines["七夕"] = "七夕\t名詞,一般,*,*,*,*,七夕,タナバタ,タナバタ,0/4,C2";
    mecab.lines["毎日雨"] = "毎日\t名詞,固有名詞,組織,*,*,*,毎日,マイニチ,マイニチ,0/4,C2\n"
                            "雨\t名詞,接尾,一般,*,*,*,雨,ウ,ウ,1/1,C3";
    mecab.lines["雨が降ります"] = "雨\t名詞,一般,*,*,*,*,雨,アメ,アメ,1/2,C3\n"
                                  "が\t助詞,格助詞,一般,*,*,*,が,ガ,ガ,0/1,名詞%F1\n"
                                  "降り\t動詞,自立,*,*,一段,連用形,降りる,オリ,オリ,2/2,*\n"
                                  "ます\t助動詞,*,*,*,特殊・マス,基本形,ます,マス,マス’,1/2,動詞%F4@1";
    mecab.lines["窓が開い"] = "窓\t名詞,一般,*,*,*,*,窓,マド,マド,1/2,C3\n"
                              "が\t助詞,格助詞,一般,*,*,*,が,ガ,ガ,0/1,名詞%F1\n"
                              "開い\t動詞,自立,*,*,五段・カ行イ音便,連用タ接続,開く,ヒライ,ヒライ,2/3,*";
    mecab.lines["年に1回"] = "年\t名詞,一般,*,*,*,*,年,トシ,トシ,2/2,C4\n"
                             "に\t助詞,格助詞,一般,*,*,*,に,ニ,ニ,0/1,名詞%F1\n1\t名詞,数,*,*,*,*,*\n"
                             "回\t名詞,接尾,助数詞,*,*,*,回,カイ,カイ,1/2,C3";
    mecab.lines["すごいー"] = "すごい\t形容詞,自立,*,*,形容詞・アウオ段,基本形,すごい,スゴイ,スゴイ,2/3,*\n"
                              "ー\t名詞,一般,*,*,*,*,*";
    mecab.lines["昔々"] = "昔々\t名詞,副詞可能,*,*,*,*,昔:々,ムカシ:ムカシ,ムカシ:ムカシ,0/3:0/3,C2";
    mecab.lines["Ａ4"] = "Ａ\t記号,アルファベット,*,*,*,*,Ａ,エイ,エイ,1/2,*\n4\t名詞,数,*,*,*,*,*";
    mecab.lines["ＮＨＫ"] = "ＮＨＫ\t名詞,固有名詞,組織,*,*,*,ＮＨＫ,エヌエイチケイ,エヌエイチケイ,5/7,C1";
    mecab.lines["ＪＡＬ"] = "ＪＡＬ\t名詞,固有名詞,組織,*,*,*,ＪＡＬ,ジャル,ジャル,1/2,C3";
    mecab.lines["Ｊリーグ"] = "Ｊリーグ\t名詞,固有名詞,組織,*,*,*,Ｊリーグ,ジェイリーグ,ジェイリーグ,3/5,C1";
    mecab.lines["5Ｇ"] = "5\t名詞,数,*,*,*,*,*\nＧ\t記号,アルファベット,*,*,*,*,Ｇ,ジー,ジー,1/2,*";
    mecab.lines["ありがとうございました"] =
        "ありがとうございました\t感動詞,*,*,*,*,*,ありがとう:ございました,アリガトウ:ゴザイマシタ,"
        "アリガトー:ゴザイマシ’タ,2/5:4/6,-1";
    struct {
        const char* text;
        bool dictionary;
        const char* morae;  // of each word, "|" between words
        int accent;         // of the first
    } cases[] = {
        // Digits the dictionary cut apart are one number; a unit joins a
        // whole number.
        // A number falls where its last part does (ma'N).
        {"3.5万", true, "sa N te N go ma N", 6},
        {"3千", true, "sa N ze N", 0},
        // A counter of 件's row puts the nucleus on the number's last mora.
        {"8件", true, "ha tSi | ke N", 2},
        // The pronunciation, without the mark of a devoiced mora.
        {"雨です", true, "a me | de su", 1},
        // A word without a pronunciation is read by its kana, and keeps no
        // accent.
        {"ぷぷう", true, "pu pu u", 0},
        // A word the dictionary keeps as parts is read as its parts.
        {"ありがとうございました", true, "a rri ga to : | go za i ma Si ta", 2},
        // What the dictionary cut or read otherwise than a reader does: a
        // numeral cut from its word, the newspaper 毎日 before a suffix 雨,
        // 降りる for 降る after 雨, ひらく for あく after が, とし for ねん
        // before に and a number; a word and its repeat mark are one word.
        {"今日は七夕", true, "kjo : | wa | ta na ba ta", 1},
        {"毎日雨", true, "ma i ni tSi | a me", 1},
        {"雨が降ります", true, "a me | ga | fu rri | ma su", 1},
        {"窓が開い", true, "ma do | ga | a i", 1},
        {"年に1回", true, "ne N | ni | i Q | ka i", 1},
        {"昔々", true, "mu ka Si mu ka Si", 0},
        // A long mark the dictionary cut off draws out the word before.
        {"すごいー", true, "su go i :", 2},
        // Letters and digits written together are one word, its nucleus the
        // last part's.
        {"A4", true, "e : jo N", 3},
        {"5G", true, "go dZi :", 2},
        // An acronym the dictionary spells takes an acronym's nucleus, on
        // its last letter; one it says as a word keeps the dictionary's.
        {"NHK", true, "e nu e i tSi ke :", 6},
        {"JAL", true, "dZa rru", 1},
        // ...and a word that begins with letters says them so.
        {"Jリーグ", true, "dZe : rri : gu", 3},
        // Without the dictionary: kana, digits and the accent mark.
        {"ちょうど8'", false, "tSo : do ha tSi", 5},
        // う before a small kana is a mora of its own.
        {"ソフトウェア", false, "so fu to we a", 0},
    };
    for (const auto& c : cases) {
        const word_list words = read(c.text, c.dictionary ? &mecab : nullptr);
        std::string got;
        for (const word& w : words) got += (got.empty() ? "" : " | ") + romaji(w.morae);
        EXPECT_EQ(c.morae, got) << c.text;
        EXPECT_EQ(c.accent, words.front().accent) << c.text;
    }
}

TEST(Readings, AWordTheyCannotReadIsNamed) {
    canned_analyser mecab;
    mecab.lines["東京と☃"] = "東京\t名詞,固有名詞,地域,一般,*,*,東京,トウキョウ,トーキョー,0/4,C2\n"
                             "と\t助詞,並立助詞,*,*,*,*,と,ト,ト,0/1,形容詞%F1/動詞%F1\n"
                             "☃\t記号,一般,*,*,*,*,*";
    // A kanji no word of the dictionary has.
    mecab.lines["偵\xF0\xA0\x80\x8B"] = "偵\xF0\xA0\x80\x8B\t名詞,一般,*,*,*,*,*";
    struct {
        const char* text;
        bool dictionary;
        const char* error;
    } cases[] = {
        {"東京と☃", true, "cannot read '☃' (U+2603) at character 4"},
        {"偵\xF0\xA0\x80\x8B", true, "cannot read '\xF0\xA0\x80\x8B' (U+2000B) at character 2"},
        {"あ☃", false, "cannot read '☃' (U+2603) at character 2"},
        {"'あ", false, "an accent mark must follow the mora it marks: ''' (U+0027) at character 1"},
    };
    for (const auto& c : cases) {
        try {
            read(c.text, c.dictionary ? &mecab : nullptr);
            ADD_FAILURE() << c.text << " gave no error";
        } catch (const frontend::reading_error& e) {
            EXPECT_EQ(c.error, e.message) << c.text;
        }
    }
}

// A word of one mora with the dictionary's parts of speech.
word spoken(const char* pos, const char* pos1 = "*", const char* base = "*") {
    word w;
    w.pos = pos;
    w.pos1 = pos1;
    w.base = base;
    w.morae = morae_of("な");
    return w;
}

word mark(word::kind_t kind) {
    word w;
    w.kind = kind;
    return w;
}

word kana_word(const char* kana) {
    word w;
    w.morae = morae_of(kana);
    return w;
}

// Each spoken word as "+" when it joins the phrase before, "/" when it
// starts one; then what follows it: "," a pause, "." a sentence's end,
// "?" a question's.
std::string phrasing(const word_list& words) {
    std::string out;
    for (const word& w : words) {
        if (w.kind != word::spoken || w.morae.empty()) continue;
        out += w.joins ? "+" : "/";
        if (w.after == boundary::comma) out += ",";
        if (w.ends_sentence) out += w.question_end ? "?" : ".";
    }
    return out;
}

TEST(AccentPhrases, DependentWordsJoinTheWordBeforeAndMarksEndPhrases) {
    const word noun = spoken("名詞", "一般");
    const word particle = spoken("助詞", "格助詞");
    word ka = spoken("助詞", "副助詞／並立助詞／終助詞");
    ka.morae = morae_of("か");
    word silent = spoken("記号");
    silent.morae.clear();
    struct {
        const char* what;
        word_list words;
        const char* phrasing;
    } cases[] = {
        {"a particle and an auxiliary join", {noun, particle, spoken("動詞", "自立"), spoken("助動詞")}, "/+/+."},
        {"a suffix joins; a noun after a particle does not",
         {noun, spoken("名詞", "接尾"), particle, noun}, "/++/."},
        {"する after a verbal noun", {spoken("名詞", "サ変接続"), spoken("動詞", "自立", "する")}, "/+."},
        {"nouns make a compound", {noun, noun}, "/+."},
        {"the word after a prefix", {spoken("接頭詞", "名詞接続"), spoken("動詞", "自立")}, "/+."},
        {"a verb and the noun after it stand apart", {spoken("動詞", "自立"), noun}, "//."},
        {"so do adverbs and nouns used as adverbs", {spoken("副詞", "一般"), spoken("名詞", "副詞可能"), noun}, "///."},
        {"a gap parts even a particle", {noun, mark(word::gap), particle}, "//."},
        {"a word without morae is passed over", {noun, silent, particle}, "/+."},
        {"a pause and sentence ends",
         {noun, mark(word::pause), noun, mark(word::sentence_end), noun, mark(word::question)}, "/,/./?"},
        {"a comma just before the end is the end's", {noun, mark(word::pause), mark(word::sentence_end)}, "/."},
        {"the particle か asks", {noun, ka}, "/+?"},
        {"kana ending in か ask too", {kana_word("いくか")}, "/?"},
    };
    for (auto& c : cases) {
        frontend::set_accent_phrases(c.words);
        EXPECT_EQ(c.phrasing, phrasing(c.words)) << c.what;
    }
}

// A word with its own nucleus and joining rule.
word accented(const char* pos, const char* kana, int accent, const char* rule) {
    word w = spoken(pos);
    w.morae = morae_of(kana);
    w.accent = accent;
    w.rule = rule;
    return w;
}

TEST(AccentTypes, EachPhraseTakesItsNucleusFromTheJoiningRules) {
    struct {
        const char* what;
        word_list words;
        std::vector<int> nuclei;  // of each phrase
    } cases[] = {
        {"八件: C3 puts it on the phrase's last mora",
         {accented("名詞", "はち", 2, "C2"), accented("名詞", "けん", 1, "C3")}, {2}},
        {"C1 keeps the word's own", {accented("名詞", "はち", 2, "C2"), accented("名詞", "けん", 1, "C1")}, {3}},
        {"雨です: F2 keeps a nucleus",
         {accented("名詞", "あめ", 1, "C3"), accented("助動詞", "です", 1, "名詞%F2@1")}, {1}},
        {"...and makes one where there is none",
         {accented("名詞", "さくら", 0, "C2"), accented("助動詞", "です", 1, "名詞%F2@1")}, {4}},
        {"the rule for the part of speech before",
         {accented("動詞", "みる", 1, "*"), accented("助動詞", "です", 1, "名詞%F2@1/動詞%F5")}, {0}},
        {"a nucleus past the word is its last mora", {accented("名詞", "あ", 3, "C1")}, {1}},
        {"two phrases, each its own", {accented("名詞", "あめ", 1, "C3"), accented("動詞", "ふる", 1, "*")}, {1, 1}},
    };
    for (auto& c : cases) {
        frontend::set_accent_phrases(c.words);
        frontend::set_accent_types(c.words);
        std::vector<int> nuclei;
        for (const word& w : c.words)
            if (!w.joins) nuclei.push_back(w.phrase_accent);
        EXPECT_EQ(c.nuclei, nuclei) << c.what;
    }
}

TEST(Devoicing, IAndUBetweenVoicelessConsonantsUnlessTheNucleusOrVoicelessBefore) {
    struct {
        const char* kana;  // one phrase, "|" between its words
        int nucleus;
        bool pause_after;
        const char* morae;
    } cases[] = {
        {"きた", 0, false, "ki* ta"},
        {"きだ", 0, false, "ki da"},
        {"きた", 1, false, "ki ta"},
        {"です", 1, true, "de su*"},
        {"です", 1, false, "de su*"},  // at the sentence's end
        {"すし", 0, true, "su* Si"},   // a pause: not before it
        {"きくち", 0, false, "ki* ku tSi"},
        {"すーぷ", 0, false, "su : pu"},
        {"きって", 0, false, "ki* Q te"},
        {"つくえ", 0, false, "tsu* ku e"},
        {"あき|た", 0, false, "a ki* ta"},
    };
    for (const auto& c : cases) {
        word_list words;
        const std::string kana = c.kana;
        for (std::size_t start = 0;;) {
            const std::size_t bar = kana.find('|', start);
            words.push_back(kana_word(kana.substr(start, bar == std::string::npos ? bar : bar - start).c_str()));
            words.back().joins = words.size() > 1;
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        words.front().phrase_accent = c.nucleus;
        words.back().after = c.pause_after ? boundary::comma : boundary::none;
        words.back().ends_sentence = true;
        frontend::devoice(words);
        std::string got;
        for (const word& w : words) got += (got.empty() ? "" : " ") + romaji(w.morae);
        EXPECT_EQ(c.morae, got) << c.kana << " nucleus " << c.nucleus;
    }
}

TEST(SentencesOf, GroupsTheWordsIntoPhrasesAndSentences) {
    word_list words = {spoken("名詞"), spoken("助詞"), mark(word::pause), spoken("名詞"), mark(word::sentence_end),
                       spoken("名詞"), mark(word::question)};
    frontend::set_accent_phrases(words);
    words[0].phrase_accent = 2;
    const std::vector<frontend::sentence> sentences = frontend::sentences_of(words);
    ASSERT_EQ(2u, sentences.size());
    ASSERT_EQ(2u, sentences[0].phrases.size());
    EXPECT_EQ(2u, sentences[0].phrases[0].morae.size());
    EXPECT_EQ(2, sentences[0].phrases[0].accent);
    EXPECT_EQ(boundary::comma, sentences[0].phrases[0].after);
    EXPECT_EQ(boundary::sentence, sentences[0].phrases[1].after);
    EXPECT_FALSE(sentences[0].question);
    EXPECT_TRUE(sentences[1].question);
}

// The whole front-end on canned lines: the columns and the rules without
// MeCab.
TEST(ReadText, CannedLinesMakeThePhrases) {
    canned_analyser mecab;
    mecab.lines["八件です"] = "八\t名詞,数,*,*,*,*,八,ハチ,ハチ,2/2,C3\n"
                              "件\t名詞,接尾,助数詞,*,*,*,件,ケン,ケン,1/2,C3\n"
                              "です\t助動詞,*,*,*,特殊・デス,基本形,です,デス,デス’,1/2,名詞%F2@1";
    const std::vector<frontend::sentence> sentences = frontend::read_text("八件です", &mecab);
    ASSERT_EQ(1u, sentences.size());
    ASSERT_EQ(1u, sentences[0].phrases.size());
    EXPECT_EQ("ha tSi ke N de su*", romaji(sentences[0].phrases[0].morae));
    EXPECT_EQ(2, sentences[0].phrases[0].accent);
}


TEST(MarkedKana, WritesNucleiPhrasesPausesAndEnds) {
    const auto phrase = [](const char* kana, int accent, boundary after) {
        frontend::accent_phrase p;
        p.morae = morae_of(kana);
        p.accent = accent;
        p.after = after;
        return p;
    };
    frontend::sentence first;
    first.phrases = {phrase("とうきょうと", 3, boundary::none), phrase("へ", 0, boundary::comma),
                     phrase("きゃっと", 1, boundary::sentence)};
    frontend::sentence second;
    second.phrases = {phrase("いくか", 0, boundary::sentence)};
    second.question = true;
    frontend::sentence third;
    third.phrases = {phrase("ん", 1, boundary::none)};
    std::string out;
    frontend::marked_kana({first, second, third}, out);
    EXPECT_EQ("トーキョ'ート/ヘ、キャ'ット。イクカ？ン'", out);
    // More after a sentence that was cut short starts a phrase of its own.
    frontend::marked_kana({second}, out);
    EXPECT_EQ("トーキョ'ート/ヘ、キャ'ット。イクカ？ン'/イクカ？", out);
}

// The marked kana of the words `names`, as MeCab would cut their text with
// these `entries`; a word the dictionary writes two ways is named
// "surface|which".
std::string reading_of(const std::map<std::string, const char*>& entries, const std::vector<const char*>& names) {
    std::string text, lines;
    for (const char* w : names) {
        const std::string key = w;
        const std::string surface = key.substr(0, key.find('|'));
        text += surface;
        lines += std::string(lines.empty() ? "" : "\n") + surface + "\t" + entries.at(key);
    }
    canned_analyser mecab;
    mecab.lines[text] = lines;
    std::string reading;
    frontend::marked_kana(frontend::read_text(text, &mecab), reading);
    return reading;
}

// The accent rules on the dictionary's own lines for these words: the
// phrases and nuclei a Tokyo speaker gives them.
TEST(AccentRules, PhrasesAndNucleiAsTokyoSpeakersSayThem) {
    const std::map<std::string, const char*> entries = {
        {"東京", "名詞,固有名詞,地域,一般,*,*,東京,トウキョウ,トーキョー,0/4,C2"},
        {"都", "名詞,接尾,地域,*,*,*,都,ト,ト,1/1,C3"},
        {"おはよう", "感動詞,*,*,*,*,*,おはよう,オハヨウ,オハヨー,0/4,C2"},
        {"ござい", "助動詞,*,*,*,五段・ラ行特殊,連用形,ござる,ゴザイ,ゴザイ,2/3,動詞%F4@2"},
        {"ます", "助動詞,*,*,*,特殊・マス,基本形,ます,マス,マス’,1/2,動詞%F4@1/助詞%F2@1"},
        {"行っ", "動詞,自立,*,*,五段・カ行促音便,連用タ接続,行く,イッ,イッ,0/2,*"},
        {"て", "助詞,接続助詞,*,*,*,*,て,テ,テ,0/1,動詞%F1/形容詞%F1/名詞%F5"},
        {"ください", "動詞,非自立,*,*,五段・ラ行特殊,命令ｉ,くださる,クダサイ,クダサイ,3/4,*"},
        {"降っ", "動詞,自立,*,*,五段・ラ行,連用タ接続,降る,フッ,フッ,1/2,*"},
        {"い", "動詞,非自立,*,*,一段,連用形,いる,イ,イ,0/1,*"},
        {"しまう", "動詞,非自立,*,*,五段・ワ行促音便,基本形,しまう,シマウ,シマウ,0/3,動詞%F4@2"},
        {"雨", "名詞,一般,*,*,*,*,雨,アメ,アメ,1/2,C3"},
        {"でしょ", "助動詞,*,*,*,特殊・デス,未然形,です,デショ,デショ,1/2,形容詞%F2@-1/動詞%F2@0/動詞%F2@0"},
        {"う", "助動詞,*,*,*,不変化型,基本形,う,ウ,ウ,0/1,動詞%F1/特殊助動詞%F2@0"},
        {"行く", "動詞,自立,*,*,五段・カ行促音便,基本形,行く,イク,イク,0/2,*"},
        {"行き", "動詞,自立,*,*,五段・カ行促音便,連用形,行く,イキ,イキ,0/2,*"},
        {"まし", "助動詞,*,*,*,特殊・マス,連用形,ます,マシ,マシ,1/2,動詞%F4@1/助詞%F2@1"},
        {"た", "助動詞,*,*,*,特殊・タ,基本形,た,タ,タ,0/1,動詞%F2@1/形容詞%F4@-2"},
        {"3", "名詞,数,*,*,*,*,*"},
        {"本", "名詞,接尾,助数詞,*,*,*,本,ホン,ホン,1/2,C3"},
        {"2", "名詞,数,*,*,*,*,*"},
        {"時間", "名詞,副詞可能,*,*,*,*,時間,ジカン,ジカン,0/3,C2"},
        {"会い", "動詞,自立,*,*,五段・ワ行促音便,連用形,会う,アイ,アイ,1/2,*"},
        {"ましょ", "助動詞,*,*,*,特殊・マス,未然ウ接続,ます,マショ,マショ,2/2,動詞%F4@2/助詞%F2@2"},
        {"寒かっ", "形容詞,自立,*,*,形容詞・アウオ段,連用タ接続,寒い,サムカッ,サムカッ,2/4,*"},
        {"今", "名詞,副詞可能,*,*,*,*,今,イマ,イマ,1/2,C3"},
        {"何", "名詞,数,*,*,*,*,何,ナン,ナン,1/2,C3"},
        {"時", "名詞,接尾,助数詞,*,*,*,時,ジ,ジ,1/1,C3"},
        {"パック", "名詞,接尾,助数詞,*,*,*,パック,パック,パック,1/3,C1"},
        {"時", "名詞,接尾,助数詞,*,*,*,時,ジ,ジ,1/1,C3"},
        {"パック", "名詞,接尾,助数詞,*,*,*,パック,パック,パック,1/3,C1"},
        {"読ん", "動詞,自立,*,*,五段・マ行,連用タ接続,読む,ヨン,ヨン,1/2,*"},
        {"で", "助詞,接続助詞,*,*,*,*,で,デ,デ,1/1,動詞%F1"},
        {"ありがとうございます", "感動詞,*,*,*,*,*,ありがとう:ございます,アリガトウ:ゴザイマス,"
                                 "アリガトー:ゴザイマス’,2/5:4/5,-1"},
        // A word the dictionary writes two ways is named "surface|which".
        {"閉め", "動詞,自立,*,*,一段,連用形,閉める,シメ,シメ,2/2,*"},
        {"食べ", "動詞,自立,*,*,一段,連用形,食べる,タベ,タベ,2/2,*"},
        {"たら", "助動詞,*,*,*,特殊・タ,仮定形,た,タラ,タラ,1/2,動詞%F2@1/形容詞%F4@-2"},
        {"褒め", "動詞,自立,*,*,一段,未然形,褒める,ホメ,ホメ,2/2,*"},
        {"られ", "動詞,接尾,*,*,一段,連用形,られる,ラレ,ラレ,2/2,*"},
        {"呼ば", "動詞,自立,*,*,五段・バ行,未然形,呼ぶ,ヨバ,ヨバ,0/2,*"},
        {"れ", "動詞,接尾,*,*,一段,連用形,れる,レ,レ,0/1,*"},
        {"飲み", "動詞,自立,*,*,五段・マ行,連用形,飲む,ノミ,ノミ,1/2,*"},
        {"ませ", "助動詞,*,*,*,特殊・マス,未然形,ます,マセ,マセ,1/2,動詞%F4@1/助詞%F2@1"},
        {"ん", "助動詞,*,*,*,不変化型,基本形,ん,ン,ン,1/1,動詞%F4@0"},
        {"き", "動詞,非自立,*,*,カ変・クル,連用形,くる,キ,キ,1/1,*"},
        {"忘れ", "動詞,自立,*,*,一段,連用形,忘れる,ワスレ,ワスレ,0/3,*"},
        {"しまっ", "動詞,非自立,*,*,五段・ワ行促音便,連用タ接続,しまう,シマッ,シマッ,2/3,*"},
        {"高く", "形容詞,自立,*,*,形容詞・アウオ段,連用テ接続,高い,タカク,タカク,2/3,*"},
        {"ない", "助動詞,*,*,*,特殊・ナイ,基本形,ない,ナイ,ナイ,1/2,動詞%F3@0/形容詞%F2@1"},
        {"ない|で", "助動詞,*,*,*,特殊・ナイ,連用デ接続,ない,ナイ,ナイ,1/2,動詞%F2@1/形容詞%F2@1"},
        {"行か", "動詞,自立,*,*,五段・カ行促音便,未然形,行く,イカ,イカ,0/2,*"},
        {"安けれ", "形容詞,自立,*,*,形容詞・アウオ段,仮定形,安い,ヤスケレ,ヤスケレ,2/4,*"},
        {"ば", "助詞,接続助詞,*,*,*,*,ば,バ,バ,0/1,動詞%F2@0/形容詞%F1"},
        {"早く", "形容詞,自立,*,*,形容詞・アウオ段,連用テ接続,早い,ハヤク,ハヤク,1/3,*"},
        {"起き", "動詞,自立,*,*,一段,連用形,起きる,オキ,オキ,2/2,*"},
        {"降り", "動詞,自立,*,*,五段・ラ行,連用形,降る,フリ,フリ,1/2,*"},
        {"そう", "名詞,接尾,助動詞語幹,*,*,*,そう,ソウ,ソー,0/2,C1"},
        {"経済", "名詞,一般,*,*,*,*,経済,ケイザイ,ケーザイ,1/4,C1"},
        {"的", "名詞,接尾,形容動詞語幹,*,*,*,的,テキ,テキ,0/2,C3"},
        {"本|一般", "名詞,一般,*,*,*,*,本,ホン,ホン,1/2,C3"},
        {"だけ", "助詞,副助詞,*,*,*,*,だけ,ダケ,ダケ,0/2,形容詞%F1/名詞%F5/動詞%F1"},
        {"長", "形容詞,自立,*,*,形容詞・アウオ段,ガル接続,長い,ナガ,ナガ,1/2,*"},
        {"重", "形容詞,自立,*,*,形容詞・アウオ段,ガル接続,重い,オモ,オモ,0/2,*"},
        {"さ", "名詞,接尾,特殊,*,*,*,さ,サ,サ,0/1,C3"},
        {"読む", "動詞,自立,*,*,五段・マ行,基本形,読む,ヨム,ヨム,1/2,*"},
        {"の", "名詞,非自立,一般,*,*,*,の,ノ,ノ,0/1,動詞%F2@0/形容詞%F2@-1"},
        {"が", "助詞,格助詞,一般,*,*,*,が,ガ,ガ,0/1,名詞%F1"},
        {"4", "名詞,数,*,*,*,*,*"},
        {"年", "名詞,接尾,助数詞,*,*,*,年,ネン,ネン,1/2,C3"},
        {"前", "名詞,副詞可能,*,*,*,*,前,マエ,マエ,1/2,C1"},
        {"お", "接頭詞,名詞接続,*,*,*,*,お,オ,オ,0/1,P1"},
        {"酒", "名詞,一般,*,*,*,*,酒,サケ,サケ,0/2,C3"},
        {"駅", "名詞,接尾,地域,*,*,*,駅,エキ,エキ,1/2,C3"},
        {"自然", "名詞,形容動詞語幹,*,*,*,*,自然,シゼン,シゼン,0/3,C2"},
        {"科学", "名詞,一般,*,*,*,*,科学,カガク,カガク,1/3,C1"},
        {"降る", "動詞,自立,*,*,五段・ラ行,基本形,降る,フル,フル,1/2,*"},
        {"よう", "名詞,非自立,助動詞語幹,*,*,*,よう,ヨウ,ヨー,1/2,動詞%F2@1/形容詞%F2@1"},
        {"だ", "助動詞,*,*,*,特殊・ダ,基本形,だ,ダ,ダ,0/1,動詞%F1"},
        {"おやすみなさい", "感動詞,*,*,*,*,*,おやすみなさい,オヤスミナサイ,オヤスミナサイ,0/7,C1"},
        {"すぎ", "動詞,非自立,*,*,一段,連用形,すぎる,スギ,スギ,2/2,*"},
        {"読み", "動詞,自立,*,*,五段・マ行,連用形,読む,ヨミ,ヨミ,1/2,*"},
        {"始め", "動詞,非自立,*,*,一段,連用形,始める,ハジメ,ハジメ,0/3,*"},
        {"ちゃっ", "動詞,非自立,*,*,五段・ワ行促音便,連用タ接続,ちゃう,チャッ,チャッ,0/2,*"},
        {"貸し", "動詞,自立,*,*,五段・サ行,連用形,貸す,カシ,カシ,0/2,*"},
        {"あげ", "動詞,非自立,*,*,一段,連用形,あげる,アゲ,アゲ,2/2,*"},
        {"来る", "動詞,自立,*,*,カ変・来ル,基本形,来る,クル,クル,1/2,*"},
        {"はず", "名詞,非自立,一般,*,*,*,はず,ハズ,ハズ,0/2,C3"},
        {"ほう", "名詞,非自立,一般,*,*,*,ほう,ホウ,ホー,1/2,C3"},
        {"かも", "助詞,副助詞,*,*,*,*,かも,カモ,カモ,1/2,名詞%F2@1"},
        {"しれ", "動詞,自立,*,*,一段,未然形,しれる,シレ,シレ,0/2,*"},
        {"の|終助詞", "助詞,終助詞,*,*,*,*,の,ノ,ノ,0/1,動詞%F2@0/形容詞%F1"},
        {"分かり", "動詞,自立,*,*,五段・ラ行,連用形,分かる,ワカリ,ワカリ,3/3,*"},
        {"やすかっ", "形容詞,非自立,*,*,形容詞・アウオ段,連用タ接続,やすい,ヤスカッ,ヤスカッ,2/4,*"},
        {"学校", "名詞,一般,*,*,*,*,学校,ガッコウ,ガッコー,0/4,C2"},
        {"中国", "名詞,固有名詞,地域,国,*,*,中国,チュウゴク,チューゴク,1/4,C2"},
        {"なかっ", "助動詞,*,*,*,特殊・ナイ,連用タ接続,ない,ナカッ,ナカッ,1/3,動詞%F3@0"},
        {"明るけれ", "形容詞,自立,*,*,形容詞・アウオ段,仮定形,明るい,アカルケレ,アカルケレ,0/5,*"},
        {"勉強", "名詞,サ変接続,*,*,*,*,勉強,ベンキョウ,ベンキョー,0/4,C2"},
        {"でき", "動詞,自立,*,*,一段,未然形,できる,デキ,デキ,2/2,*"},
        {"こと", "名詞,非自立,一般,*,*,*,こと,コト,コト,2/2,C3"},
        {"お待ち", "名詞,サ変接続,*,*,*,*,お待ち,オマチ,オマチ,0/3,C2"},
        {"言わ", "動詞,自立,*,*,五段・ワ行促音便,未然形,言う,イワ,イワ,0/2,*"},
        {"ず", "助動詞,*,*,*,特殊・ヌ,連用ニ接続,ぬ,ズ,ズ,1/1,動詞%F4@0"},
        {"語", "名詞,接尾,一般,*,*,*,語,ゴ,ゴ,1/1,C3"},
        {"まで", "助詞,副助詞,*,*,*,*,まで,マデ,マデ,1/2,名詞%F2@1/動詞%F2@1"},
    };
    struct {
        std::vector<const char*> words;  // as MeCab cuts the text
        const char* reading;
    } cases[] = {
        // A compound's nucleus moves back off a long vowel.
        {{"東京", "都"}, "トーキョ'ート"},
        // ございます after a greeting, the dictionary's word of two too.
        {{"おはよう", "ござい", "ます"}, "オハヨー/ゴザイマ'ス"},
        {{"ありがとうございます"}, "アリ'ガトー/ゴザイマ'ス"},
        // A dependent verb after て joins, keeping a nucleus or bringing its own.
        {{"行っ", "て", "ください"}, "イッテクダサ'イ"},
        {{"読ん", "で", "ください"}, "ヨ'ンデクダサイ"},
        // ...and after a verbal noun (お待ちください).
        {{"お待ち", "ください"}, "オマチクダサ'イ"},
        {{"行っ", "て", "しまう"}, "イッテシマウ"},
        // ます falls on ま, but keeps a nucleus after ている.
        {{"行き", "ます"}, "イキマ'ス"},
        {{"行き", "まし", "た"}, "イキマ'シタ"},
        {{"降っ", "て", "い", "ます"}, "フ'ッテイマス"},
        {{"行っ", "て", "い", "ます"}, "イッテイマ'ス"},
        // でしょう keeps a nucleus, else falls on しょ; the volitional on
        // the mora before う.
        {{"雨", "でしょ", "う"}, "ア'メデショー"},
        {{"行く", "でしょ", "う"}, "イクデショ'ー"},
        {{"会い", "ましょ", "う"}, "アイマショ'ー"},
        // An adjective's past, its nucleus a mora back.
        {{"寒かっ", "た"}, "サ'ムカッタ"},
        // A number and its counter; a noun used as an adverb stands apart.
        {{"3", "本"}, "サ'ンボン"},
        // ...also one the dictionary files as a noun used as an adverb.
        {{"2", "時間"}, "ニジ'カン"},
        {{"今", "何", "時"}, "イ'マ/ナ'ンジ"},
        // A verb's past and て forms: the nucleus no later than two morae
        // before the end; none stays none before た, but たら brings one.
        {{"閉め", "て"}, "シ'メテ"},
        {{"食べ", "た"}, "タ'ベタ"},
        {{"読ん", "で"}, "ヨ'ンデ"},
        {{"行っ", "た"}, "イッタ"},
        {{"行っ", "たら"}, "イッタ'ラ"},
        // (ら)れる: a verb of its own, its nucleus on れ where the verb had one.
        {{"褒め", "られ", "た"}, "ホメラ'レタ"},
        {{"呼ば", "れ", "た"}, "ヨバレタ"},
        // ません on せ; ます takes a nucleus the dependent verb brought.
        {{"飲み", "ませ", "ん"}, "ノミマセ'ン"},
        {{"行っ", "て", "き", "ます"}, "イッテキマ'ス"},
        {{"忘れ", "て", "しまっ", "た"}, "ワスレテシマッタ"},
        // Adjectives: a mora back before ない and ければ; く before a verb
        // other than なる and する is a phrase of its own.
        {{"高く", "ない"}, "タ'カクナイ"},
        {{"安けれ", "ば"}, "ヤ'スケレバ"},
        // ...and one without a nucleus, as ない does, two morae before the
        // end of かった and ければ.
        {{"明るけれ", "ば"}, "アカル'ケレバ"},
        {{"行か", "なかっ", "た"}, "イカナ'カッタ"},
        {{"勉強", "でき", "ない"}, "ベンキョーデキ'ナイ"},
        {{"早く", "起き", "て"}, "ハ'ヤク/オ'キテ"},
        {{"行か", "ない|で", "で", "ください"}, "イカナイデクダサ'イ"},
        {{"言わ", "ず"}, "イワズ"},
        {{"食べ", "ず"}, "タベ'ズ"},
        // Suffixes: そう on そ, 〜的 flat, さ and だけ keep the word's nucleus.
        {{"降り", "そう"}, "フリソ'ー"},
        {{"経済", "的"}, "ケーザイテキ"},
        {{"中国", "語"}, "チューゴクゴ"},
        {{"本|一般", "だけ"}, "ホ'ンダケ"},
        {{"学校", "まで"}, "ガッコーマデ"},
        {{"長", "さ"}, "ナ'ガサ"},
        {{"重", "さ"}, "オモサ"},
        {{"東京", "駅"}, "トーキョーエ'キ"},
        // A clause's の, a noun after a counter and a compound of an
        // adjectival noun join; a prefix's own rule decides.
        {{"読む", "の", "が"}, "ヨ'ムノガ"},
        {{"行く", "の|終助詞"}, "イクノ"},
        {{"4", "年", "前"}, "ヨネンマ'エ"},
        {{"自然", "科学"}, "シゼンカ'ガク"},
        {{"お", "酒"}, "オサケ"},
        // The よう of likeness joins the verb, falling on よ after one
        // without a nucleus.
        {{"降る", "よう", "だ"}, "フ'ルヨーダ"},
        {{"行く", "よう", "だ"}, "イクヨ'ーダ"},
        // A compound verb falls on its last verb; ちゃう is てしまう, and
        // あげる after て has no nucleus of its own.
        {{"食べ", "すぎ", "まし", "た"}, "タベスギマ'シタ"},
        {{"読み", "始め", "た"}, "ヨミハジ'メタ"},
        {{"食べ", "ちゃっ", "た"}, "タ'ベチャッタ"},
        {{"貸し", "て", "あげ", "た"}, "カシテアゲタ"},
        {{"分かり", "やすかっ", "た"}, "ワカリヤ'スカッタ"},
        // A noun that only follows a clause joins it, keeping its nucleus or
        // bringing its own; so does かもしれない.
        {{"来る", "はず"}, "ク'ルハズ"},
        {{"行く", "こと"}, "イクコト"},
        {{"行っ", "た", "ほう"}, "イッタホ'ー"},
        {{"降る", "かも", "しれ", "ない"}, "フ'ルカモシレナイ"},
        // A greeting in the imperative of なさる.
        {{"おやすみなさい"}, "オヤスミナサ'イ"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.reading, reading_of(entries, c.words)) << c.words.front();
}

// A number and its counter, on the dictionary's own lines: each row of the
// counters' table, the sound changes and where the phrase's nucleus falls.
TEST(NumberReadings, EachCounterPutsTheNucleusByItsRow) {
    const char* const number = "名詞,数,*,*,*,*,*";
    const std::map<std::string, const char*> entries = {
        {"0", number}, {"0123", number}, {"1", number}, {"3", number}, {"4", number}, {"5", number}, {"100", number},
        {"500", number},
        {".", "名詞,サ変接続,*,*,*,*,*"},
        {"万", "名詞,数,*,*,*,*,万,マン,マン,1/2,C3"},
        {"本", "名詞,接尾,助数詞,*,*,*,本,ホン,ホン,1/2,C3"},
        {"匹", "名詞,接尾,助数詞,*,*,*,匹,ヒキ,ヒキ,2/2,C3"},
        {"分", "名詞,接尾,助数詞,*,*,*,分,フン,フン,1/2,C3"},
        {"円", "名詞,接尾,助数詞,*,*,*,円,エン,エン,1/2,C3"},
        {"回", "名詞,接尾,助数詞,*,*,*,回,カイ,カイ,1/2,C3"},
        {"人", "名詞,接尾,助数詞,*,*,*,人,ニン,ニン,1/2,C3"},
        {"キロ", "名詞,接尾,助数詞,*,*,*,キロ,キロ,キロ,1/2,C3"},
        {"時間", "名詞,副詞可能,*,*,*,*,時間,ジカン,ジカン,0/3,C2"},
        {"後", "名詞,接尾,副詞可能,*,*,*,後,ゴ,ゴ,1/1,C3"},
        {"半", "名詞,一般,*,*,*,*,半,ハン,ハン,1/2,C1"},
        {"目", "名詞,接尾,一般,*,*,*,目,メ,メ,1/1,C3"},
        {"の", "助詞,連体化,*,*,*,*,の,ノ,ノ,0/1,動詞%F2@0/形容詞%F1"},
        {"第", "接頭詞,数接続,*,*,*,*,第,ダイ,ダイ,1/2,P2"},
        {"何", "名詞,数,*,*,*,*,何,ナン,ナン,1/2,C3"},
        {"時", "名詞,接尾,助数詞,*,*,*,時,ジ,ジ,1/1,C3"},
        {"パック", "名詞,接尾,助数詞,*,*,*,パック,パック,パック,1/3,C1"},
        {"日", "名詞,接尾,助数詞,*,*,*,日,ニチ,ニチ,1/2,C3"},
        {"日間", "名詞,接尾,助数詞,*,*,*,日間,ニチカン,ニチカン,2/4,C1"},
        {"月", "名詞,一般,*,*,*,*,月,ツキ,ツキ,2/2,C3"},
    };
    struct {
        std::vector<const char*> words;
        const char* reading;
    } cases[] = {
        // On the number's last mora, off ン and ッ; on ひゃく's first.
        {{"1", "本"}, "イ'ッポン"},
        {{"3", "本"}, "サ'ンボン"},
        {{"1", "分"}, "イ'ップン"},
        {{"500", "円"}, "ゴヒャ'クエン"},
        // On the counter, but for one voiced after ん, or after 万.
        {{"1", "匹"}, "イッピ'キ"},
        {{"3", "匹"}, "サ'ンビキ"},
        {{"3", "人"}, "サンニ'ン"},
        {{"100", "万", "人"}, "ヒャクマ'ンニン"},
        {{"1", "時間"}, "イチジ'カン"},
        // None.
        {{"3", "回"}, "サンカイ"},
        // What continues a counter brings its own; after 第, the number's.
        {{"5", "分", "後"}, "ゴフンゴ'"},
        {{"1", "時間", "半"}, "イチジカンハ'ン"},
        {{"3", "回", "目"}, "サンカイメ'"},
        {{"第", "3", "回"}, "ダイサ'ンカイ"},
        // A decimal, a fraction, digits said one by one.
        {{"1", ".", "5", "キロ"}, "イッテンゴキ'ロ"},
        {{"3", "分", "の", "1"}, "サンブンノイ'チ"},
        {{"0123"}, "ゼロイチニーサン"},
        // After 何 as after さん; 日間 as 日 is; 1日 the first only after a month.
        {{"何", "本"}, "ナ'ンボン"},
        {{"0", "時"}, "レ'ージ"},
        // A counter the table lacks: its first sound's changes, its own nucleus.
        {{"1", "パック"}, "イッパ'ック"},
        {{"3", "日間"}, "ミッカ'カン"},
        {{"1", "日", "3", "回"}, "イチニチ'/サンカイ"},
        {{"4", "月", "1", "日"}, "シガツ'/ツイタチ'"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.reading, reading_of(entries, c.words)) << c.words.front();
}

// Every syllable the kana table makes is spelt so that reading the
// spelling gives it back.
TEST(MarkedKana, SpellsEachSyllableSoThatItReadsBack) {
    std::vector<long> kana;
    for (long c = 0x3041; c <= 0x30FA; ++c)
        if (frontend::is_kana(c)) kana.push_back(c);
    int syllables = 0;
    for (long a : kana) {
        for (long b : kana) {
            std::vector<frontend::mora> morae;
            frontend::add_kana(morae, a);
            frontend::add_kana(morae, b);
            if (morae.size() != 1 || morae[0].kind != frontend::mora::syllable) continue;
            ++syllables;
            frontend::sentence s;
            s.phrases.resize(1);
            s.phrases[0].morae = morae;
            std::string spelt;
            frontend::marked_kana({s}, spelt);
            const word_list back = read(spelt, nullptr);
            std::string written;
            frontend::append_utf8(written, a);
            frontend::append_utf8(written, b);
            std::vector<frontend::mora> read_back;
            for (const word& w : back) read_back.insert(read_back.end(), w.morae.begin(), w.morae.end());
            EXPECT_EQ(romaji(morae), romaji(read_back)) << written << " spelt " << spelt;
        }
    }
    EXPECT_GT(syllables, 100);
}

}  // namespace
