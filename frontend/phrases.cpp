/*
 * Folds the word list in one pass into sentences, opening a phrase at a word that does not join
 * the one before and adding the morae of those that do.
 */
#include "frontend/phrases.h"

namespace murlane {
namespace frontend {

std::vector<sentence> sentences_of(const word_list& words) {
    std::vector<sentence> out;
    sentence current;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const word& w = words[i];
        if (w.kind != word::spoken || w.morae.empty()) continue;
        // A sentence's first word opens a phrase even if it joins, so back() below has one.
        if (!w.joins || current.phrases.empty()) {
            current.phrases.emplace_back();
            current.phrases.back().accent = w.phrase_accent;
            // Room for the phrase's morae at once, not grown word by word.
            std::size_t size = w.morae.size();
            for (std::size_t j = i + 1; j < words.size(); ++j) {
                if (words[j].kind != word::spoken || words[j].morae.empty()) continue;
                if (!words[j].joins) break;
                size += words[j].morae.size();
            }
            current.phrases.back().morae.reserve(size);
        }
        accent_phrase& phrase = current.phrases.back();
        phrase.morae.insert(phrase.morae.end(), w.morae.begin(), w.morae.end());
        // Overwritten by each joining word: the phrase keeps its last word's pause.
        phrase.after = w.after;
        if (w.ends_sentence) {
            current.question = w.question_end;
            out.push_back(std::move(current));
            // The move leaves the contents unspecified; a fresh sentence makes the next word open
            // a phrase.
            current = sentence();
        }
    }
    return out;
}

}  // namespace frontend
}  // namespace murlane
