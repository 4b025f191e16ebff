#include "frontend/accent.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "frontend/numbers.h"
#include "frontend/utf8.h"

namespace murlane {
namespace frontend {

namespace {

// Whether `s` is the literal `t`: the sizes first, since most differ, so
// that the rules cost a few instructions a word.
template <std::size_t size>
bool is(std::string_view s, const char (&t)[size]) {
    return s.size() == size - 1 && std::memcmp(s.data(), t, size - 1) == 0;
}

bool is_spoken(const word& w) { return w.kind == word::spoken && !w.morae.empty(); }

// The particle か, or kana read without the dictionary ending in か.
bool ends_in_ka(const word& w) {
    const mora& end = w.morae.back();
    const bool ka = end.kind == mora::syllable && end.consonant == "k" && end.glide.empty() && end.vowel == 'a';
    return ka && (w.pos.empty() || (w.pos == "助詞" && w.morae.size() == 1));
}

constexpr std::size_t none = static_cast<std::size_t>(-1);

// The rule of `w` for a phrase ended by `before`: the entry naming its part
// of speech, else one naming none; empty when neither is there. An
// interjection ends a phrase as a noun does (お疲れ様/です).
std::string_view rule_for(const word& before, const word& w) {
    const std::string_view pos = is(before.pos, "感動詞") ? std::string_view("名詞") : before.pos;
    const std::string_view rule = w.rule;
    std::size_t plain = std::string_view::npos, plain_end = 0;
    for (std::size_t start = 0; start <= rule.size();) {
        std::size_t end = rule.find('/', start);
        if (end == std::string_view::npos) end = rule.size();
        const std::size_t percent = rule.find('%', start);
        if (percent == std::string_view::npos || percent > end) {
            if (plain == std::string_view::npos && end > start && rule.compare(start, end - start, "*") != 0) {
                plain = start;
                plain_end = end;
            }
        } else if (percent - start == pos.size() && rule.compare(start, pos.size(), pos) == 0) {
            return rule.substr(percent + 1, end - percent - 1);
        }
        start = end + 1;
    }
    return plain == std::string_view::npos ? std::string_view() : rule.substr(plain, plain_end - plain);
}

template <typename... Names>
bool is_any(std::string_view s, const Names&... names) {
    bool found = false;
    for (bool match : {is(s, names)...}) found = found || match;
    return found;
}

// The particle て or で that ties a verb to the one after it (読んで/いる).
bool is_te(const word& w) {
    return is(w.pos, "助詞") && is(w.pos1, "接続助詞") && is_any(w.surface, "て", "で");
}

// A verb or adjective that only follows another: いる, しまう, くださる, ほしい.
bool is_dependent(const word& w) { return is_any(w.pos, "動詞", "形容詞") && is(w.pos1, "非自立"); }

bool is_continuative(const word& w) { return w.conjugation_form.rfind("連用", 0) == 0; }

// A word's nucleus as it is said in its form: an adjective's moves back a
// mora before -かった and -ければ (さむ'い, さ'むかった, や'すければ). The verbs
// that follow て without a nucleus of their own have none, though the
// dictionary gives some one (わすれてしまう, かしてあげる, あけておく).
int own_accent(const word& w) {
    if (is_dependent(w) && is_any(w.base, "いる", "おく", "しまう", "あげる", "もらう", "くれる", "やる")) return 0;
    // A greeting in the imperative of なさる or いらっしゃる falls where the
    // imperative does, on the mora before い (おやすみなさ'い,
    // いってらっしゃ'い), though the dictionary gives it none.
    const auto ends_with = [&w](std::string_view end) {
        return w.pronunciation.size() >= end.size() &&
               w.pronunciation.compare(w.pronunciation.size() - end.size(), end.size(), end) == 0;
    };
    if (is(w.pos, "感動詞") && w.accent == 0 && w.morae.size() > 2 && (ends_with("ナサイ") || ends_with("ッシャイ")))
        return static_cast<int>(w.morae.size()) - 1;
    const bool moves = is(w.pos, "形容詞") && w.accent >= 2 &&
                       (w.conjugation_form.rfind("連用タ", 0) == 0 || w.conjugation_form.rfind("仮定", 0) == 0);
    return moves ? w.accent - 1 : w.accent;
}

// The endings after which a verb says its past and て forms: て, で, た, だ,
// たら, たり.
bool is_past_or_te(const word& w) {
    return is_te(w) || (is(w.base, "た") && is(w.pos, "助動詞")) || (is(w.surface, "たり") && is(w.pos, "助詞"));
}

// A verb's past and て forms: a nucleus falls no later than two morae before
// the form's end (た'べる, た'べた; よ'む, よ'んだ), at the least on its first
// mora (み'た); a verb without one has none before た and て (いった), but
// たら and たり bring theirs (いった'ら).
int past_accent(int accent, int morae, const word& w) {
    if (accent == 0) return is_te(w) || is(w.surface, "た") || is(w.surface, "だ") ? 0 : morae + 1;
    const int latest = morae - 1 < 1 ? 1 : morae - 1;
    return accent < latest ? accent : latest;
}

// A number, or a number read with its counter as one word (2日 ふつか).
bool is_number(const word& w) {
    std::size_t at = 0;
    return is(w.pos1, "数") || (!w.surface.empty() && is_digit(next_code_point(w.surface, at)));
}

// ン, ッ and ー carry no nucleus.
bool is_special(const mora& m) { return m.kind != mora::syllable; }

// Moves the nucleus of the phrase that starts at `head` off a special
// mora, one mora back at a time (東京都: トーキョー'ト, トーキョ'ート).
void off_special_morae(word_list& words, std::size_t head) {
    int& accent = words[head].phrase_accent;
    if (words[head].marked) return;  // as the text marked it
    while (accent > 1) {
        int index = accent - 1;
        const mora* nucleus = nullptr;
        for (std::size_t i = head; i < words.size() && nucleus == nullptr; ++i) {
            const word& w = words[i];
            if (!is_spoken(w)) continue;
            if (i != head && !w.joins) break;
            if (index < static_cast<int>(w.morae.size())) nucleus = &w.morae[static_cast<std::size_t>(index)];
            else index -= static_cast<int>(w.morae.size());
        }
        if (nucleus == nullptr || !is_special(*nucleus)) return;
        --accent;
    }
}

}  // namespace

bool joins(const word& before, const word& w) {
    // Kana read without the dictionary: each word is a phrase of its own.
    if (before.pos.empty() || w.pos.empty()) return false;
    // Words join unless a rule parts them; later rules overrule earlier ones.
    bool join = true;
    const bool noun_before = is(before.pos, "名詞");
    // An adjective or a verb and the noun it qualifies (高い/山, 読む/本).
    if (is_any(before.pos, "形容詞", "動詞") && is(w.pos, "名詞")) join = false;
    if (is(before.pos, "動詞") && is(w.pos, "形容詞")) join = false;
    // An adjective's く and the verb it qualifies (はやく/おきる), but for
    // なる and する (たかくなる).
    if (is(before.pos, "形容詞") && is(before.conjugation_form, "連用テ接続") && is(w.pos, "動詞") &&
        is(w.pos1, "自立") && !is_any(w.base, "なる", "する"))
        join = false;
    // Adverbs, conjunctions and adnominals stand alone, as do nouns used as
    // adverbs (今/何時).
    if (is_any(w.pos, "副詞", "接続詞", "連体詞") || is_any(before.pos, "副詞", "接続詞", "連体詞")) join = false;
    if ((noun_before && is(before.pos1, "副詞可能")) || (is(w.pos, "名詞") && is(w.pos1, "副詞可能"))) join = false;
    // Particles and auxiliaries join the word they follow; what follows
    // them starts a phrase...
    if (is_any(w.pos, "助詞", "助動詞")) join = true;
    else if (is_any(before.pos, "助詞", "助動詞")) join = false;
    if (is(before.pos1, "接尾") && is(w.pos, "名詞")) join = false;
    // ...but for a dependent verb or adjective after a continuative form or
    // after て and で (読んでください, 降っている, 忘れてしまう).
    if (is_dependent(w) && ((is_any(before.pos, "動詞", "形容詞") && is_continuative(before)) || is_te(before) ||
                            (is(w.pos, "動詞") && noun_before && is(before.pos1, "サ変接続"))))
        join = true;
    // So do a noun used as an adverb after a counter (4年前), the nouns
    // that only follow a clause (よむのが, くるはず, のんだほう), the そう and
    // よう of hearsay and likeness (ふるそうだ, ふるようだ) and the しれる of
    // かもしれない.
    if (is(w.pos1, "副詞可能") && (is(before.pos2, "助数詞") || is_number(before))) join = true;
    if (is(w.pos, "名詞") && is(w.pos1, "非自立") &&
        (is_any(w.surface, "の", "ん") || is_any(before.pos, "動詞", "形容詞") ||
         (is(before.pos, "助動詞") && !is(before.conjugation_type, "特殊・ダ"))))
        join = true;
    if (is(w.pos, "名詞") && is(w.pos2, "助動詞語幹") && is_any(before.pos, "動詞", "形容詞", "助動詞")) join = true;
    if (is(w.base, "しれる") && is(before.surface, "かも")) join = true;
    // A noun and a verb or adjective after it are two phrases, but for する,
    // できる and a dependent verb after a verbal noun (勉強する, お待ちください).
    if (noun_before && (is_any(w.pos, "動詞", "形容詞") || is(w.pos1, "形容動詞語幹"))) join = false;
    if (noun_before && is(before.pos1, "サ変接続") && is(w.pos, "動詞") &&
        (is_any(w.base, "する", "できる") || is(w.pos1, "非自立")))
        join = true;
    if (is(w.pos, "記号") || is(before.pos, "記号")) join = false;
    // A prefix starts a phrase; a surname and a given name are two.
    if (is(w.pos, "接頭詞")) join = false;
    if (is(before.pos3, "姓") && is(w.pos, "名詞")) join = false;
    if (noun_before && is(w.pos3, "名")) join = false;
    // Suffixes and counters join what they follow (東京都, 3本); a number
    // starts a phrase but after a prefix or another number (1月/2日, 第1).
    if (is(w.pos1, "接尾")) join = true;
    if (is_number(w) && !is(before.pos1, "数") && !is(before.pos, "接頭詞")) join = false;
    // ございます after a greeting is a phrase of its own (おはよう/ございます,
    // ありがとう/ございます, which the dictionary keeps as one word of two).
    if ((w.base.rfind("ござ", 0) == 0 || w.surface.rfind("ござ", 0) == 0) && is(before.pos, "感動詞")) join = false;
    return join;
}

namespace {

// The nucleus of the phrase once `w` has joined it, where the forms of
// verbs and adjectives and the words that follow them decide it; -1 where
// the joining rules do.
int form_accent(int accent, int morae, const word& before, const word& w) {
    const int size = static_cast<int>(w.morae.size());
    // A dependent verb after て or で keeps a nucleus the phrase has, else
    // brings its own (読'んでください, すわってくださ'い), as do a dependent
    // verb after a verbal noun (おまちくださ'い), できる after one
    // (べんきょうでき'る) and a noun that only follows a clause (く'るはず,
    // いったほ'う; one whose own falls on its last mora brings none:
    // すること).
    const bool clause_noun = is(w.pos, "名詞") && is(w.pos1, "非自立") && !is_any(w.surface, "の", "ん") &&
                             is_any(before.pos, "動詞", "形容詞", "助動詞");
    if (clause_noun && own_accent(w) == size) return accent;
    const bool keeps_or_brings =
        (is_dependent(w) && (is_te(before) || is(before.pos1, "サ変接続"))) || clause_noun ||
        (is(w.base, "できる") && is(before.pos1, "サ変接続"));
    if (keeps_or_brings) return accent != 0 || own_accent(w) == 0 ? accent : morae + own_accent(w);
    // The past and the ければ of ない and of an adjective without a nucleus
    // fall two morae before their end (いかな'かった, あかる'ければ).
    const bool flat_adjective_like =
        accent == 0 && ((is(before.pos, "助動詞") && is(before.base, "ない")) || is(before.pos, "形容詞"));
    if (flat_adjective_like && ((is(w.base, "た") && is(w.pos, "助動詞")) ||
                                (is(w.surface, "ば") && before.conjugation_form.rfind("仮定", 0) == 0)))
        return morae - 2 < 1 ? 1 : morae - 2;
    // An adjective's nucleus moves back a mora before ない, as before
    // かった (た'かくない).
    const bool own_of_before = accent > morae - static_cast<int>(before.morae.size());
    if (is(w.base, "ない") && is(w.pos, "助動詞") && is(before.pos, "形容詞") && own_of_before && accent >= 2)
        return accent - 1;
    if (!is(before.pos, "動詞")) return -1;
    if (is_past_or_te(w)) return past_accent(accent, morae, w);
    // Its dictionary form ends in a mora that carries no nucleus (る, す).
    const int stem = w.conjugation_form.rfind("基本", 0) == 0 ? size - 1 : size;
    if (is_dependent(w) && is_continuative(before)) {
        // ちゃう is てしまう (た'べちゃう).
        if (is_any(w.base, "ちゃう", "じゃう")) return past_accent(accent, morae, w);
        // A compound verb or adjective falls on its last word (たべすぎ'る,
        // よみはじめ'る, わかりやす'い, わかりや'すかった).
        if (own_accent(w) != 0) return morae + own_accent(w);
        if (is(w.pos, "動詞")) return morae + stem;
    }
    // (ら)れる and (さ)せる make a verb of their own, its nucleus on their
    // last mora but る (たべられ'る, たべられ'ます), none where the verb had
    // none (よばれる).
    if (is(w.pos, "動詞") && is(w.pos1, "接尾")) return accent == 0 ? 0 : morae + stem;
    return -1;
}

// The joining rule of `w` after `before`: the dictionary's, but where Tokyo
// speech follows another.
std::string_view rule_of(int accent, int morae, const word& before, const word& w) {
    // After a prefix its own rule decides (お酒: おさけ).
    if (is(before.pos, "接頭詞") && !before.rule.empty() && before.rule[0] == 'P') return before.rule;
    // ます falls on ま (いきま'す, ござい/ま'す), but keeps a nucleus after
    // a dependent verb (ふ'っています, おくれていま'す) unless the dependent
    // verb brought it (いってくる, いってきま'す).
    if (is(w.base, "ます") && is(w.pos, "助動詞")) {
        const bool own_of_before = accent > morae - static_cast<int>(before.morae.size());
        return (is_dependent(before) && !own_of_before) || is(before.pos, "助詞") ? "F2@1" : "F4@1";
    }
    // The ん of ません falls on せ (のみませ'ん).
    if (is(w.base, "ん") && is(before.base, "ます")) return "F4@0";
    // The そう of a look falls on そ (ふりそ'う, たかそ'う), a station's name
    // on え (とうきょうえ'き).
    if ((is(w.base, "そう") && is(w.pos1, "接尾") && is_any(before.pos, "動詞", "形容詞")) ||
        (is(w.base, "駅") && is(w.pos1, "接尾")))
        return "C2";
    // 〜的 and a language's 〜語 are said without a nucleus (けいざいてき,
    // ちゅうごくご).
    if (is_any(w.base, "的", "語") && is(w.pos1, "接尾")) return "C4";
    // だけ and まで keep the nucleus of the noun before them, or its want
    // of one (い'っぷんだけ, がっこうまで), as さ and the の of a clause or a
    // question keep the word's (な'がさ, おもさ, よ'むのが, いくの), and
    // かもしれない what it follows (ふ'るかもしれない).
    if ((is_any(w.base, "だけ", "まで") && is(before.pos, "名詞")) ||
        (is(w.base, "さ") && is(w.pos1, "接尾") && is(before.pos, "形容詞")) ||
        (is_any(w.pos1, "非自立", "終助詞") && is_any(w.surface, "の", "ん") && is_any(before.pos, "動詞", "形容詞")) ||
        (is(w.base, "ない") && is(before.base, "しれる")))
        return "F1";
    // ないで and ず keep a verb without a nucleus without one (わすれないで,
    // いわずに).
    if (is_any(w.base, "ない", "ぬ") && is(w.pos, "助動詞") && is(before.pos, "動詞") && accent == 0) return "F3@0";
    // でしょう falls on しょ after a phrase without one (いくでしょ'う).
    if (is(w.base, "です") && w.surface == "でしょ" && !is(before.pos, "形容詞")) return "F2@2";
    // An adjective's past keeps the nucleus its form moved back (さ'むかった).
    if (is(w.base, "た") && is(before.pos, "形容詞") && own_accent(before) != 0) return "F1";
    // The う of the volitional falls on the mora before it (いこ'う,
    // あいましょ'う).
    if (is(w.base, "う") && is(w.pos, "助動詞") && (is(before.pos, "動詞") || is(before.base, "ます"))) return "F4@0";
    return rule_for(before, w);
}

}  // namespace

int joined_accent(int accent, int morae, const word& before, const word& w) {
    const int by_form = form_accent(accent, morae, before, w);
    if (by_form >= 0) return by_form;
    const std::string_view rule = rule_of(accent, morae, before, w);
    if (rule.size() < 2) return accent;
    const char kind = rule[0];
    const int number = leading_number(rule.substr(1));
    const std::size_t at = rule.find('@');
    const int shift = at == std::string_view::npos ? 0 : leading_number(rule.substr(at + 1));
    // A shift to before the phrase's first mora puts the nucleus there.
    const auto moved = [&](int nucleus) { return nucleus < 1 ? 1 : nucleus; };
    const int own = own_accent(w) == 0 ? 0 : morae + own_accent(w);
    if (kind == 'C') {
        switch (number) {
        case 1: return own;
        case 2: return morae + 1;
        case 3: return morae;
        case 4: return 0;
        default: return accent;
        }
    }
    if (kind == 'F') {
        switch (number) {
        case 2: return accent == 0 ? moved(morae + shift) : accent;
        case 3: return accent != 0 ? moved(morae + shift) : accent;
        case 4: return moved(morae + shift);
        case 5: return 0;
        default: return accent;
        }
    }
    // After a prefix.
    if (kind == 'P') {
        switch (number) {
        case 1: return own;
        case 2: return w.accent == 0 ? morae + 1 : own;
        case 6: return 0;
        case 14: return w.accent != 0 ? own : accent;
        default: return accent;
        }
    }
    return accent;
}

void set_accent_phrases(word_list& words) {
    std::size_t last = none;  // the last spoken word of the sentence so far
    std::size_t ended = none;  // the last word of the sentence that ended last
    int line_ends = 0;         // since that sentence ended: two make a blank line
    bool new_phrase = true;
    for (std::size_t i = 0; i < words.size(); ++i) {
        word& w = words[i];
        switch (w.kind) {
        case word::spoken:
            if (w.morae.empty()) break;
            w.joins = !new_phrase && last != none && joins(words[last], w);
            w.after = boundary::none;
            w.ends_sentence = w.question_end = false;
            last = i;
            ended = none;
            new_phrase = false;
            break;
        case word::gap:
            new_phrase = true;
            break;
        case word::pause:
            if (last != none) words[last].after = boundary::comma;
            new_phrase = true;
            break;
        case word::sentence_end:
        case word::question:
            if (last != none) {
                words[last].after = boundary::sentence;
                words[last].ends_sentence = true;
                words[last].question_end = w.kind == word::question || ends_in_ka(words[last]);
                ended = last;
                line_ends = 0;
            }
            if (w.surface == "\n" && ++line_ends == 2 && ended != none) words[ended].after = boundary::paragraph;
            last = none;
            new_phrase = true;
            break;
        }
    }
    if (last != none) {
        words[last].ends_sentence = true;
        words[last].question_end = ends_in_ka(words[last]);
    }
}

void set_accent_types(word_list& words) {
    std::size_t head = none, before = none;
    int morae = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        word& w = words[i];
        if (!is_spoken(w)) continue;
        const int size = static_cast<int>(w.morae.size());
        if (!w.joins || head == none) {
            if (head != none) off_special_morae(words, head);
            head = i;
            morae = size;
            w.phrase_accent = own_accent(w) > size ? size : own_accent(w);
        } else {
            int& accent = words[head].phrase_accent;
            accent = joined_accent(accent, morae, words[before], w);
            morae += size;
            if (accent > morae) accent = morae;
        }
        before = i;
    }
    if (head != none) off_special_morae(words, head);
}

}  // namespace frontend
}  // namespace murlane
