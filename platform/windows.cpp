// The platform layer on Windows: the Win32 calls themselves.
#include "platform/platform.h"

#include <windows.h>

namespace murlane {
namespace platform {

const char* const synthesizer_library = "mbrola.dll";

// The console of a Japanese Windows reads code page 932.
bool messages_in_shift_jis() { return true; }

namespace {

HANDLE handle_of(file_handle file) { return reinterpret_cast<HANDLE>(file); }

file_handle file_of(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? no_file : reinterpret_cast<file_handle>(handle);
}

// Others may read the file but neither write nor delete it while it is
// open. Opening a directory this way fails, as it should.
file_handle windows_open_read(const char* path) {
    return file_of(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// Shared with nobody. The sharing modes do what the guard asks for: a file
// open for reading with read sharing only cannot be opened for writing, so
// the input is refused before it could be truncated.
file_handle windows_open_write(const char* path, file_handle /*guard*/) {
    return file_of(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

long windows_read(file_handle file, void* buffer, std::size_t size) {
    DWORD got = 0;
    const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (!ReadFile(handle_of(file), buffer, want, &got, nullptr)) return -1;
    return static_cast<long>(got);
}

int windows_write(file_handle file, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle_of(file), p, chunk, &written, nullptr) || written == 0) return -1;
        p += written;
        size -= written;
    }
    return 0;
}

int windows_seek_to_start(file_handle file) {
    return SetFilePointer(handle_of(file), 0, nullptr, FILE_BEGIN) == 0 ? 0 : -1;
}

int windows_close(file_handle file) { return CloseHandle(handle_of(file)) ? 0 : -1; }

int windows_remove(const char* path) { return DeleteFileA(path) ? 0 : -1; }

unsigned long windows_temp_dir(char* buffer, unsigned long size) {
    return GetTempPathA(static_cast<DWORD>(size), buffer);
}

int windows_temp_file(const char* dir, const char* prefix, char* name) {
    return GetTempFileNameA(dir, prefix, 0, name) != 0;
}

void* windows_library_open(const char* name) { return reinterpret_cast<void*>(LoadLibraryA(name)); }

void* windows_library_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

int windows_library_close(void* library) { return FreeLibrary(static_cast<HMODULE>(library)) ? 1 : 0; }

}  // namespace

const call_table system_calls = {
    windows_open_read,     windows_open_write, windows_read,        windows_write,
    windows_seek_to_start, windows_close,      windows_remove,      windows_temp_dir,
    windows_temp_file,     windows_library_open, windows_library_symbol, windows_library_close,
};

call_table calls = system_calls;

}  // namespace platform
}  // namespace murlane
