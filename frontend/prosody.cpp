#include "frontend/prosody.h"

#include "convert/convert_file.h"

#include <cstring>
#include <utility>

#include "frontend/jp1_diphones.h"

namespace murlane {
namespace frontend {

namespace {

// The pairs "00" to "99", so that a number is written two digits a step.
constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// 0 to 999 written out, three characters and their count each: nearly
// every duration and pitch is one of them.
struct small_number {
    char text[3];
    unsigned char size;
};
constexpr int small_numbers = 1000;
struct small_number_table {
    small_number at[small_numbers];
};
constexpr small_number_table make_small_numbers() {
    small_number_table t{};
    for (int n = 0; n < small_numbers; ++n) {
        small_number& s = t.at[n];
        s.size = static_cast<unsigned char>(n >= 100 ? 3 : n >= 10 ? 2 : 1);
        for (int i = s.size - 1, rest = n; i >= 0; --i, rest /= 10) s.text[i] = static_cast<char>('0' + rest % 10);
    }
    return t;
}
constexpr small_number_table small_number_text = make_small_numbers();

// " 123" at `at`, without snprintf, which cost more than the rest of a
// line; returns where it ends. Three characters may be written past the
// end of a short one: `at` has room for them.
char* put_number(char* at, long value) {
    *at++ = ' ';
    const bool negative = value < 0;
    if (negative) *at++ = '-';
    unsigned long magnitude = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    if (magnitude < small_numbers) {
        const small_number& s = small_number_text.at[magnitude];
        std::memcpy(at, s.text, sizeof s.text);
        return at + s.size;
    }
    char digits[24];
    char* first = digits + sizeof digits;
    while (magnitude >= 100) {
        const char* pair = digit_pairs + 2 * (magnitude % 100);
        magnitude /= 100;
        *--first = pair[1];
        *--first = pair[0];
    }
    if (magnitude >= 10) {
        *--first = digit_pairs[2 * magnitude + 1];
        *--first = digit_pairs[2 * magnitude];
    } else {
        *--first = static_cast<char>('0' + magnitude);
    }
    // A loop: a number's few digits cost less so than through memcpy.
    while (first < digits + sizeof digits) *at++ = *first++;
    return at;
}

// `x` to the nearest whole number, halves away from zero, as std::lround
// gives it, without its call: x less its whole part is exact.
long rounded(double x) {
    long whole = static_cast<long>(x);
    const double rest = x - static_cast<double>(whole);
    if (rest >= 0.5) ++whole;
    else if (rest <= -0.5) --whole;
    return whole;
}

// What a sentence is worked out in, its memory kept for the next: a
// sentence's phones outgrow what malloc keeps at hand, and each new vector
// cost a search of its free lists.
struct sentence_scratch {
    std::vector<placed_mora> morae;
    std::vector<phone> phones, spare;
};

void speak_sentence(const sentence& sent, const speech_settings& settings, sentence_scratch& scratch,
                    std::string& out) {
    const std::vector<placed_mora>& morae = scratch.morae;
    std::vector<phone>& phones = scratch.phones;
    place_morae(sent, scratch.morae);
    time_sentence(morae, settings.set, settings.rate, phones);
    if (settings.set == phone_set::jp1 && settings.recorded_diphones_only) make_jp1_speakable(phones, scratch.spare);
    else if (settings.set == phone_set::jp1) name_jp1_geminates(phones);
    const std::vector<pitch_knot> knots = intonation(morae, phones, sent.question, settings.voice);

    double t = 0;
    std::size_t from = 0;
    // Lines are built in a block and appended a block at a time, not a line
    // at a time: a line is about 20 characters, less than an append's own
    // cost.
    constexpr std::size_t longest_line = phone_name::capacity + 7 * 24;  // the name and seven numbers
    char block[2048];
    char* end = block;
    for (const phone& ph : phones) {
        if (static_cast<std::size_t>(block + sizeof block - end) < longest_line) {
            out.append(block, static_cast<std::size_t>(end - block));
            end = block;
        }
        long ms = rounded(ph.ms);
        if (ms < 1) ms = 1;
        char* const line = end;
        std::memcpy(line, ph.name.data(), phone_name::capacity);
        end = put_number(line + ph.name.size(), ms);
        if (ph.mora >= 0) {
            // Each position's text is fixed: copied, not formatted.
            for (const auto& position : {std::pair<int, const char*>{20, " 20"}, {50, " 50"}, {80, " 80"}}) {
                std::memcpy(end, position.second, 3);
                end = put_number(end + 3, rounded(pitch_at(knots, t + ph.ms * position.first / 100, from)));
            }
        }
        *end++ = '\n';
        t += ph.ms;
    }
    out.append(block, static_cast<std::size_t>(end - block));
}

}  // namespace

void speak(const std::vector<sentence>& sentences, const speech_settings& settings, std::string& out) {
    sentence_scratch scratch;
    for (std::size_t s = 0; s < sentences.size(); ++s) {
        if (s > 0) {
            out += segment_separator;
            out += '\n';
        }
        speak_sentence(sentences[s], settings, scratch, out);
    }
}

}  // namespace frontend
}  // namespace murlane
