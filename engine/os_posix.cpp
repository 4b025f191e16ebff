// The engine's operating-system calls on POSIX systems.
#include "engine/os.h"

#include <pthread.h>
#include <sys/stat.h>

namespace murlane {
namespace engine {

// Follows symbolic links, so the stamp is of the file the path leads to; on failure `out` is left
// as it was.
bool stamp_file(const char* path, file_stamp& out) {
    struct stat st;
    if (::stat(path, &st) != 0) return false;
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.inode = static_cast<std::uint64_t>(st.st_ino);
    out.size = static_cast<std::uint64_t>(st.st_size);
    // Widened before the multiplication, so the product is a 64-bit one: 5 s and 20 ns give
    // 5000000020.
    out.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    out.changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

// Registrations add up, so a handler passed twice runs twice in the child.
void at_fork_child(void (*in_child)()) { ::pthread_atfork(nullptr, nullptr, in_child); }

const char* const real_library_hint = "put its " MURLANE_LIBRARY_FILE " on LD_LIBRARY_PATH or beside the module";

void stay_loaded() {}

}  // namespace engine
}  // namespace murlane
