#include "engine/voice_cache.h"

#include <chrono>
#include <cstring>

namespace murlane {
namespace engine {

namespace {

// File clocks tick coarsely (a few ms on Linux, 2 s on FAT): a file changed
// this recently could change again without its stamp showing it. The
// change time is the one no one can set back.
constexpr std::int64_t settle_ns = 2000000000;

bool settled(const file_stamp& stamp) {
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return stamp.modified_ns < now.count() - settle_ns && stamp.changed_ns < now.count() - settle_ns;
}

// The file at `path` (empty: none) still has `stamp`.
bool unchanged(const voice_path& path, const file_stamp& stamp) {
    file_stamp now;
    return path[0] == '\0' || (stamp_file(path.data(), now) && now == stamp);
}

}  // namespace

bool voice_cache::fresh(const char* path, file_stamp& now, bool& stamped) const {
    stamped = path != nullptr && stamp_file(path, now);
    return stamped && kept_ && now == stamp_ && std::strcmp(path, path_.data()) == 0 &&
           unchanged(base_, base_stamp_);
}

bool voice_cache::base_of(const char* path, voice& scratch, voice_path& base, char* error, std::size_t error_size) {
    file_stamp now;
    bool stamped;
    if (!fresh(path, now, stamped)) return load(path, scratch, error, error_size, &base);
    base = base_;
    return true;
}

bool voice_cache::load(const char* path, voice& out, char* error, std::size_t error_size, voice_path* base) {
    file_stamp before;
    bool stamped;
    if (fresh(path, before, stamped)) {
        out = voice_;
        if (base != nullptr) *base = base_;
        return true;
    }
    voice_path base_read;
    const bool loaded = load_voice(path, out, error, error_size, &base_read);
    if (base != nullptr) *base = base_read;
    if (!loaded) return false;
    // Kept only when neither file changed while it was read: a base that
    // did has changed too recently to be settled.
    file_stamp after, base_stamp;
    if (stamped && std::strlen(path) < path_.size() && stamp_file(path, after) && after == before &&
        settled(before) && (base_read[0] == '\0' || (stamp_file(base_read.data(), base_stamp) && settled(base_stamp)))) {
        std::strcpy(path_.data(), path);
        stamp_ = before;
        base_ = base_read;
        base_stamp_ = base_stamp;
        voice_ = out;
        kept_ = true;
    }
    return true;
}

}  // namespace engine
}  // namespace murlane
