// The platform layer on Windows: the Win32 calls themselves.
#include "platform/platform.h"

#include <windows.h>

#include <tlhelp32.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace murlane {
namespace platform {

const char* const synthesizer_library = MURLANE_LIBRARY_FILE;
const char* const dictionary_library = MURLANE_DICTIONARY_FILE;
// The real synthesizer's voices have no common place on Windows.
const char* const system_voice_folder = "";
const char* const dictionary_folder = MURLANE_DICTIONARY_FOLDER;
const bool dictionary_beside_code = true;
const char* const dictionary_install_hint =
    "put MeCab's " MURLANE_DICTIONARY_FILE " on PATH and NAIST-JDIC's files (sys.dic, unk.dic, matrix.bin, "
    "char.bin) in the folder " MURLANE_DICTIONARY_FOLDER " beside murlane.pyd, or name their folder in MURLANE_NAIST_JDIC";

namespace {

// The console of a Japanese Windows reads code page 932.
bool windows_messages_in_shift_jis() { return true; }

std::size_t windows_code_folder(char* buffer, std::size_t size);

HANDLE handle_of(file_handle file) { return reinterpret_cast<HANDLE>(file); }

file_handle file_of(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? no_file : reinterpret_cast<file_handle>(handle);
}

// Others may read the file but neither write nor delete it while it is
// open. Opening a directory this way fails, as it should.
bool identify(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info);

file_identity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber, static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

// A handle that cannot be told is no regular file.
void tell(HANDLE handle, file_facts* facts) {
    if (facts == nullptr) return;
    *facts = file_facts{};
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !identify(handle, info)) return;
    facts->identity = identity_of(info);
    facts->regular = true;
    facts->size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
}

file_handle windows_open_read(const char* path, file_facts* facts) {
    const HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle != INVALID_HANDLE_VALUE) tell(handle, facts);
    return file_of(handle);
}

// A directory or a device (a name such as CON or a pipe) is not opened.
file_handle windows_open_regular(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return no_file;
    const HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return no_file;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return no_file;
    }
    return file_of(handle);
}

bool identify(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    return GetFileInformationByHandle(handle, &info) != 0;
}

// Asks for no access, so the file's sharing modes do not stand in the way.
bool identify(const char* path, BY_HANDLE_FILE_INFORMATION& info) {
    const HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = identify(handle, info);
    CloseHandle(handle);
    return known;
}

// Windows keeps no change time that cannot be set back: the stamp is not
// complete.
int windows_regular_stamp(const char* path, file_stamp* stamp) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
    // A directory is refused as opening one is refused here; a device was
    // found and could be looked at, so there is no reason to give.
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        SetLastError((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ERROR_ACCESS_DENIED : ERROR_SUCCESS);
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!identify(path, info)) return -1;
    const auto wide = [](DWORD high, DWORD low) { return static_cast<std::uint64_t>(high) << 32 | low; };
    // FILETIME counts 100 ns from 1601.
    constexpr std::int64_t from_1601 = 116444736000000000;
    *stamp = file_stamp{};
    stamp->device = info.dwVolumeSerialNumber;
    stamp->inode = wide(info.nFileIndexHigh, info.nFileIndexLow);
    stamp->size = wide(info.nFileSizeHigh, info.nFileSizeLow);
    stamp->modified_ns =
        (static_cast<std::int64_t>(wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)) -
         from_1601) * 100;
    stamp->changed_ns = stamp->modified_ns;
    return 0;
}

bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// Whether the file is a module the process has loaded. The loader's own
// sharing mode refuses to let one be written already; this says so for
// every file system.
bool is_loaded_module(const BY_HANDLE_FILE_INFORMATION& info) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    MODULEENTRY32 entry;
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Module32First(snapshot, &entry); more && !found; more = Module32Next(snapshot, &entry)) {
        BY_HANDLE_FILE_INFORMATION module;
        found = identify(entry.szExePath, module) && same_file(info, module);
    }
    CloseHandle(snapshot);
    return found;
}

// Shared with nobody. The sharing modes refuse the open input by
// themselves; the files the guard names by path are compared, since
// nothing holds them open.
// The files a guard names, examined before anything is opened for writing.
struct guarded_files {
    file_identity files[max_guarded_files + max_guarded_paths];
    std::size_t count = 0;

    explicit guarded_files(const output_guard* guard) {
        if (guard == nullptr) return;
        mapped = guard->mapped;
        for (std::size_t i = 0; i < guard->known_count; ++i) files[count++] = guard->known[i];
        BY_HANDLE_FILE_INFORMATION info;
        for (const char* p : guard->paths)
            if (p != nullptr && identify(p, info)) files[count++] = identity_of(info);
    }
    bool hold(const BY_HANDLE_FILE_INFORMATION& info) const {
        const file_identity file = identity_of(info);
        for (std::size_t i = 0; i < count; ++i)
            if (files[i] == file) return true;
        return (mapped != nullptr && mapped->holds_other(file)) || is_loaded_module(info);
    }
    mapped_files* mapped = nullptr;
};

file_handle windows_open_write(const char* path, const output_guard* guard, file_facts* facts) {
    const guarded_files guarded(guard);
    const HANDLE handle =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return no_file;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = identify(handle, info);
    if (!known || guarded.hold(info)) {
        const DWORD error = known ? ERROR_SUCCESS : GetLastError();
        CloseHandle(handle);
        // A file the guard holds is murlane's own refusal: no reason.
        SetLastError(error);
        return no_file;
    }
    tell(handle, facts);
    return file_of(handle);
}

// Shared with nobody, as open_write opens: that is its lock.
file_handle windows_create_new(const char* path, file_facts* facts) {
    const HANDLE handle = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return no_file;
    tell(handle, facts);
    return file_of(handle);
}

// The output is opened shared with nobody: that is its lock already.
int windows_lock(file_handle) { return 0; }

int windows_replaceable(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND ? 1 : 0;
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// "dir\.name.tag", beside the file it replaces; CREATE_NEW refuses a name
// someone else took.
file_handle windows_create_beside(const char* path, const output_guard* guard, char* name) {
    const guarded_files guarded(guard);
    BY_HANDLE_FILE_INFORMATION info;
    if (identify(path, info) && guarded.hold(info)) {
        SetLastError(ERROR_SUCCESS);
        return no_file;
    }
    int folder = 0;
    for (int i = 0; path[i] != '\0'; ++i)
        if (path[i] == '\\' || path[i] == '/') folder = i + 1;
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 64; ++attempt) {
        const unsigned long tag = (GetCurrentProcessId() * 2654435761u ^ GetTickCount() ^ ++counter * 40503u) & 0xffffffu;
        const int n = std::snprintf(name, library_path_size, "%.*s.%s.%06lx", folder, path, path + folder, tag);
        if (n < 0 || static_cast<std::size_t>(n) >= library_path_size) break;
        const HANDLE handle =
            CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return file_of(handle);
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    name[0] = '\0';
    return no_file;
}

// A file another opening holds (a conversion into it) cannot be replaced.
int windows_rename_over(const char* from, const char* to) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    return GetLastError() == ERROR_SHARING_VIOLATION ? 1 : -1;
}

// A pipe whose writer has gone reads as the end of the data, as the C
// runtime's reads have it.
long windows_read(file_handle file, void* buffer, std::size_t size) {
    DWORD got = 0;
    const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (!ReadFile(handle_of(file), buffer, want, &got, nullptr))
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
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

// A pipe has no offsets: the seek fails there.
int windows_write_at(file_handle file, std::uint64_t offset, const void* data, std::size_t size) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_of(file), at, nullptr, FILE_BEGIN)) return -1;
    return windows_write(file, data, size);
}

// SetEndOfFile ends the file where its pointer is.
int windows_cut(file_handle file, std::uint64_t length) {
    const HANDLE handle = handle_of(file);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(length);
    return SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) && SetEndOfFile(handle) ? 0 : -1;
}

int windows_close(file_handle file) { return CloseHandle(handle_of(file)) ? 0 : -1; }

int windows_remove(const char* path) { return DeleteFileA(path) ? 0 : -1; }

unsigned long windows_temp_dir(char* buffer, unsigned long size) {
    return GetTempPathA(static_cast<DWORD>(size), buffer);
}

bool bare(const char* name) { return std::strpbrk(name, "\\/:") == nullptr; }

// The folders LoadLibraryA searches for a bare name, in its order with safe
// search on, as one list for SearchPathA: the program's, the system's, the
// 16-bit system's, Windows', the current one, then PATH's (an environment
// variable holds at most 32767 characters).
struct folder_list {
    std::array<char, 6 * path_size + 32768> text;
    std::size_t used = 0;

    void add(const char* folder, std::size_t n) {
        if (n == 0 || n + 2 > text.size() - used) return;
        std::memcpy(text.data() + used, folder, n);
        used += n;
        text[used++] = ';';
        text[used] = '\0';
    }
};

// Stores in `found` (path_size bytes) the file LoadLibraryA would load for
// the bare `name` were no module of that name loaded yet. A folder that
// cannot be told is left out of the search, as the loader does.
bool find_as_the_loader_would(const char* name, char* found) {
    static thread_local folder_list list;
    list.used = 0;
    char folder[path_size];
    DWORD n = GetModuleFileNameA(nullptr, folder, sizeof folder);
    if (n < sizeof folder) {
        while (n > 0 && folder[n - 1] != '\\' && folder[n - 1] != '/') --n;
        list.add(folder, n);
    }
    n = GetSystemDirectoryA(folder, sizeof folder);
    if (n < sizeof folder) list.add(folder, n);
    constexpr char old_system[] = "\\System";
    n = GetWindowsDirectoryA(folder, sizeof folder - sizeof old_system);
    if (n > 0 && n < sizeof folder - sizeof old_system) {
        std::memcpy(folder + n, old_system, sizeof old_system);
        list.add(folder, n + sizeof old_system - 1);
        list.add(folder, n);
    }
    n = GetCurrentDirectoryA(sizeof folder, folder);
    if (n < sizeof folder) list.add(folder, n);
    list.text[list.used] = '\0';
    const DWORD room = static_cast<DWORD>(list.text.size() - list.used);
    n = GetEnvironmentVariableA("PATH", list.text.data() + list.used, room);
    if (n >= room) list.text[list.used] = '\0';
    if (list.text[0] == '\0') return false;
    n = SearchPathA(list.text.data(), name, nullptr, path_size, found, nullptr);
    return n > 0 && n < path_size;
}

// A bare name by LoadLibraryA's own order first; where that finds none, the
// bundled one in the bundle folder beside this code, by its full path: the
// twin of the module's RUNPATH on Linux. For a bare name LoadLibraryA hands
// back any module of that name already loaded, and the bundled engine stays
// loaded once it has spoken; so while one is, the file the order finds on
// disk is loaded by its full path instead (the same module where it is that
// file).
void* windows_library_open(const char* name) {
    if (!bare(name)) return reinterpret_cast<void*>(LoadLibraryA(name));
    HMODULE library = nullptr;
    char path[path_size];
    if (GetModuleHandleA(name) == nullptr)
        library = LoadLibraryA(name);
    else if (find_as_the_loader_would(name, path))
        library = LoadLibraryA(path);
    if (library == nullptr) {
        const std::size_t n = windows_code_folder(path, sizeof path);
        const int m = n == 0 ? -1 : std::snprintf(path + n, sizeof path - n, "%s\\%s", MURLANE_BUNDLE_FOLDER, name);
        if (m > 0 && static_cast<std::size_t>(m) < sizeof path - n) library = LoadLibraryA(path);
    }
    return reinterpret_cast<void*>(library);
}

void* windows_library_symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

int windows_library_close(void* library) { return FreeLibrary(static_cast<HMODULE>(library)) ? 1 : 0; }

// A result equal to the size means the path was cut.
int windows_library_path(void* library, char* buffer, std::size_t size) {
    const DWORD capacity = size > 0x7fffffffu ? 0x7fffffffu : static_cast<DWORD>(size);
    const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(library), buffer, capacity);
    return n > 0 && n < capacity;
}

// GetTempFileNameA finds a free name by making a file; the folder takes
// its place.
int windows_temp_folder(const char* dir, const char* prefix, char* name) {
    if (GetTempFileNameA(dir, prefix, 0, name) == 0) return -1;
    const bool made = DeleteFileA(name) && CreateDirectoryA(name, nullptr);
    const std::size_t n = std::strlen(name);
    if (!made || n + 2 > path_size) {
        if (made) RemoveDirectoryA(name);
        return -1;
    }
    name[n] = '\\';
    name[n + 1] = '\0';
    return 0;
}

// Symbolic links need a privilege there; a hard link needs the same volume.
int windows_link_file(const char* target, const char* link) {
    return CreateHardLinkA(link, target, nullptr) || CopyFileA(target, link, TRUE) ? 0 : -1;
}

int windows_remove_folder(const char* path) { return RemoveDirectoryA(path) ? 0 : -1; }




std::size_t windows_code_folder(char* buffer, std::size_t size) {
    static const char here = 0;
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            &here, &module))
        return 0;
    char file[path_size];
    const DWORD n = GetModuleFileNameA(module, file, sizeof file);
    if (n == 0 || n >= sizeof file) return 0;
    std::size_t length = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (file[i] == '\\' || file[i] == '/') length = i + 1;
    if (length == 0 || length >= size) return 0;
    std::memcpy(buffer, file, length);
    buffer[length] = '\0';
    return length;
}

void windows_at_fork_child(void (*)()) {}

// Windows keeps no such count: the binding looks its entry points up at
// every load.
bool windows_loader_generation_now(loader_generation&) { return false; }

void windows_list_files(const char* dir, const char* suffix, void (*visit)(const char* name, void* context),
                void* context) {
    char pattern[path_size];
    if (std::snprintf(pattern, sizeof pattern, "%s*%s", dir, suffix) >= static_cast<int>(sizeof pattern)) return;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    const std::size_t suffix_length = std::strlen(suffix);
    do {
        // The pattern also matches the short names of longer suffixes.
        const std::size_t n = std::strlen(found.cFileName);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && n > suffix_length &&
            _stricmp(found.cFileName + n - suffix_length, suffix) == 0)
            visit(found.cFileName, context);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

void windows_list_names(const char* dir, void (*visit)(const char* name, void* context), void* context) {
    char pattern[path_size];
    if (std::snprintf(pattern, sizeof pattern, "%s*", dir) >= static_cast<int>(sizeof pattern)) return;
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0)
            visit(found.cFileName, context);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

bool windows_is_regular_file(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace

// The system's reasons a file stage meets, as the C runtime maps them.
int last_os_error() {
    switch (GetLastError()) {
        case ERROR_SUCCESS: return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: return EACCES;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return EPIPE;
        case ERROR_INVALID_HANDLE: return EBADF;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        default: return EIO;
    }
}

// The C runtime's strerror keeps its text per thread.
void describe_os_error(int error, char* buffer, std::size_t size) {
    if (size != 0) std::snprintf(buffer, size, "%s", std::strerror(error));
}

const call_table system_calls = {
#define MURLANE_WINDOWS_CALL(result, name, parameters, failed) windows_##name,
    MURLANE_PLATFORM_CALLS(MURLANE_WINDOWS_CALL)
#undef MURLANE_WINDOWS_CALL
};

call_table calls = system_calls;

}  // namespace platform
}  // namespace murlane
