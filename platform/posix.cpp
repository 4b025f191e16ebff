// The platform layer on POSIX systems.
#include "platform/platform.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include <dirent.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/interrupt.h"

namespace murlane {
namespace platform {

const char* const synthesizer_library = MURLANE_LIBRARY_FILE;
const char* const dictionary_library = MURLANE_DICTIONARY_FILE;
const char* const system_voice_folder = "/usr/share/mbrola/";
const char* const dictionary_folder = MURLANE_DICTIONARY_FOLDER;
const bool dictionary_beside_code = false;
const char* const dictionary_install_hint = "install the Debian packages libmecab2 and open-jtalk-mecab-naist-jdic";

namespace {

// A call that a signal interrupted is retried unless the host wants the
// conversion to end: a FIFO with no other end would otherwise block open()
// for good.
bool retry(long result) { return result < 0 && errno == EINTR && !interrupted(true); }

int close_descriptor(int fd) {
    // Linux releases the descriptor even when close reports EINTR, so it is
    // never retried (that could close a descriptor another thread just got).
    return ::close(fd) == 0 ? 0 : -1;
}

file_identity identity_of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void tell(const struct stat& st, file_facts* facts) {
    if (facts == nullptr) return;
    facts->identity = identity_of(st);
    facts->regular = S_ISREG(st.st_mode);
    facts->size = static_cast<std::uint64_t>(st.st_size);
}

file_handle posix_open_read(const char* path, file_facts* facts) {
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (retry(fd));
    if (fd < 0) return no_file;
    // open() accepts a directory for reading; only the first read would fail.
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        close_descriptor(fd);
        errno = error;
        return no_file;
    }
    tell(st, facts);
    return fd;
}

// Looked at before it is opened, so that no device is opened for a look,
// and again after, in case the name was swapped meanwhile; O_NONBLOCK keeps
// a FIFO put in its place from blocking the open.
file_handle posix_open_regular(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return no_file;
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (retry(fd));
    if (fd < 0) return no_file;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close_descriptor(fd);
        return no_file;
    }
    return fd;
}

int posix_regular_stamp(const char* path, file_stamp* stamp) {
    struct stat st;
    if (::stat(path, &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        // A directory has the system's own word for it; a FIFO or a device
        // was found and could be looked at, so there is no reason to give.
        errno = S_ISDIR(st.st_mode) ? EISDIR : 0;
        return -1;
    }
    constexpr std::int64_t ns = 1000000000;
    *stamp = file_stamp{};
    stamp->device = static_cast<std::uint64_t>(st.st_dev);
    stamp->inode = static_cast<std::uint64_t>(st.st_ino);
    stamp->size = static_cast<std::uint64_t>(st.st_size);
    stamp->modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * ns + st.st_mtim.tv_nsec;
    stamp->changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * ns + st.st_ctim.tv_nsec;
    stamp->complete = true;
    return 0;
}

// The files a guard names: those it knows already, and those named by path,
// as device and inode. A path that names nothing guards nothing.
struct guarded_files {
    file_identity files[max_guarded_files + max_guarded_paths];
    std::size_t count = 0;

    explicit guarded_files(const output_guard* guard) {
        if (guard == nullptr) return;
        for (std::size_t i = 0; i < guard->known_count; ++i) files[count++] = guard->known[i];
        struct stat st;
        for (const char* path : guard->paths)
            if (path != nullptr && ::stat(path, &st) == 0) files[count++] = identity_of(st);
    }
    bool hold(const struct stat& st) const {
        for (std::size_t i = 0; i < count; ++i)
            if (files[i] == identity_of(st)) return true;
        return false;
    }
};

// The loader's counts of the objects it has added and removed, kept in its
// first object; both 0 where it does not keep them.
bool loader_counts(loader_generation& counts) {
    counts = {};
    ::dl_iterate_phdr(
        [](struct dl_phdr_info* info, std::size_t size, void* data) {
            if (size >= offsetof(struct dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs)
                *static_cast<loader_generation*>(data) = {info->dlpi_adds, info->dlpi_subs};
            return 1;
        },
        &counts);
    return counts.adds != 0;
}

int add_object(struct dl_phdr_info* info, std::size_t, void* data) {
    mapped_files& known = *static_cast<mapped_files*>(data);
    struct stat object;
    if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0' || ::stat(info->dlpi_name, &object) != 0) return 0;
    if (known.object_count == static_cast<int>(known.objects.size())) {
        known.object_count = -1;  // too many to keep: each is looked at each time
        return 1;
    }
    known.objects[static_cast<std::size_t>(known.object_count++)] = identity_of(object);
    return 0;
}

int is_object(struct dl_phdr_info* info, std::size_t, void* data) {
    const file_identity& file = *static_cast<const file_identity*>(data);
    struct stat object;
    return info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' && ::stat(info->dlpi_name, &object) == 0 &&
           identity_of(object) == file;
}

// Whether `st` is a file the process has mapped: a shared object (the
// module, the interpreter's library, the C++ runtime) or a file named to
// the record (the dictionary's). The main program needs no check: the
// system refuses to open it for writing while it runs. The objects' files
// are looked at again only when the loader has added or removed one since:
// a stat of each of them would cost a short conversion more than the rest
// of its calls.
bool is_mapped(const struct stat& st, mapped_files* known) {
    file_identity file = identity_of(st);
    if (known == nullptr) return ::dl_iterate_phdr(is_object, &file) != 0;
    if (known->holds_other(file)) return true;
    loader_generation now;
    if (!loader_counts(now) || known->object_count < 0 || !(now == known->seen)) {
        known->object_count = 0;
        ::dl_iterate_phdr(add_object, known);
        known->seen = now;
    }
    if (known->object_count < 0) return ::dl_iterate_phdr(is_object, &file) != 0;
    for (int i = 0; i < known->object_count; ++i)
        if (known->objects[static_cast<std::size_t>(i)] == file) return true;
    return false;
}

// POSIX has no sharing modes, so the output is refused when it is a file
// the guard names (by path, hard link or symbolic link), or a loaded
// shared object. The guarded files are examined first, so that a refused
// output creates nothing.
int lock_regular(int fd, bool named);
bool try_lock(int fd);

file_handle posix_open_write(const char* path, const output_guard* guard, file_facts* facts) {
    const guarded_files guarded(guard);
    int fd;
    do {
        fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    } while (retry(fd));
    if (fd < 0) return no_file;
    struct stat st;
    if (::fstat(fd, &st) != 0 || guarded.hold(st) || is_mapped(st, guard ? guard->mapped : nullptr)) {
        close_descriptor(fd);
        // murlane's own refusal: the system gave no reason.
        errno = 0;
        return no_file;
    }
    if (S_ISREG(st.st_mode) && lock_regular(fd, st.st_nlink > 0) != 0) {
        const int error = errno;
        close_descriptor(fd);
        errno = error;
        return no_file;
    }
    tell(st, facts);
    return fd;
}

// O_EXCL refuses a name already taken, a dangling link too.
file_handle posix_create_new(const char* path, file_facts* facts) {
    int fd;
    do {
        fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (retry(fd));
    if (fd < 0) return no_file;
    // Another writer may open and lock it before this one does: it is
    // theirs then, and stays.
    struct stat st;
    const bool locked = try_lock(fd);
    if (!locked || ::fstat(fd, &st) != 0) {
        const int error = locked ? errno : EEXIST;
        close_descriptor(fd);
        errno = error;
        return no_file;
    }
    tell(st, facts);
    return fd;
}

// Whether the caller can give a new file the owner and group of `st`, so
// that a file renamed over it keeps them.
bool can_keep_owner(const struct stat& st) {
    const uid_t user = ::geteuid();
    if (user == 0) return true;
    if (st.st_uid != user) return false;
    if (st.st_gid == ::getegid()) return true;
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] == st.st_gid) return true;
    return false;
}

// A rename would lose what the old file is or has: a link, a FIFO, a device,
// the other names of a hard-linked file, an owner the caller cannot give. Nor
// can it happen in a folder the caller cannot write. Those are written in
// place.
int posix_replaceable(const char* path) {
    struct stat st;
    if (::lstat(path, &st) == 0) {
        if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || !can_keep_owner(st)) return 0;
    } else if (errno != ENOENT) {
        return 0;
    }
    const char* const slash = std::strrchr(path, '/');
    std::array<char, library_path_size> folder;
    const int n = slash == nullptr ? std::snprintf(folder.data(), folder.size(), ".")
                                   : std::snprintf(folder.data(), folder.size(), "%.*s",
                                                   static_cast<int>(slash - path) + (slash == path), path);
    if (n < 0 || static_cast<std::size_t>(n) >= folder.size()) return 0;
    return ::access(folder.data(), W_OK | X_OK) == 0 ? 1 : 0;
}

// The new file takes the owner, group, mode and extended attributes of the
// one it replaces, before anything is written to it. Attributes the caller
// may not set (another program's security label) are left.
void take_attributes(int fd, const char* path, const struct stat& st) {
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) return;
    ::fchmod(fd, st.st_mode & 07777);
    std::array<char, 4096> names;
    const ssize_t listed = ::listxattr(path, names.data(), names.size());
    std::array<char, 4096> value;
    for (ssize_t at = 0; at < listed; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
        const char* const name = names.data() + at;
        const ssize_t size = ::getxattr(path, name, value.data(), value.size());
        if (size >= 0) ::fsetxattr(fd, name, value.data(), static_cast<std::size_t>(size), 0);
    }
}

// The longest file name most file systems take.
constexpr int name_max = 255;

// "dir/.name.tag": hidden, beside the file it replaces (rename works within
// one file system only). A long name is cut so that the hidden one fits
// name_max bytes. The tag need not be secret: O_EXCL refuses a name someone
// else took, link or not. Made readable by its owner alone until it has the
// old file's mode, or a new file's where there is none.
file_handle posix_create_beside(const char* path, const output_guard* guard, char* name) {
    const guarded_files guarded(guard);
    struct stat st;
    const bool replaces = ::stat(path, &st) == 0;
    if (replaces && (guarded.hold(st) || is_mapped(st, guard ? guard->mapped : nullptr))) {
        errno = 0;
        return no_file;
    }
    const char* const slash = std::strrchr(path, '/');
    const int folder = slash == nullptr ? 0 : static_cast<int>(slash - path + 1);
    const int kept = name_max - 8;  // the dot in front, and ".tag"
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 64; ++attempt) {
        struct timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        const unsigned long tag = (static_cast<unsigned long>(::getpid()) * 2654435761u ^
                                   static_cast<unsigned long>(now.tv_nsec) ^ ++counter * 40503u) & 0xffffffu;
        const int n = std::snprintf(name, library_path_size, "%.*s.%.*s.%06lx", folder, path, kept, path + folder, tag);
        if (n < 0 || static_cast<std::size_t>(n) >= library_path_size) break;
        int fd;
        do {
            fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replaces ? 0600 : 0666);
        } while (retry(fd));
        if (fd >= 0) {
            if (replaces) take_attributes(fd, path, st);
            return fd;
        }
        if (errno != EEXIST) break;
    }
    name[0] = '\0';
    return no_file;
}

// flock locks the open file, not the process: a second opening in this
// process is refused too, and the lock goes with the last descriptor.
bool try_lock(int fd) {
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (retry(result));
    return result == 0;
}

// The file at `to` is locked while it is renamed over, as a conversion into
// it locks it: a writer still at work keeps its file.
int posix_rename_over(const char* from, const char* to) {
    int fd;
    do {
        fd = ::open(to, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    } while (retry(fd));
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !try_lock(fd)) {
        close_descriptor(fd);
        return 1;
    }
    const int renamed = ::rename(from, to) == 0 ? 0 : -1;
    if (fd >= 0) close_descriptor(fd);
    return renamed;
}

// A file that lost its last name while the lock was taken was renamed over
// by another writer: what would be written to it would be lost. (A file
// that never had a name is locked as any other.)
int lock_regular(int fd, bool named) {
    struct stat st;
    if (!try_lock(fd) || ::fstat(fd, &st) != 0) return -1;
    if (st.st_nlink > 0 || !named) return 0;
    errno = ENOENT;
    return -1;
}

int posix_lock(file_handle file) {
    const int fd = static_cast<int>(file);
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    return S_ISREG(st.st_mode) ? lock_regular(fd, st.st_nlink > 0) : 0;
}

long posix_read(file_handle file, void* buffer, std::size_t size) {
    ssize_t n;
    do {
        n = ::read(static_cast<int>(file), buffer, size);
    } while (retry(n));
    return n < 0 ? -1 : static_cast<long>(n);
}

int posix_write(file_handle file, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(file), p, size);
        if (retry(n)) continue;
        if (n <= 0) return -1;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int posix_write_at(file_handle file, std::uint64_t offset, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(static_cast<int>(file), p, size, static_cast<off_t>(offset));
        if (retry(n)) continue;
        if (n <= 0) return -1;
        p += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return 0;
}

int posix_cut(file_handle file, std::uint64_t length) {
    return ::ftruncate(static_cast<int>(file), static_cast<off_t>(length)) == 0 ? 0 : -1;
}

int posix_close(file_handle file) { return close_descriptor(static_cast<int>(file)); }

int posix_remove(const char* path) { return ::unlink(path) == 0 ? 0 : -1; }

unsigned long posix_temp_dir(char* buffer, unsigned long size) {
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = "/tmp";
    const std::size_t length = std::strlen(dir);
    const bool add_slash = dir[length - 1] != '/';
    const unsigned long needed = static_cast<unsigned long>(length + add_slash);
    if (needed + 1 > size) return needed + 1;
    std::memcpy(buffer, dir, length);
    if (add_slash) buffer[length] = '/';
    buffer[needed] = '\0';
    return needed;
}

void* posix_library_open(const char* name) {
    // RTLD_LOCAL keeps the library's names out of the process; without
    // RTLD_NODELETE an unload really unloads, so each load starts afresh.
    return ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void* posix_library_symbol(void* library, const char* name) { return ::dlsym(library, name); }

int posix_library_close(void* library) { return ::dlclose(library) == 0 ? 1 : 0; }

int posix_temp_folder(const char* dir, const char* prefix, char* name) {
    const int n = std::snprintf(name, path_size, "%s%sXXXXXX", dir, prefix);
    // Room for the trailing separator.
    if (n < 0 || static_cast<std::size_t>(n) + 1 >= path_size || ::mkdtemp(name) == nullptr) return -1;
    std::strcat(name, "/");
    return 0;
}

int posix_link_file(const char* target, const char* link) { return ::symlink(target, link) == 0 ? 0 : -1; }

int posix_remove_folder(const char* path) { return ::rmdir(path) == 0 ? 0 : -1; }

// The names glibc and others give code page 932 and its parent.
bool is_shift_jis(const char* codeset) {
    static constexpr const char* names[] = {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J", "MS_KANJI"};
    for (const char* name : names)
        if (::strcasecmp(codeset, name) == 0) return true;
    return false;
}

// The loader's record holds the path the search found the library at.
int posix_library_path(void* library, char* buffer, std::size_t size) {
    struct link_map* map = nullptr;
    if (::dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) return 0;
    const std::size_t length = std::strlen(map->l_name);
    if (length == 0 || length >= size) return 0;
    std::memcpy(buffer, map->l_name, length + 1);
    return 1;
}

// glibc's strerror_r returns its text; the XSI one stores it.
[[maybe_unused]] const char* error_text(int result, const char* buffer) {
    return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* error_text(const char* result, const char*) { return result; }

std::size_t posix_code_folder(char* buffer, std::size_t size) {
    static const char here = 0;
    Dl_info info;
    if (::dladdr(&here, &info) == 0 || info.dli_fname == nullptr) return 0;
    char* const file = ::realpath(info.dli_fname, nullptr);
    if (file == nullptr) return 0;
    const char* const slash = std::strrchr(file, '/');
    const std::size_t length = slash == nullptr ? 0 : static_cast<std::size_t>(slash - file) + 1;
    const bool fits = length != 0 && length < size;
    if (fits) {
        std::memcpy(buffer, file, length);
        buffer[length] = '\0';
    }
    std::free(file);
    return fits ? length : 0;
}

void posix_at_fork_child(void (*in_child)()) { ::pthread_atfork(nullptr, nullptr, in_child); }

bool posix_loader_generation_now(loader_generation& now) { return loader_counts(now); }

void posix_list_files(const char* dir, const char* suffix, void (*visit)(const char* name, void* context),
                void* context) {
    DIR* const folder = ::opendir(dir);
    if (folder == nullptr) return;
    const std::size_t suffix_length = std::strlen(suffix);
    while (const dirent* entry = ::readdir(folder)) {
        const std::size_t n = std::strlen(entry->d_name);
        if (n <= suffix_length || std::strcmp(entry->d_name + n - suffix_length, suffix) != 0) continue;
        struct stat st;
        if (::fstatat(::dirfd(folder), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
            visit(entry->d_name, context);
    }
    ::closedir(folder);
}

void posix_list_names(const char* dir, void (*visit)(const char* name, void* context), void* context) {
    DIR* const folder = ::opendir(dir);
    if (folder == nullptr) return;
    while (const dirent* entry = ::readdir(folder))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) visit(entry->d_name, context);
    ::closedir(folder);
}

bool posix_is_regular_file(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// A locale object of its own, so the process's locale stays as it is.
bool posix_messages_in_shift_jis() {
    // The name newlocale would read; the C locale needs no lookup (and
    // glibc leaks its LOCPATH copy when it finds the C locale that way).
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        name = std::getenv(variable);
        if (name != nullptr && name[0] != '\0') break;
    }
    if (name == nullptr || name[0] == '\0' || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0)
        return false;
    const locale_t user = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) return false;
    const bool shift_jis = is_shift_jis(::nl_langinfo_l(CODESET, user));
    ::freelocale(user);
    return shift_jis;
}

}  // namespace

int last_os_error() { return errno; }

void describe_os_error(int error, char* buffer, std::size_t size) {
    if (size == 0) return;
    char text[256];
    const char* const found = error_text(::strerror_r(error, text, sizeof text), text);
    std::snprintf(buffer, size, "%s", found);
}


const call_table system_calls = {
#define MURLANE_POSIX_CALL(result, name, parameters, failed) posix_##name,
    MURLANE_PLATFORM_CALLS(MURLANE_POSIX_CALL)
#undef MURLANE_POSIX_CALL
};

call_table calls = system_calls;

}  // namespace platform
}  // namespace murlane
