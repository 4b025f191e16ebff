#include "frontend/devoicing.h"

#include <string>
#include <vector>

namespace murlane {
namespace frontend {

namespace {

bool voiceless(const phone_name& c) {
    static constexpr phone_name names[] = {"k", "s", "S", "t", "tS", "ts", "h", "f", "p"};
    for (const phone_name& n : names)
        if (c == n) return true;
    return false;
}

// A mora in its sentence.
struct slot {
    mora* m;
    bool nucleus;      // of its phrase
    bool pause_after;  // the last of a phrase a pause ends
};

// The consonant that starts the mora at `i`, counting っ as the consonant
// after it.
const phone_name* onset(const std::vector<slot>& slots, std::size_t i) {
    while (i < slots.size() && slots[i].m->kind == mora::geminate) ++i;
    if (i >= slots.size() || slots[i].m->kind != mora::syllable) return nullptr;
    return &slots[i].m->consonant;
}

void devoice_sentence(std::vector<slot>& slots) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        mora& m = *slots[i].m;
        if (m.kind != mora::syllable || (m.vowel != 'i' && m.vowel != 'u') || !m.glide.empty() ||
            !voiceless(m.consonant) || slots[i].nucleus)
            continue;
        if (i > 0 && slots[i - 1].m->devoiced) continue;
        if (i + 1 < slots.size() && slots[i + 1].m->kind == mora::long_vowel) continue;
        const bool pause_after = slots[i].pause_after;
        const phone_name* next = pause_after ? nullptr : onset(slots, i + 1);
        const bool final_su = m.consonant == "s" && m.vowel == 'u' && (pause_after || i + 1 == slots.size());
        m.devoiced = (next != nullptr && voiceless(*next)) || final_su;
    }
}

}  // namespace

void devoice(word_list& words) {
    std::vector<slot> slots;
    int accent = 0;  // of the phrase being read
    int index = 0;   // the next mora's, in its phrase
    for (word& w : words) {
        if (w.kind != word::spoken || w.morae.empty()) continue;
        if (!w.joins || slots.empty()) {
            accent = w.phrase_accent;
            index = 0;
        }
        for (std::size_t k = 0; k < w.morae.size(); ++k) {
            const bool last = k + 1 == w.morae.size() && w.after != boundary::none;
            slots.push_back({&w.morae[k], ++index == accent, last});
        }
        if (w.ends_sentence) {
            devoice_sentence(slots);
            slots.clear();
        }
    }
    devoice_sentence(slots);
}

}  // namespace frontend
}  // namespace murlane
