#include "frontend/analyse.h"

#include <cstring>

#include "frontend/mora.h"
#include "frontend/utf8.h"

namespace murlane {
namespace frontend {

namespace {

[[noreturn]] void fail(const std::string& message) { throw reading_error{message}; }

std::size_t utf8_size(long c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

word::kind_t kind_of(char_class what) {
    switch (what) {
    case char_class::comma: return word::pause;
    case char_class::full_stop:
    case char_class::exclamation:
    case char_class::newline: return word::sentence_end;
    case char_class::question: return word::question;
    default: return word::gap;
    }
}

word mark_word(const std::vector<character>& chars, std::size_t i, word::kind_t kind) {
    word w;
    w.kind = kind;
    w.first = i;
    w.last = i + 1;
    append_utf8(w.surface, chars[i].c);
    return w;
}

// Kana, digits and marks without the dictionary: one word between two
// phrase marks.
void cut_kana_run(const std::vector<character>& chars, std::size_t from, std::size_t to, word_list& out) {
    word w;
    w.first = from;
    for (std::size_t i = from; i < to; ++i) {
        if (chars[i].what == char_class::phrase_mark) {
            w.last = i;
            out.push_back(std::move(w));
            out.push_back(mark_word(chars, i, word::gap));
            w = word();
            w.first = i + 1;
            continue;
        }
        append_utf8(w.surface, chars[i].c);
    }
    w.last = to;
    out.push_back(std::move(w));
}

void cut_dictionary_run(const std::string& text, const std::vector<character>& chars, std::size_t from,
                        std::size_t to, analyser& dictionary, word_list& out) {
    std::string run;
    for (std::size_t i = from; i < to; ++i) append_utf8(run, chars[i].c);
    std::string parsed, why;
    if (!dictionary.parse(run, parsed, why)) fail(why);
    // The words' columns are views into the lines.
    const std::string& lines = out.keep(std::move(parsed));

    // The words must cover the run, one after the other: nothing is left
    // out. `next` is the first character not yet covered, `offset` its byte
    // in the run.
    std::size_t next = from;
    std::size_t offset = 0;
    const auto not_covered = [&] { fail("cannot read " + describe(text, chars[next < to ? next : to - 1])); };
    for (std::size_t at = 0; at < lines.size();) {
        const char* const line = lines.data() + at;
        const char* const newline = static_cast<const char*>(std::memchr(line, '\n', lines.size() - at));
        const std::size_t size = newline != nullptr ? static_cast<std::size_t>(newline - line) : lines.size() - at;
        at += size + 1;
        // Read in its place in the list, not moved there.
        word& w = out.emplace_back();
        if (!word_of_line(line, size, w)) {
            out.pop_back();
            continue;
        }
        if (w.surface.empty() || run.compare(offset, w.surface.size(), w.surface) != 0) not_covered();
        w.first = next;
        const std::size_t end = offset + w.surface.size();
        while (next < to && offset < end) offset += utf8_size(chars[next++].c);
        w.last = next;
    }
    if (next < to) not_covered();
}

}  // namespace

bool word_of_line(const char* line, std::size_t size, word& w) {
    // The line is walked once, a byte at a time: its fields are a few bytes
    // long, shorter than a call to memchr pays for.
    const char* const end = line + size;
    const char* tab = line;
    while (tab < end && *tab != '\t') ++tab;
    if (tab == end) return false;
    w = word();
    w.surface.assign(line, tab);
    std::string_view* const columns[naist_jdic::known_columns] = {
        &w.pos, &w.pos1, &w.pos2, &w.pos3, &w.conjugation_type, &w.conjugation_form,
        &w.base, &w.reading, &w.pronunciation, &w.accents, &w.rule,
    };
    const char* field = tab + 1;
    std::size_t column = 0;
    for (const char* at = field;; ++at) {
        if (at != end && *at != ',') continue;
        *columns[column] = std::string_view(field, static_cast<std::size_t>(at - field));
        if (at == end || ++column == naist_jdic::known_columns) break;
        field = at + 1;
    }
    w.accent = leading_number(w.accents);
    return true;
}

word_list analyse(const std::string& text, const std::vector<character>& chars, analyser* dictionary) {
    word_list out;
    // Words run about two characters long: room for them at once, not
    // moved again and again as the list grows.
    out.reserve(chars.size() / 2 + 8);
    // Where the dictionary cuts, the text is no marked kana, and a / is
    // what people write between two things (大人/子供): a new phrase.
    const auto separates = [&chars, dictionary](std::size_t i) {
        return is_separator(chars[i].what) || (dictionary != nullptr && chars[i].what == char_class::phrase_mark);
    };
    std::size_t i = 0;
    while (i < chars.size()) {
        if (separates(i)) {
            out.push_back(mark_word(chars, i, kind_of(chars[i].what)));
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < chars.size() && !separates(end)) ++end;
        if (dictionary != nullptr) cut_dictionary_run(text, chars, i, end, *dictionary, out);
        else cut_kana_run(chars, i, end, out);
        i = end;
    }
    return out;
}

}  // namespace frontend
}  // namespace murlane
