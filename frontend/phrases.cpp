#include "frontend/phrases.h"

namespace murlane {
namespace frontend {

std::vector<sentence> sentences_of(const word_list& words) {
    std::vector<sentence> out;
    sentence current;
    for (const word& w : words) {
        if (w.kind != word::spoken || w.morae.empty()) continue;
        if (!w.joins || current.phrases.empty()) {
            current.phrases.emplace_back();
            current.phrases.back().accent = w.phrase_accent;
        }
        accent_phrase& phrase = current.phrases.back();
        phrase.morae.insert(phrase.morae.end(), w.morae.begin(), w.morae.end());
        phrase.after = w.after;
        if (w.ends_sentence) {
            current.question = w.question_end;
            out.push_back(std::move(current));
            current = sentence();
        }
    }
    return out;
}

}  // namespace frontend
}  // namespace murlane
