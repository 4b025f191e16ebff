#include "frontend/text_to_pho.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "convert/convert_file.h"
#include "frontend/accent.h"
#include "frontend/analyse.h"
#include "frontend/devoicing.h"
#include "frontend/dictionary.h"
#include "frontend/marked_kana.h"
#include "frontend/numbers.h"
#include "frontend/normalise.h"
#include "frontend/phrases.h"
#include "frontend/readings.h"
#include "frontend/utf8.h"
#include "mbrola_api/mbrola_api.h"
#include "platform/interrupt.h"
#include "platform/platform.h"

namespace murlane {
namespace frontend {

phone_set phone_set_for(const char* voice_path) {
    if (voice_path == nullptr) return phone_set::jp1;
    const char* name = voice_path;
    // Only the part after the last slash of either kind counts, so /jp2/jp1 gives jp1's set.
    for (const char* p = voice_path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return std::strstr(name, "jp2") != nullptr ? phone_set::jp2 : phone_set::jp1;
}

namespace {

// The default pitch of the voices a file cannot be read for, by name: jp1's
// is its database's, 22050 Hz over its 160-sample period; any other that
// of murlane's own voice.
struct known_voice {
    const char* name;
    double hz;
};
constexpr known_voice known_voices[] = {{"jp1", 22050.0 / 160}};
constexpr double default_hz = 120;
// How far a murlane voice's base is followed for its pitch.
constexpr int deepest_base = 4;
constexpr std::size_t head_size = 4096;

const char* file_name(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// The lowest and highest default pitch believed of a voice file.
constexpr double lowest_voice_hz = 40;
constexpr double highest_voice_hz = 600;

// The default pitch a voice file states, or 0; `murlane_voice` tells
// whether it is one of murlane's. A real database's header holds its
// sample rate and analysis period, a murlane voice a pitch line or a base
// to look in.
double pitch_of_file(const std::string& path, int depth, bool& murlane_voice) {
    // Only a regular file is read: a FIFO given as the voice must not
    // block the call.
    const platform::file_handle f = platform::calls.open_regular(path.c_str());
    if (f == platform::no_file) return 0;
    std::string head(head_size, '\0');
    const long got = platform::calls.read(f, &head[0], head.size());
    platform::calls.close(f);
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    if (head.compare(0, 6, "MBROLA") == 0 && head.size() >= 27) {
        const auto byte = [&head](std::size_t i) { return static_cast<unsigned char>(head[i]); };
        const int rate = byte(23) | byte(24) << 8;
        const int period = byte(25);
        return period > 0 ? static_cast<double>(rate) / period : 0;
    }
    if (head.find(MURLANE_VOICE_HEADER) == std::string::npos) return 0;
    murlane_voice = true;
    std::string base;
    for (std::size_t at = 0; at < head.size();) {
        std::size_t end = head.find('\n', at);
        if (end == std::string::npos) end = head.size();
        const std::string line = head.substr(at, end - at);
        at = end + 1;
        char key[16], value[256];
        if (std::sscanf(line.c_str(), " %15s %255s", key, value) != 2) continue;
        if (std::strcmp(key, "pitch") == 0) return std::atof(value);
        if (std::strcmp(key, "base") == 0) base = value;
    }
    if (base.empty() || depth >= deepest_base) return 0;
    const std::string folder = path.substr(0, static_cast<std::size_t>(file_name(path.c_str()) - path.c_str()));
    return pitch_of_file(base[0] == '/' ? base : folder + base, depth + 1, murlane_voice);
}

}  // namespace

speech_settings settings_for_voice(const char* voice_path) {
    speech_settings settings;
    settings.set = phone_set_for(voice_path);
    settings.voice.base_hz = default_hz;
    if (voice_path == nullptr) {
        settings.recorded_diphones_only = false;
        return settings;
    }
    bool murlane_voice = false;
    const double hz = pitch_of_file(voice_path, 0, murlane_voice);
    settings.recorded_diphones_only = !murlane_voice;
    if (hz >= lowest_voice_hz && hz <= highest_voice_hz) {
        settings.voice.base_hz = hz;
        return settings;
    }
    for (const known_voice& v : known_voices)
        if (std::strstr(file_name(voice_path), v.name) != nullptr) settings.voice.base_hz = v.hz;
    return settings;
}

namespace {

// Text is read a piece at a time, each piece through every stage, so that
// the memory a call needs is bounded by a piece's, not the text's, and a
// long text can be interrupted between two pieces. A piece ends after a
// sentence once it has `shortest_piece` characters; a sentence longer than
// `longest_piece` is cut where a kana meets a kanji (a word's start),
// else between any two characters a cut cannot change.
constexpr std::size_t shortest_piece = 256;
constexpr std::size_t longest_piece = 2048;

bool ends_sentence(long c, char_class what) {
    return (what == char_class::full_stop && c != '.' && c != 0xFF0E) || what == char_class::question ||
           what == char_class::exclamation || what == char_class::newline;
}

// Whether a cut beside a character of class `what` leaves it read as it was.
bool loose(char_class what) {
    return what == char_class::kana || what == char_class::kanji || what == char_class::gap ||
           what == char_class::comma || what == char_class::other;
}

// Where the piece of `text` that starts at byte `from` ends; at the
// text's end for text that is not UTF-8, which normalise then names.
std::size_t piece_end(const std::string& text, std::size_t from) {
    std::size_t at = from, count = 0, word_start = 0, any = 0;
    bool first = true;
    char_class before = char_class::other;
    while (at < text.size()) {
        const std::size_t start = at;
        const long c = next_code_point(text, at);
        if (c < 0) return text.size();
        const char_class what = class_of(c);
        // Not before a half-width voiced mark, which joins the kana before it.
        if (!first && loose(before) && loose(what) && c != 0xFF9E && c != 0xFF9F) {
            any = start;
            if (before == char_class::kana && what == char_class::kanji) word_start = start;
        }
        first = false;
        before = what;
        ++count;
        if (count >= shortest_piece && ends_sentence(c, what)) return at;
        if (count >= longest_piece && (word_start > from || any > from)) return word_start > from ? word_start : any;
    }
    return at;
}

std::size_t characters_in(const std::string& text, std::size_t from, std::size_t to) {
    std::size_t n = 0;
    for (std::size_t i = from; i < to; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
    return n;
}

// The normalised character written at `place` (1-based) in `text`: one a
// symbol was rewritten into stands in the place of that symbol.
character character_at(const std::string& text, std::size_t place) {
    for (const character& ch : normalise(text))
        if (ch.place == place) return ch;
    return normalise(text).back();
}

// Calls `use` with the sentences of each piece of `text` in turn.
template <typename Use>
void read_pieces(const std::string& text, analyser* cutter, Use use) {
    if (text.empty()) throw reading_error{"the text is empty"};
    // What the whole text holds decides how each piece is read.
    std::size_t kanji = 0, mark = 0, accent = 0;  // 1-based places; 0 for none
    bool utf8 = true;
    std::size_t place = 0;
    long before = 0;
    for (std::size_t at = 0; at < text.size() && utf8;) {
        const long c = next_code_point(text, at);
        utf8 = c >= 0;
        ++place;
        const char_class what = class_of(c);
        if (what == char_class::kanji && kanji == 0) kanji = place;
        // A / between digits is a date's or a fraction's (2027/1/2, 1/2);
        // one after a letter, a digit or a sign in ASCII is an address's
        // (https://...), as ' after a letter is a word's (don't).
        std::size_t after = at;
        const bool between_digits = what == char_class::phrase_mark && is_digit(before) && after < text.size() &&
                                    is_digit(next_code_point(text, after));
        const bool in_ascii = before > ' ' && before < 0x7F && before != '\'' && before != '/';
        const bool address = what == char_class::phrase_mark && (in_ascii || (before == '/' && mark == 0));
        const bool is_mark = (what == char_class::accent_mark && !in_ascii) ||
                             (what == char_class::phrase_mark && !between_digits && !address);
        if (is_mark && mark == 0) mark = place;
        if (is_mark && what == char_class::accent_mark && accent == 0) accent = place;
        before = c;
    }
    if (!utf8) normalise(text);  // names the byte
    if (kanji != 0 && accent != 0) {
        throw reading_error{"an accent mark (') is for text in kana alone, and this has kanji: " +
                            describe(text, character_at(text, kanji))};
    }
    // Among kanji a / is what people write between two things (大人/子供,
    // 東京/大阪), which the dictionary's cut takes for a new phrase: the
    // text is no marked kana.
    if (kanji != 0) mark = 0;
    std::string why;
    // Marked kana are cut only at the marks, and read with the dictionary
    // for particles and long vowels, where there is one.
    analyser* kana_reader = nullptr;
    if (mark != 0) {
        kana_reader = cutter != nullptr ? cutter : dictionary_available(why) ? &dictionary() : nullptr;
        cutter = nullptr;
    } else if (cutter == nullptr && dictionary_available(why)) {
        cutter = &dictionary();
    }
    if (kanji != 0 && cutter == nullptr) {
        throw reading_error{"reading " + describe(text, character_at(text, kanji)) + " needs the dictionary (" + why +
                            "): " + platform::dictionary_install_hint};
    }

    for (std::size_t from = 0, place = 1; from < text.size();) {
        if (platform::interrupted()) throw reading_error{interrupted_message};
        const std::size_t to = piece_end(text, from);
        const std::vector<character> chars = normalise(text, from, to, place);
        place += characters_in(text, from, to);
        from = to;
        word_list words = analyse(text, chars, cutter);
        read_words(text, chars, words, kana_reader != nullptr ? kana_reader : cutter);
        set_accent_phrases(words);
        set_accent_types(words);
        devoice(words);
        use(sentences_of(words));
    }
}

}  // namespace

const char* const interrupted_message = "interrupted";

std::vector<sentence> read_text(const std::string& text, analyser* cutter) {
    std::vector<sentence> out;
    read_pieces(text, cutter, [&out](std::vector<sentence> sentences) {
        for (sentence& s : sentences) out.push_back(std::move(s));
    });
    if (out.empty()) throw reading_error{"the text has no speech in it"};
    return out;
}

bool settings_in_range(const speech_settings& settings, std::string& error) {
    struct bound {
        const char* name;
        double value, lowest, highest;
    };
    const bound bounds[] = {{"rate", settings.rate, slowest_rate, fastest_rate},
                            {"pitch", settings.voice.pitch, lowest_pitch, highest_pitch},
                            {"range", settings.voice.range, 0, widest_range}};
    for (const bound& b : bounds) {
        // Also false for NaN.
        if (b.value >= b.lowest && b.value <= b.highest) continue;
        char text[80];
        std::snprintf(text, sizeof text, "the %s must be between %g and %g", b.name, b.lowest, b.highest);
        error = text;
        return false;
    }
    return true;
}

bool text_to_pho(const std::string& text, phone_set set, double rate, std::string& pho, std::string& error) {
    speech_settings settings;
    settings.set = set;
    settings.rate = rate;
    settings.voice.base_hz = set == phone_set::jp1 ? known_voices[0].hz : default_hz;
    return text_to_pho(text, settings, pho, error);
}

namespace {

// Appends to the caller's memory, growing it by doubling.
class pho_writer {
public:
    explicit pho_writer(memory_output& out) : out_(out) { out_.size = 0; }

    void append(const char* text, std::size_t size) {
        // Nothing may be held yet (no memory to copy into).
        if (size == 0) return;
        if (size > capacity_ - out_.size) {
            std::size_t want = capacity_ < 4096 ? 4096 : 2 * capacity_;
            if (want < out_.size + size) want = out_.size + size;
            char* const grown = out_.grow(out_.context, want);
            if (grown == nullptr) throw std::bad_alloc();
            data_ = grown;
            capacity_ = want;
        }
        std::memcpy(data_ + out_.size, text, size);
        out_.size += size;
    }
    void append(const std::string& text) { append(text.data(), text.size()); }

    const char* data() const { return data_; }
    std::size_t size() const { return out_.size; }

private:
    memory_output& out_;
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
};

char* grow_string(void* context, std::size_t capacity) {
    std::string& text = *static_cast<std::string*>(context);
    text.resize(capacity);
    return &text[0];
}

}  // namespace

bool text_to_pho(const std::string& text, const speech_settings& settings, std::string& pho,
                 std::string& error) {
    memory_output out = {grow_string, &pho, 0};
    pho.clear();
    const bool done = text_to_pho(text, settings, out, error);
    pho.resize(done ? out.size : 0);
    return done;
}

bool text_to_pho(const std::string& text, const speech_settings& settings, memory_output& out, std::string& error) {
    if (!settings_in_range(settings, error)) return false;
    try {
        pho_writer pho(out);
        std::string lines;  // a piece's, its memory kept for the next
        read_pieces(text, nullptr, [&](const std::vector<sentence>& sentences) {
            if (sentences.empty()) return;
            if (pho.size() > 0) {
                pho.append(segment_separator, std::strlen(segment_separator));
                pho.append("\n", 1);
            }
            lines.clear();
            speak(sentences, settings, lines);
            pho.append(lines);
        });
        // ー or っ alone leave nothing but silence.
        const char* const start = pho.data();
        const std::size_t size = pho.size();
        bool speech = false;
        std::size_t line = 0;
        while (line < size && !speech) {
            speech = start[line] != '_' && start[line] != ';';
            const void* const newline = std::memchr(start + line, '\n', size - line);
            if (newline == nullptr) break;
            line = static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1;
        }
        if (speech) return true;
        error = "the text has no speech in it";
    } catch (const reading_error& e) {
        error = e.message;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    return false;
}

bool text_to_reading(const std::string& text, std::string& reading, std::string& error) {
    try {
        reading.clear();
        read_pieces(text, nullptr, [&](const std::vector<sentence>& sentences) { marked_kana(sentences, reading); });
        if (reading.empty()) {
            error = "the text has no speech in it";
            return false;
        }
        // Kana without a mark would be read with the dictionary, which may
        // read them otherwise.
        if (reading.find_first_of("'/") == std::string::npos) reading += '/';
        return true;
    } catch (const reading_error& e) {
        error = e.message;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    return false;
}

}  // namespace frontend
}  // namespace murlane
