#include "engine/voice_cache.h"

#include <chrono>
#include <cstring>

namespace murlane {
namespace engine {

namespace {

// File clocks tick coarsely (a few ms on Linux, 2 s on FAT): a file changed
// this recently could change again without its stamp showing it.
constexpr std::int64_t settle_ns = 2000000000;

bool settled(const file_stamp& stamp) {
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return stamp.modified_ns < now.count() - settle_ns;
}

}  // namespace

bool voice_cache::load(const char* path, voice& out, char* error, std::size_t error_size) {
    file_stamp before;
    const bool stamped = path != nullptr && stamp_file(path, before);
    if (stamped && kept_ && before == stamp_ && std::strcmp(path, path_.data()) == 0) {
        out = voice_;
        return true;
    }
    if (!load_voice(path, out, error, error_size)) return false;
    // Kept only when the file did not change while it was read.
    file_stamp after;
    if (stamped && std::strlen(path) < path_.size() && stamp_file(path, after) && after == before &&
        settled(before)) {
        std::strcpy(path_.data(), path);
        stamp_ = before;
        voice_ = out;
        kept_ = true;
    }
    return true;
}

}  // namespace engine
}  // namespace murlane
