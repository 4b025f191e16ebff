#include "frontend/jp1_diphones.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace murlane {
namespace frontend {

namespace {

// jp1's diphones, by their first phone: the 380 of its database's index
// (its README counts 379), as the real library reads them. A, E, I, O and
// U are phones of its own that murlane never writes.
struct diphones_from {
    phone_name left;
    const char* rights;  // separated by single blanks
};
constexpr diphones_from jp1_diphones[] = {
    {"_", "a i u e o b t d k g s S m n w j rr tS dZ h p ts f z v G _"},
    {"a", "A _ a i u e o b t d k g s S m n w j rr tS dZ h p ts f N z v Qt Qp Qk QS Qs Qd G"},
    {"b", "a i u e o j"},
    {"d", "a i u e o j"},
    {"dZ", "a i u e o"},
    {"e", "E _ a i u e o b t d k g s S m n w j rr tS dZ h p ts f N z v Qt Qp Qk QS Qs Qd G"},
    {"f", "a i u e o"},
    {"G", "a i u e o"},
    {"g", "a i u e o j"},
    {"h", "a i u e o j"},
    {"i", "I _ a i u e o b t d k g s S m n w j rr tS dZ h p ts f N z v Qt Qp Qk QS Qs Qd G"},
    {"j", "a i u e o"},
    {"k", "_ a i u e o j t s S p"},
    {"m", "a i u e o j"},
    {"N", "_ a i u e o b t d k g s S m n w j rr tS dZ h p ts z v"},
    {"n", "i a u e o j"},
    {"o", "O _ a i u e o b t d k g s S m n w j rr tS dZ h p ts f N z Qt Qp Qk G"},
    {"p", "a i u e o j"},
    {"Qd", "o"},
    {"Qk", "a i u e o ts"},
    {"Qp", "a i u e o"},
    {"QS", "a i u o t ts"},
    {"Qs", "a e o"},
    {"Qt", "a e o"},
    {"QtS", "a i o k"},
    {"Qts", "u"},
    {"rr", "a i u e o j"},
    {"S", "_ a i u e o t k s ts"},
    {"s", "_ a i u e o t k p"},
    {"t", "a i u e o"},
    {"tS", "_ a i u e o t k p"},
    {"ts", "_ u t k S"},
    {"u", "U _ a i u e o b t d k g s S m n w j rr tS dZ h p ts N z v Qt Qts Qp Qk QS Qs G"},
    {"v", "a i u e o"},
    {"w", "i a"},
    {"z", "a i u e o"},
};

// A leading ん starts from this share of it spoken as u: jp1 has no
// diphone from silence into N.
constexpr double nasal_onset_share = 0.3;
// The share of a consonant given to the u put after it where jp1 has the
// consonant before u alone (ツァ as tsua).
constexpr double inserted_u_share = 0.4;

constexpr phone_name silence = "_";

bool is_vowel(const phone_name& name) { return name.size() == 1 && vowel_index(name[0]) >= 0; }

// The consonant a glide jp1 cannot join merges into: テュ is chu, スャ is
// sha. An empty result keeps the consonant and drops nothing.
phone_name palatal_of(const phone_name& consonant) {
    if (consonant == "t" || consonant == "ts") return "tS";
    if (consonant == "s") return "S";
    if (consonant == "z") return "dZ";
    return "";
}

// Geminates: Q and its consonant as jp1's phone for both (Qk) where
// `joins` says so, else the closure as a silence. Most sentences have
// none, and are left as they are.
template <typename Joins>
void join_geminates(std::vector<phone>& phones, Joins joins) {
    if (std::none_of(phones.begin(), phones.end(), [](const phone& p) { return p.name == "Q"; })) return;
    std::vector<phone> out;
    out.reserve(phones.size());
    for (std::size_t k = 0; k < phones.size(); ++k) {
        const phone& p = phones[k];
        if (p.name != "Q") {
            out.push_back(p);
            continue;
        }
        const phone_name before = out.empty() ? silence : out.back().name;
        if (k + 1 < phones.size() && phones[k + 1].mora >= 0 && !is_vowel(phones[k + 1].name)) {
            const phone& c = phones[k + 1];
            phone_name joined = "Q";
            joined += c.name.view();
            const phone_name& after = k + 2 < phones.size() ? phones[k + 2].name : silence;
            if (joins(before, joined, after)) {
                out.push_back({joined, p.ms + c.ms, c.mora});
                ++k;
                continue;
            }
        }
        if (!out.empty() && out.back().name == silence) out.back().ms += p.ms;
        else out.push_back({silence, p.ms, p.mora});
    }
    phones.swap(out);
}

// A phone name of at most three characters as a number, its bytes with
// the zero after them; 0 for a longer or empty one, which no diphone has.
std::uint32_t name_code(const phone_name& name) {
    if (name.empty() || name.size() > 3) return 0;
    std::uint32_t code;
    std::memcpy(&code, name.data(), sizeof code);
    return code;
}

std::uint64_t pair_code(std::uint32_t left, std::uint32_t right) { return std::uint64_t{left} << 32 | right; }

// The index as a table of pair codes, each in the first free slot from
// the one its hash names: a lookup per phone pair is in the hot path of
// every jp1 pho. The slots are over twice the pairs, so that a lookup
// reads one or two.
constexpr std::size_t diphone_slots = 1024;
struct diphone_index {
    std::uint64_t slots[diphone_slots] = {};  // 0: free
};

std::size_t first_slot(std::uint64_t code) {
    // Fibonacci hashing: the top ten bits of the code times 2^64 over the
    // golden ratio.
    return static_cast<std::size_t>((code * 0x9E3779B97F4A7C15ull) >> 54);
}

// Made once; never freed, so that a thread still reading while the process
// exits finds it whole.
const diphone_index& diphones() {
    static const diphone_index& index = *[] {
        auto* out = new diphone_index;
        for (const diphones_from& d : jp1_diphones) {
            const std::uint32_t left = name_code(d.left);
            for (const char* r = d.rights; *r != '\0';) {
                const std::size_t n = std::strcspn(r, " ");
                const std::uint64_t code = pair_code(left, name_code(std::string_view(r, n)));
                std::size_t s = first_slot(code);
                while (out->slots[s] != 0 && out->slots[s] != code) s = (s + 1) % diphone_slots;
                out->slots[s] = code;
                r += n;
                if (*r == ' ') ++r;
            }
        }
        return out;
    }();
    return index;
}

bool has_diphone(const phone_name& left, const phone_name& right) {
    const std::uint32_t l = name_code(left), r = name_code(right);
    if (l == 0 || r == 0) return false;
    const std::uint64_t code = pair_code(l, r);
    const diphone_index& index = diphones();
    for (std::size_t s = first_slot(code); index.slots[s] != 0; s = (s + 1) % diphone_slots)
        if (index.slots[s] == code) return true;
    return false;
}

}  // namespace

bool jp1_has_diphone(const phone_name& left, const phone_name& right) {
    return has_diphone(left, right);
}

void name_jp1_geminates(std::vector<phone>& phones) {
    // jp1's geminates are the phones with diphones of their own.
    join_geminates(phones, [](const phone_name&, const phone_name& joined, const phone_name&) {
        for (const diphones_from& d : jp1_diphones)
            if (joined == d.left) return true;
        return false;
    });
}

void make_jp1_speakable(std::vector<phone>& phones) {
    std::vector<phone> scratch;
    make_jp1_speakable(phones, scratch);
}

void make_jp1_speakable(std::vector<phone>& phones, std::vector<phone>& scratch) {
    join_geminates(phones, [](const phone_name& before, const phone_name& joined, const phone_name& after) {
        return has_diphone(before, joined) && has_diphone(joined, after);
    });
    std::vector<phone>& out = scratch;
    out.clear();
    out.reserve(phones.size() + 4);
    for (std::size_t k = 0; k < phones.size(); ++k) {
        phone p = phones[k];
        // The last phone's name, copied: out grows and its phones move.
        const phone_name prev = out.empty() ? silence : out.back().name;
        const phone_name& next = k + 1 < phones.size() ? phones[k + 1].name : silence;
        if (p.name == "N" && prev == "N") {  // んん and ンー: one long N
            out.back().ms += p.ms;
            continue;
        }
        if (p.name == "N" && prev == silence) {
            out.push_back({"u", p.ms * nasal_onset_share, p.mora});
            p.ms -= out.back().ms;
        }
        if (p.name == "f" && !has_diphone(prev, p.name)) p.name = "h";  // ふ after u and ん
        if (p.name == "v" && !has_diphone(prev, p.name)) p.name = "b";
        if (p.name == "w" && (!has_diphone(prev, p.name) || !has_diphone(p.name, next)))
            p.name = "u";
        if (p.name == "j" && !out.empty() && !has_diphone(prev, p.name)) {
            phone& c = out.back();
            if (c.name == "f") c.name = "h";
            else if (c.name == "v") c.name = "b";
            if (!has_diphone(c.name, p.name)) {
                // The glide goes into the consonant: テュ as chu, スャ as sha.
                const phone_name palatal = palatal_of(c.name);
                if (!palatal.empty()) c.name = palatal;
                c.ms += p.ms;
                continue;
            }
        }
        if (is_vowel(p.name) && !out.empty() && !is_vowel(prev) && !has_diphone(prev, p.name) &&
            has_diphone(prev, "u") && has_diphone("u", p.name)) {
            phone& c = out.back();
            const double u_ms = c.ms * inserted_u_share;
            c.ms -= u_ms;
            out.push_back({"u", u_ms, c.mora});
        }
        out.push_back(p);
    }
    phones.swap(out);
}

}  // namespace frontend
}  // namespace murlane
