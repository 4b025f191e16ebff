// The platform layer on POSIX systems.
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murlane {
namespace platform {

const char* const synthesizer_library = "libmbrola.so";

namespace {

int close_descriptor(int fd) {
    // Linux releases the descriptor even when close reports EINTR, so it is
    // never retried (that could close a descriptor another thread just got).
    return ::close(fd) == 0 ? 0 : -1;
}

file_handle posix_open_read(const char* path) {
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return no_file;
    // open() accepts a directory for reading; only the first read would fail.
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close_descriptor(fd);
        return no_file;
    }
    return fd;
}

bool same_file(int a, int b) {
    struct stat sa, sb;
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// POSIX has no sharing modes, so the output is opened without truncating
// and refused when it is the file being read (by path, hard link or
// symbolic link); only then is it emptied.
file_handle posix_open_write(const char* path, file_handle guard) {
    int fd;
    do {
        fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return no_file;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && guard != no_file) ok = !same_file(fd, static_cast<int>(guard));
    // Devices such as /dev/null cannot be truncated, and need not be.
    if (ok && S_ISREG(st.st_mode) && st.st_size != 0) ok = ::ftruncate(fd, 0) == 0;
    if (!ok) {
        close_descriptor(fd);
        return no_file;
    }
    return fd;
}

long posix_read(file_handle file, void* buffer, std::size_t size) {
    ssize_t n;
    do {
        n = ::read(static_cast<int>(file), buffer, size);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<long>(n);
}

int posix_write(file_handle file, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(static_cast<int>(file), p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int posix_seek_to_start(file_handle file) {
    return ::lseek(static_cast<int>(file), 0, SEEK_SET) == 0 ? 0 : -1;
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

int posix_temp_file(const char* dir, const char* prefix, char* name) {
    const int n = std::snprintf(name, path_size, "%s%sXXXXXX", dir, prefix);
    if (n < 0 || static_cast<std::size_t>(n) >= path_size) return 0;
    const int fd = ::mkostemp(name, O_CLOEXEC);
    if (fd < 0) return 0;
    if (close_descriptor(fd) != 0) {
        ::unlink(name);
        return 0;
    }
    return 1;
}

void* posix_library_open(const char* name) {
    // RTLD_LOCAL keeps the library's names out of the process; without
    // RTLD_NODELETE an unload really unloads, so each load starts afresh.
    return ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void* posix_library_symbol(void* library, const char* name) { return ::dlsym(library, name); }

int posix_library_close(void* library) { return ::dlclose(library) == 0 ? 1 : 0; }

// The names glibc and others give code page 932 and its parent.
bool is_shift_jis(const char* codeset) {
    static constexpr const char* names[] = {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J", "MS_KANJI"};
    for (const char* name : names)
        if (::strcasecmp(codeset, name) == 0) return true;
    return false;
}

}  // namespace

// A locale object of its own, so the process's locale stays as it is.
bool messages_in_shift_jis() {
    const locale_t user = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) return false;
    const bool shift_jis = is_shift_jis(::nl_langinfo_l(CODESET, user));
    ::freelocale(user);
    return shift_jis;
}

const call_table system_calls = {
    posix_open_read,      posix_open_write, posix_read,        posix_write,
    posix_seek_to_start,  posix_close,      posix_remove,      posix_temp_dir,
    posix_temp_file,      posix_library_open, posix_library_symbol, posix_library_close,
};

call_table calls = system_calls;

}  // namespace platform
}  // namespace murlane
