// What tells one version of a file from another without reading it: the
// core's platform layer and the engine both take it.
#pragma once

#include <cstdint>

namespace murlane {
namespace platform {

// What tells a file from another, and from itself before a change: its
// identity, size and times, in ns since 1970. `complete` says whether every
// change of its bytes shows (POSIX's change time, which no one can set
// back); where it is false, the stamp alone cannot say the file is the same.
struct file_stamp {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified_ns = 0, changed_ns = 0;
    bool complete = false;

    bool operator==(const file_stamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified_ns == o.modified_ns &&
               changed_ns == o.changed_ns && complete == o.complete;
    }
};

}  // namespace platform
}  // namespace murlane
