#include "synth/voice_library.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

namespace murlane {

namespace {

std::array<char, platform::library_path_size> bundled_engine;

// The header the engine wants first; comments may come before it, and the
// bundled voices begin with some, so the first block is enough to see it.
constexpr char voice_header[] = "murlane-voice";
constexpr std::size_t first_block_size = 4096;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// "murlane-voice 1" with any blanks around and between, a comment after.
bool is_header(const char* line, const char* end) {
    while (line < end && blank(*line)) ++line;
    const std::size_t n = sizeof voice_header - 1;
    if (end - line < static_cast<std::ptrdiff_t>(n) || std::memcmp(line, voice_header, n) != 0) return false;
    line += n;
    if (line == end || !blank(*line)) return false;
    while (line < end && blank(*line)) ++line;
    if (line == end || *line != '1') return false;
    ++line;
    while (line < end && blank(*line)) ++line;
    return line == end || *line == '#';
}

// The answer for the voice looked at last, while its file keeps the stamp
// it had: a look costs one stat instead of an open and a read. Per thread,
// so that threads and a forked child never see one half written.
struct kept_answer {
    std::array<char, platform::library_path_size> path{};
    platform::file_stamp stamp;
    bool murlane = false;
};
thread_local kept_answer kept;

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

void set_bundled_engine(const char* path) {
    bundled_engine[0] = '\0';
    if (path == nullptr || std::strlen(path) >= bundled_engine.size()) return;
    std::strcpy(bundled_engine.data(), path);
}

bool is_murlane_voice(const char* database) {
    platform::file_stamp stamp;
    if (platform::calls.regular_stamp(database, &stamp) != 0) return false;
    if (stamp.complete && stamp == kept.stamp && std::strcmp(database, kept.path.data()) == 0) return kept.murlane;
    const platform::file_handle file = platform::calls.open_regular(database);
    if (file == platform::no_file) return false;
    static thread_local std::array<char, first_block_size> block;
    const long n = platform::calls.read(file, block.data(), block.size());
    platform::calls.close(file);
    if (n < 0) return false;
    const bool murlane = header_first(block.data(), n, n == static_cast<long>(block.size()));
    // Kept only once the stamp is settled; a change after it was taken
    // gives the file another.
    if (settled(stamp) && std::strlen(database) < kept.path.size()) {
        std::strcpy(kept.path.data(), database);
        kept.stamp = stamp;
        kept.murlane = murlane;
    }
    return murlane;
}

const char* library_for(const char* database) {
    if (bundled_engine[0] != '\0' && is_murlane_voice(database)) return bundled_engine.data();
    return platform::synthesizer_library;
}

}  // namespace murlane
