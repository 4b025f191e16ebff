// The engine's operating-system calls on Windows.
#include "engine/os.h"

#include <windows.h>

namespace murlane {
namespace engine {

namespace {

// The high half is widened first, since shifting a 32-bit value by 32 is undefined; join(1, 2)
// gives 4294967298.
std::uint64_t join(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

// FILETIME counts 100 ns from 1601.
constexpr std::int64_t filetime_of_1970 = 116444736000000000;

}  // namespace

const char* const real_library_hint =
    "put its " MURLANE_LIBRARY_FILE " in the program's folder, on PATH or beside the module";

bool stamp_file(const char* path, file_stamp& out) {
    // Asks for attributes alone and shares everything, so that others can still write, rename or
    // delete the file meanwhile.
    const HANDLE file = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO times;
    // Two queries, as only the second gives the change time. The result is kept until the handle
    // is closed, so a failure leaks none.
    const bool known = GetFileInformationByHandle(file, &info) != 0 &&
                       GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times) != 0;
    CloseHandle(file);
    if (!known) return false;
    out.device = info.dwVolumeSerialNumber;
    out.inode = join(info.nFileIndexHigh, info.nFileIndexLow);
    out.size = join(info.nFileSizeHigh, info.nFileSizeLow);
    const auto written = static_cast<std::int64_t>(join(info.ftLastWriteTime.dwHighDateTime,
                                                        info.ftLastWriteTime.dwLowDateTime));
    // Subtracted before scaling, as today's count times 100 would overflow 64 signed bits.
    // 116444736010000000 leaves 10000000 ticks, or 1000000000 ns: one second into 1970.
    out.modified_ns = (written - filetime_of_1970) * 100;
    out.changed_ns = (times.ChangeTime.QuadPart - filetime_of_1970) * 100;
    return true;
}

void at_fork_child(void (*)()) {}

// Pinned, FreeLibrary no longer unmaps the engine: the Windows form of
// -z nodelete. Any address inside the engine names it.
void stay_loaded() {
    static const char inside = 0;
    static bool pinned = false;
    HMODULE self;
    // Once pinned, later calls skip the request; after a failure the next call tries again.
    if (!pinned)
        pinned = GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                    &inside, &self) != 0;
}

}  // namespace engine
}  // namespace murlane
