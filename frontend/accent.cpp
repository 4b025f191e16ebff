#include "frontend/accent.h"

#include <cstdlib>

namespace murlane {
namespace frontend {

namespace {

bool is(const std::string& s, const char* t) { return s == t; }

bool is_spoken(const word& w) { return w.kind == word::spoken && !w.morae.empty(); }

// The particle か, or kana read without the dictionary ending in か.
bool ends_in_ka(const word& w) {
    const mora& end = w.morae.back();
    const bool ka = end.kind == mora::syllable && end.consonant == "k" && end.glide.empty() && end.vowel == 'a';
    return ka && (w.pos.empty() || (w.pos == "助詞" && w.morae.size() == 1));
}

constexpr std::size_t none = static_cast<std::size_t>(-1);

// The rule of `w` for a phrase ended by `before`: the entry naming its part
// of speech, else one naming none; empty when neither is there.
std::string rule_for(const word& before, const word& w) {
    std::string plain;
    std::size_t start = 0;
    while (start <= w.rule.size()) {
        std::size_t end = w.rule.find('/', start);
        if (end == std::string::npos) end = w.rule.size();
        const std::string entry = w.rule.substr(start, end - start);
        const std::size_t percent = entry.find('%');
        if (percent == std::string::npos) {
            if (plain.empty() && entry != "*") plain = entry;
        } else if (entry.compare(0, percent, before.pos) == 0) {
            return entry.substr(percent + 1);
        }
        start = end + 1;
    }
    return plain;
}

}  // namespace

bool joins(const word& before, const word& w) {
    if (is(before.pos, "接頭詞")) return true;
    if (is(w.pos, "助詞") || is(w.pos, "助動詞")) return true;
    if (is(w.pos1, "接尾") || is(w.pos1, "非自立")) return !is(before.pos, "助詞");
    if (is(w.pos, "動詞") && is(before.pos1, "サ変接続") && (is(w.base, "する") || is(w.base, "できる")))
        return true;
    if (is(w.pos, "名詞") && is(before.pos, "名詞")) return true;
    return false;
}

int joined_accent(int accent, int morae, const word& before, const word& w) {
    const std::string rule = rule_for(before, w);
    if (rule.size() < 2) return accent;
    const char kind = rule[0];
    const int number = rule[1] - '0';
    const std::size_t at = rule.find('@');
    const int shift = at == std::string::npos ? 0 : std::atoi(rule.c_str() + at + 1);
    // A shift to before the phrase's first mora puts the nucleus there.
    const auto moved = [&](int nucleus) { return nucleus < 1 ? 1 : nucleus; };
    if (kind == 'C') {
        switch (number) {
        case 1: return w.accent == 0 ? 0 : morae + w.accent;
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
    return accent;
}

void set_accent_phrases(word_list& words) {
    std::size_t last = none;  // the last spoken word of the sentence so far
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
            }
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
            head = i;
            morae = size;
            w.phrase_accent = w.accent > size ? size : w.accent;
        } else {
            int& accent = words[head].phrase_accent;
            accent = joined_accent(accent, morae, words[before], w);
            morae += size;
            if (accent > morae) accent = morae;
        }
        before = i;
    }
}

}  // namespace frontend
}  // namespace murlane
