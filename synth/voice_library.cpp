#include "synth/voice_library.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace murlane {

namespace {

// The header the engine wants first (see first_block_size).
constexpr char voice_header[] = MURLANE_VOICE_HEADER;
constexpr char voice_format[] = MURLANE_VOICE_FORMAT;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// "murlane-voice 1" with any blanks around and between, a comment after.
bool is_header(const char* line, const char* end) {
    while (line < end && blank(*line)) ++line;
    const std::size_t n = sizeof voice_header - 1;
    if (end - line < static_cast<std::ptrdiff_t>(n) || std::memcmp(line, voice_header, n) != 0) return false;
    line += n;
    if (line == end || !blank(*line)) return false;
    while (line < end && blank(*line)) ++line;
    const std::size_t m = sizeof voice_format - 1;
    if (end - line < static_cast<std::ptrdiff_t>(m) || std::memcmp(line, voice_format, m) != 0) return false;
    line += m;
    while (line < end && blank(*line)) ++line;
    return line == end || *line == '#';
}

// File clocks tick coarsely (a few ms on Linux, 2 s on FAT): a file changed
// this recently could change again without its stamp showing it.
constexpr std::int64_t settle_ns = 2000000000;

bool settled(const platform::file_stamp& stamp) {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    return stamp.complete && stamp.modified_ns < now - settle_ns && stamp.changed_ns < now - settle_ns;
}

// Whether the first `n` bytes of a voice file, the whole first block when
// `full`, show the header before any other statement.
bool header_first(const char* block, long n, bool full) {
    const char* line = block;
    const char* const end = line + n;
    while (line < end) {
        const char* newline = static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
        // A line the block cuts off is not judged.
        if (newline == nullptr && full) return false;
        const char* const line_end = newline == nullptr ? end : newline;
        const char* p = line;
        while (p < line_end && blank(*p)) ++p;
        if (p < line_end && *p != '#') return is_header(p, line_end);
        line = line_end + 1;
    }
    return false;
}

}  // namespace

void voice_library::set_bundled_engine(const char* path) {
    bundled_engine_[0] = '\0';
    if (path == nullptr || std::strlen(path) >= bundled_engine_.size()) return;
    std::strcpy(bundled_engine_.data(), path);
}

bool voice_library::is_murlane_voice(const char* database, const platform::file_stamp* given) {
    if (given == nullptr) return false;
    const platform::file_stamp& stamp = *given;
    if (stamp.complete && stamp == kept_stamp_ && std::strcmp(database, kept_path_.data()) == 0) return kept_murlane_;
    const platform::file_handle file = platform::calls.open_regular(database);
    if (file == platform::no_file) return false;
    const long n = platform::calls.read(file, block_.data(), block_.size());
    platform::calls.close(file);
    if (n < 0) return false;
    const bool murlane = header_first(block_.data(), n, n == static_cast<long>(block_.size()));
    // Kept only once the stamp is settled; a change after it was taken
    // gives the file another.
    if (settled(stamp) && std::strlen(database) < kept_path_.size()) {
        std::strcpy(kept_path_.data(), database);
        kept_stamp_ = stamp;
        kept_murlane_ = murlane;
    }
    return murlane;
}

const char* voice_library::library_for(const char* database, const platform::file_stamp* stamp) {
    if (bundled_engine_[0] != '\0' && is_murlane_voice(database, stamp)) return bundled_engine_.data();
    return platform::synthesizer_library;
}

// File 0 is the voice itself, which the caller knows already.
const char* voice_library::base_of(const char* database, const platform::file_stamp* stamp,
                                   mbrola::voiceFile_MBR_fn ask) {
    if (ask == nullptr) return nullptr;
    const bool kept = stamp != nullptr && stamp->complete && *stamp == base_stamp_ &&
                      std::strcmp(database, base_path_.data()) == 0;
    if (!kept) {
        // The library takes a mutable pointer but does not change the text.
        if (ask(const_cast<char*>(database), 1, base_.data(), static_cast<int>(base_.size())) <= 0) base_[0] = '\0';
        base_path_[0] = '\0';
        if (stamp != nullptr && settled(*stamp) && std::strlen(database) < base_path_.size()) {
            std::strcpy(base_path_.data(), database);
            base_stamp_ = *stamp;
        }
    }
    return base_[0] != '\0' ? base_.data() : nullptr;
}

}  // namespace murlane
