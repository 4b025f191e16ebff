// The front-end's readings of what people write: the normalising stage's
// rewrites, numbers with their counters, dates and times, Latin letters,
// kanji the dictionary knows only inside other words, marked kana.
#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/dictionary.h"
#include "frontend/kanji_readings.h"
#include "frontend/letters.h"
#include "frontend/normalise.h"
#include "frontend/text_to_pho.h"
#include "frontend/utf8.h"

namespace {

namespace frontend = murlane::frontend;

std::string normalised(const std::string& text) {
    std::string out;
    for (const frontend::character& ch : frontend::normalise(text)) frontend::append_utf8(out, ch.c);
    return out;
}

TEST(NormaliseRewrites, SymbolsAndNumbersAsTheyAreRead) {
    struct {
        const char* text;
        const char* becomes;
    } cases[] = {
        {"NHKの5%", "ＮＨＫの5％"},
        {"１２", "12"},
        {"1,234,567", "1,234,567"},
        {"a, b", "ａ, ｂ"},
        {"10〜20人", "10から20人"},
        {"東京～大阪", "東京から大阪"},
        {"ね〜と了解～", "ねーと了解ー"},
        {"-5度と3-2", "マイナス5度と3-2"},
        {"Wi-Fi", "Ｗｉ Ｆｉ"},
        // A sign between words is a phrase of its own.
        {"1+1=2", "1 プラス 1 イコール 2"},
        {"A&B@c", "Ａ アンド Ｂ アット ｃ"},
        {"¥1,000と$5と￥3.5", "1,000円と5ドルと3.5円"},
        {"12:30と9:05:07と9:00", "12時30分と9時5分7秒と9時"},
        {"１２:３０と２/３", "12時30分と3分の2"},
        {"2027/1/2と1/2", "2027年1月2日と2分の1"},
        {"2027/13/2", "2027、13、2"},
        {"100mと5kmと3kgと30cm", "100メートルと5キロメートルと3キログラムと30センチメートル"},
        {"5Gと3m2", "5Ｇと3平方メートル"},
        {"25℃と5㎞と3㎏", "25度と5キロメートルと3キログラム"},
        {"いすゞ、こゝろ、ヽヾ", "いすず、こころ、ヽヾ"},
        {"3つと10つ", "三つと10つ"},
        {"12/25と01/05と3/4", "12月25日と1月5日と4分の3"},
        {"2日(土)と(土)", "2日 土曜日と(土)"},
        {"5m/sと3Fと9pt", "5メートル毎秒と3階と9ポイント"},
        {"C/Dとa//b", "Ｃ スラッシュ Ｄとａ スラッシュ  スラッシュ ｂ"},
        {"#1と①とⅢと※", " シャープ 1と1と3と 米印 "},
        {"x≒3、√2", "ｘ ニアリーイコール 3、ルート2"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.becomes, normalised(c.text)) << c.text;
}

TEST(NormaliseRewrites, EachCharacterKeepsThePlaceOfWhatItStandsFor) {
    const std::string text = "¥5と-1";
    const std::vector<frontend::character> chars = frontend::normalise(text);
    std::string places;
    for (const frontend::character& ch : chars) places += std::to_string(ch.place);
    // 5 円 と マ イ ナ ス 1
    EXPECT_EQ("21344445", places);
    EXPECT_EQ("'¥' (U+5186) at character 1", frontend::describe(text, chars[1]));
    // A comma inside a number, and a hyphen between digit groups, are
    // sorted as the number's and as a pause.
    const std::vector<frontend::character> phone = frontend::normalise("1,000-2");
    EXPECT_EQ(frontend::char_class::digit, phone[1].what);
    EXPECT_EQ(frontend::char_class::comma, phone[5].what);
}

TEST(Letters, AreSpeltByTheirJapaneseNames) {
    struct {
        const char* letters;
        const char* kana;
        int accent;
    } cases[] = {
        {"NHK", "エヌエイチケー", 6}, {"ｕｓｂ", "ユーエスビー", 5}, {"W", "ダブリュー", 1}, {"XZ", "エックスゼット", 5},
    };
    for (const auto& c : cases) {
        std::string kana;
        int accent = 0;
        ASSERT_TRUE(frontend::spell_letters(c.letters, kana, accent)) << c.letters;
        EXPECT_EQ(c.kana, kana) << c.letters;
        EXPECT_EQ(c.accent, accent) << c.letters;
    }
    std::string kana;
    int accent = 0;
    EXPECT_FALSE(frontend::spell_letters("A4", kana, accent));
    EXPECT_EQ("オーケー", frontend::letters_as_said("オーケイ"));
    EXPECT_EQ("エヌエイチケー", frontend::letters_as_said("エヌエイチケイ"));
    EXPECT_EQ("ジェーアール", frontend::letters_as_said("ジェイアール"));
}

TEST(KanjiTable, EachKanjiTakesTheReadingMostWordsGiveIt) {
    frontend::kanji_table table;
    table.learn("探偵", "タンテイ", true);
    table.learn("偵察", "テイサツ", true);
    table.learn("内偵", "ナイテイ", true);
    table.learn("察", "サツ", true);
    // A verb's stem, and a reading that does not split into two
    // on-readings, teach nothing.
    table.learn("殺", "コロセ", false);
    table.learn("明日", "アシタ", true);
    table.learn("偵x", "テイ", true);
    EXPECT_EQ("テイ", table.reading_of(0x5075));  // 偵
    EXPECT_EQ("サツ", table.reading_of(0x5BDF));  // 察
    EXPECT_EQ("タン", table.reading_of(0x63A2));  // 探
    EXPECT_EQ("", table.reading_of(0x6BBA));      // 殺
    EXPECT_EQ("", table.reading_of(0x660E));      // 明
}

// With MeCab and NAIST-JDIC installed: the text read in full, compared with
// the kana it is read as, by jp1's phone names (the accent aside, and the
// devoicing it decides, which jp1 does not name).
class ReadAsWritten : public ::testing::Test {
protected:
    void SetUp() override {
        if (!frontend::dictionary_available()) GTEST_SKIP() << "MeCab or NAIST-JDIC is not installed";
    }
    static std::string names(const std::string& text) {
        std::string pho, error;
        if (!frontend::text_to_pho(text, frontend::phone_set::jp1, 1.0, pho, error)) return "error: " + error;
        std::string out;
        std::istringstream lines(pho);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line[0] == ';' || line[0] == '_') continue;
            out += (out.empty() ? "" : " ") + line.substr(0, line.find(' '));
        }
        return out;
    }
    struct read_case {
        const char* text;
        const char* kana;
    };
    // Each text read as its kana alone, as marked kana (the / makes them
    // so) are read as written.
    static void expect_read_as(std::initializer_list<read_case> cases) {
        for (const read_case& c : cases)
            EXPECT_EQ(names(std::string("/") + c.kana), names(c.text)) << c.text << " as " << c.kana;
    }
};

TEST_F(ReadAsWritten, CountersWithTheirSoundChanges) {
    expect_read_as({
        {"1本", "イッポン"},    {"3本", "サンボン"},    {"4本", "ヨンホン"},      {"6本", "ロッポン"},
        {"10本", "ジュッポン"}, {"1000本", "センボン"}, {"1匹", "イッピキ"},      {"3杯", "サンバイ"},
        {"1分", "イップン"},    {"4分", "ヨンプン"},    {"30分", "サンジュップン"}, {"3泊", "サンパク"},
        {"1発", "イッパツ"},    {"1回", "イッカイ"},    {"3階", "サンガイ"},      {"6個", "ロッコ"},
        {"8歳", "ハッサイ"},    {"20歳", "ハタチ"},     {"5才", "ゴサイ"},        {"3軒", "サンゲン"},
        {"8件", "ハチケン"},    {"1冊", "イッサツ"},    {"3足", "サンゾク"},      {"1着", "イッチャク"},
        {"1台", "イチダイ"},    {"1枚", "イチマイ"},    {"1人", "ヒトリ"},        {"2人", "フタリ"},
        {"4人", "ヨニン"},      {"3つ", "ミッツ"},      {"9つ", "ココノツ"},      {"1日", "ツイタチ"},
        {"2日", "フツカ"},      {"10日", "トーカ"},     {"20日", "ハツカ"},       {"17日", "ジューシチニチ"},
        {"4月", "シガツ"},      {"7月", "シチガツ"},    {"9月", "クガツ"},        {"4時", "ヨジ"},
        {"9時", "クジ"},        {"4年", "ヨネン"},      {"50%", "ゴジュッパーセント"}, {"1ヶ月", "イッカゲツ"},
    });
}

TEST_F(ReadAsWritten, NumbersPricesDatesAndTimes) {
    expect_read_as({
        {"1,234,567", "ヒャクニジューサンマンヨンセンゴヒャクロクジューナナ"},
        {"1400万", "イッセンヨンヒャクマン"},
        {"3.14", "サンテンイチヨン"},
        {"0.5", "レーテンゴ"},
        {"1.5万", "イッテンゴマン"},
        {"-5", "マイナスゴ"},
        {"3,000円", "サンゼンエン"},
        {"¥1,000", "センエン"},
        {"$5", "ゴドル"},
        {"1/2", "ニブンノイチ"},
        {"2027/1/2", "ニセンニジューナナネン/イチガツ/フツカ"},
        {"2027年1月2日", "ニセンニジューナナネン/イチガツ/フツカ"},
        {"二〇二七年", "ニセンニジューナナネン"},
        {"12:30", "ジューニジサンジュップン"},
        {"10〜20人", "ジューカラニジューニン"},
        {"03-1234-5678", "ゼロサン/イチニーサンヨン/ゴーロクナナハチ"},
        {"0312345678", "ゼロサンイチニーサンヨンゴーロクナナハチ"},
        {"第3回", "ダイサンカイ"},
        {"12/25(土)", "ジューニガツ/ニジューゴニチ/ドヨービ"},
        {"3日間", "ミッカカン"},
        {"1日3回", "イチニチ/サンカイ"},
        {"何本", "ナンボン"},
        {"1パック", "イッパック"},
        {"1.5キロ", "イッテンゴキロ"},
        {"3/4", "ヨンブンノサン"},
    });
}

TEST_F(ReadAsWritten, LettersSymbolsAndWordsTheDictionaryLacks) {
    expect_read_as({
        {"NHK", "エヌエイチケー"},
        {"OKです", "オーケーデス"},
        {"A4", "エーヨン"},
        {"XYZ", "エックスワイゼット"},
        {"A&B", "エーアンドビー"},
        {"大人/子供", "オトナ/コドモ"},
        {"25℃", "ニジューゴド"},
        {"info@example.jp", "インフォ/アット/エグザンプル/ドット/ジェーピー"},
        {"https://www.nhk.or.jp/", "エイチティーティーピーエス/コロン/スラッシュ/スラッシュ/ダブリューダブリューダブリュー/ドット/"
                                   "エヌエイチケー/ドット/オア/ドット/ジェーピー/スラッシュ"},
        {"ｺｰﾋｰ", "コーヒー"},
        {"昔々", "ムカシムカシ"},
        {"今日は七夕", "キョーワタナバタ"},
        {"毎日雨が降ります", "マイニチ/アメガフリマス"},
        {"窓が開いた", "マドガアイタ"},
        {"5G", "ゴジー"},
        {"偵伺", "テーシ"},
        {"蹴撃", "シューゲキ"},
        {"弐撃決殺", "ニゲキケッサツ"},
        {"憎嫉", "ゾーシツ"},
        {"これは何ですか", "コレワナンデスカ"},
        {"雨でしょう", "アメデショー"},
        {"せんせい", "センセー"},
    });
    // Marked kana: the dictionary says which は, へ and を are particles and
    // which えい and おう are long; the marks stay on their morae.
    EXPECT_EQ(names("/ワタシワ/トーキョーエ/センセー"), names("わたしは/とうきょ'うへ/せんせ'い"));
    EXPECT_EQ(names("/ハシオ"), names("は'しを"));
    // Katakana are read as said, as readings are written: a long vowel is
    // ー, a ウ a u (オモ'ウ, given back from 思う).
    EXPECT_EQ("t o u k j o u", names("トウキョウ/"));
    EXPECT_EQ("o m o u", names("オモ'ウ"));
}

}  // namespace
