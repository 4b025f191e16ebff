// Each kanji's own reading, for a run of kanji the dictionary does not know
// as a word (偵伺 テイシ): learnt from the dictionary's words, its nouns of
// one kanji and the two-kanji compounds whose reading splits into two
// on-readings (探偵 タン|テイ, 偵察 テイ|サツ); the reading most of them give.
#pragma once

#include <map>
#include <string>

namespace murlane {
namespace frontend {

// Readings learnt word by word.
class kanji_table {
public:
    // One word of the dictionary: its written form, its reading in
    // katakana, and whether it is a noun.
    void learn(const std::string& written, const std::string& reading, bool noun);

    // The reading most words gave the kanji `c`, in katakana; empty for none.
    std::string reading_of(long c) const;

private:
    std::map<long, std::map<std::string, double>> votes_;
};

// The reading of the kanji `c` from the process's dictionary (its sys.dic,
// read through once at the first call, a piece at a time, and kept as a
// table); empty when it gives none or cannot be read.
std::string kanji_reading(long c);

}  // namespace frontend
}  // namespace murlane
