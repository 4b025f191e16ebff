/*
 * Decides whether a word joins the accent phrase before it, and works out the nucleus of the
 * joined phrase. Both functions judge the phrase by its last word alone, `before`, and keep no
 * state. joined_accent() first has rule_for() pick one entry from the word's rule column, then
 * turns that entry's letter, digit and shift into a mora number.
 */
#include "frontend/accent.h"

#include <cstdlib>

namespace murlane {
namespace frontend {

namespace {

bool is(const std::string& s, const char* t) { return s == t; }

// The rule of `w` for a phrase ended by `before`: the entry naming its part
// of speech, else one naming none; empty when neither is there.
std::string rule_for(const word& before, const word& w) {
    // For "動詞%F2@1/形容詞%F4@-2" after a 形容詞 this gives "F4@-2"; after a 名詞 it gives an empty string.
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
    // After a particle, such a word starts a phrase of its own.
    if (is(w.pos1, "接尾") || is(w.pos1, "非自立")) return !is(before.pos, "助詞");
    if (is(w.pos, "動詞") && is(before.pos1, "サ変接続") && (is(w.base, "する") || is(w.base, "できる")))
        return true;
    if (is(w.pos, "名詞") && is(before.pos, "名詞")) return true;
    return false;
}

int joined_accent(int accent, int morae, const word& before, const word& w) {
    const std::string rule = rule_for(before, w);
    // An empty or one-letter rule has no digit to read, so the nucleus stays.
    if (rule.size() < 2) return accent;
    const char kind = rule[0];
    const int number = rule[1] - '0';
    const std::size_t at = rule.find('@');
    const int shift = at == std::string::npos ? 0 : std::atoi(rule.c_str() + at + 1);
    // A shift to before the phrase's first mora puts the nucleus there.
    const auto moved = [&](int nucleus) { return nucleus < 1 ? 1 : nucleus; };
    if (kind == 'C') {
        switch (number) {
        // `morae` doesn't count `w` yet: 3 morae and a word with nucleus 2 give 5.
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
        // With F4@-2, 5 morae give 3; 2 morae give 0, which would mean no nucleus, so it becomes
        // 1.
        case 4: return moved(morae + shift);
        case 5: return 0;
        default: return accent;
        }
    }
    return accent;
}

}  // namespace frontend
}  // namespace murlane
