#include "frontend/kanji_readings.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "frontend/dictionary.h"
#include "frontend/utf8.h"
#include "platform/platform.h"

namespace murlane {
namespace frontend {

namespace {

bool is_kanji(long c) { return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF); }

// A reading cut into morae, a small kana with the one before it.
std::vector<std::string> morae_of(const std::string& katakana) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < katakana.size();) {
        const std::size_t start = at;
        const long c = next_code_point(katakana, at);
        const bool small = c == 0x30E3 || c == 0x30E5 || c == 0x30E7 || (c >= 0x30A1 && c <= 0x30A9 && c % 2 == 1);
        if (c < 0x30A1 || c > 0x30FC) return {};  // not katakana
        if (small && !out.empty()) out.back().append(katakana, start, at - start);
        else out.emplace_back(katakana, start, at - start);
    }
    return out;
}

// What an on-reading looks like: one mora, or two whose second is one of
// ン イ ウ ク キ ツ チ (テイ, コウ, ゲキ, サツ); ッ before the next kanji's
// consonant (シッ of シット) counts, but less.
double on_reading_weight(const std::vector<std::string>& m, std::size_t from, std::size_t to) {
    if (to - from == 1) return 1;
    if (to - from != 2) return 0;
    static constexpr const char* seconds[] = {"ン", "イ", "ウ", "ク", "キ", "ツ", "チ"};
    for (const char* s : seconds)
        if (m[from + 1] == s) return 1;
    return m[from + 1] == "ッ" ? 0.3 : 0;
}

std::string joined(const std::vector<std::string>& m, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) out += m[i];
    return out;
}

// The process's table, read from the dictionary once. Its lock is made
// anew in the child of a fork that another thread made while it held it
// (that thread is gone, its hold is not): never freed.
struct kept_table {
    std::mutex* lock = new std::mutex;
    bool read = false;
    kanji_table table;
};
// Never freed, so that a thread still reading while the process exits
// finds it whole.
kept_table& kept = *new kept_table;

// One feature line of sys.dic: "名詞,一般,*,*,*,*,探偵,タンテイ,タンテー,0/4,C2".
void learn_features(kanji_table& table, const char* line, std::size_t size) {
    const char* columns[9];
    std::size_t lengths[9];
    std::size_t n = 0;
    const char* field = line;
    const char* const end = line + size;
    while (n < 9) {
        const char* comma = static_cast<const char*>(std::memchr(field, ',', static_cast<std::size_t>(end - field)));
        if (comma == nullptr) comma = end;
        columns[n] = field;
        lengths[n++] = static_cast<std::size_t>(comma - field);
        if (comma == end) break;
        field = comma + 1;
    }
    if (n < 8) return;
    // Only written forms of one or two kanji (three bytes each) are of use.
    if (lengths[6] != 3 && lengths[6] != 6) return;
    const std::string written(columns[6], lengths[6]);
    table.learn(written, std::string(columns[7], lengths[7]), lengths[0] == 6 && std::memcmp(columns[0], "名詞", 6) == 0);
}

// sys.dic: a header, the double array and the tokens, then the feature
// lines, each ended by a NUL; read in pieces, so that the memory it takes
// is the piece's and the table's.
void read_dictionary(kanji_table& table) {
    namespace platform = murlane::platform;
    const std::string path = folder_of_dictionary() + "sys.dic";
    const platform::file_handle file = platform::calls.open_read(path.c_str(), nullptr);
    if (file == platform::no_file) return;
    constexpr std::size_t header_size = 72;
    unsigned char header[header_size];
    std::vector<char> piece(1 << 16);
    const auto read_exactly = [&](void* to, std::size_t size) {
        std::size_t got = 0;
        while (got < size) {
            const long n = platform::calls.read(file, static_cast<char*>(to) + got, size - got);
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    };
    const auto word_at = [&header](std::size_t i) {
        return static_cast<unsigned long>(header[i]) | static_cast<unsigned long>(header[i + 1]) << 8 |
               static_cast<unsigned long>(header[i + 2]) << 16 | static_cast<unsigned long>(header[i + 3]) << 24;
    };
    if (read_exactly(header, header_size) && word_at(4) == 102) {
        // Past the double array and the tokens.
        unsigned long skip = word_at(24) + word_at(28);
        unsigned long features = word_at(32);
        bool ok = true;
        while (skip > 0 && ok) {
            const std::size_t n = skip < piece.size() ? skip : piece.size();
            ok = read_exactly(piece.data(), n);
            skip -= static_cast<unsigned long>(n);
        }
        std::string line;
        while (features > 0 && ok) {
            const std::size_t n = features < piece.size() ? features : piece.size();
            ok = read_exactly(piece.data(), n);
            features -= static_cast<unsigned long>(n);
            for (std::size_t i = 0; ok && i < n; ++i) {
                if (piece[i] != '\0') {
                    if (line.size() < 1024) line += piece[i];
                    continue;
                }
                learn_features(table, line.data(), line.size());
                line.clear();
            }
        }
    }
    platform::calls.close(file);
}

}  // namespace

void kanji_table::learn(const std::string& written, const std::string& reading, bool noun) {
    std::vector<long> kanji;
    for (std::size_t at = 0; at < written.size();) {
        const long c = next_code_point(written, at);
        if (!is_kanji(c)) return;
        kanji.push_back(c);
    }
    const std::vector<std::string> m = morae_of(reading);
    if (m.empty()) return;
    if (kanji.size() == 1) {
        // A noun of one kanji, if it sounds like an on-reading (決 ケツ), not
        // a verb's or an adjective's stem (殺 コロセ, 憎 ニク).
        const double w = noun ? on_reading_weight(m, 0, m.size()) : 0;
        if (w > 0) votes_[kanji[0]][reading] += w;
        return;
    }
    if (kanji.size() != 2 || m.size() < 2) return;
    // Each way the reading splits into two on-readings shares one vote.
    std::vector<std::size_t> cuts;
    for (std::size_t cut = 1; cut < m.size(); ++cut)
        if (on_reading_weight(m, 0, cut) > 0 && on_reading_weight(m, cut, m.size()) > 0) cuts.push_back(cut);
    for (std::size_t cut : cuts) {
        const double share = 1.0 / static_cast<double>(cuts.size());
        votes_[kanji[0]][joined(m, 0, cut)] += share * on_reading_weight(m, 0, cut);
        votes_[kanji[1]][joined(m, cut, m.size())] += share * on_reading_weight(m, cut, m.size());
    }
}

std::string kanji_table::reading_of(long c) const {
    const auto found = votes_.find(c);
    if (found == votes_.end()) return std::string();
    std::string best;
    double most = 0;
    for (const auto& vote : found->second) {
        if (vote.second > most) {
            most = vote.second;
            best = vote.first;
        }
    }
    return best;
}

namespace {

// In the child of a fork: a table another thread was building is let go
// and read again when next needed.
void after_fork_in_child() {
    if (kept.lock->try_lock()) {
        kept.lock->unlock();
        return;
    }
    kept.lock = new std::mutex;
    kept.read = false;
    kept.table = kanji_table();
}

}  // namespace

std::string kanji_reading(long c) {
    static const bool forks_handled = (platform::calls.at_fork_child(after_fork_in_child), true);
    (void)forks_handled;
    std::lock_guard<std::mutex> hold(*kept.lock);
    if (!kept.read) {
        read_dictionary(kept.table);
        kept.read = true;
    }
    return kept.table.reading_of(c);
}

}  // namespace frontend
}  // namespace murlane
