// The few operating-system calls that differ between POSIX and Windows.
//
// Exactly one implementation (posix.cpp or windows.cpp) is compiled into the
// core; the rest of the code sees only this header. Every call the layer
// makes of the system goes through the table `platform::calls`, so a test
// can make any one of them fail. Production code never changes the table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/file_stamp.h"

namespace murlane {
namespace platform {

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using file_handle = std::intptr_t;
constexpr file_handle no_file = -1;

// Size of every path buffer, the Windows MAX_PATH.
constexpr std::size_t path_size = 260;

// Size of the buffer for the loaded library's path, which the system's
// search may have found anywhere.
constexpr std::size_t library_path_size = 4096;

// A file as the system tells it from every other: its device and inode, on
// Windows its volume and file index.
struct file_identity {
    std::uint64_t device = 0, inode = 0;
    bool operator==(const file_identity& o) const { return device == o.device && inode == o.inode; }
};

// How the loader stands: the shared objects it has added and removed so
// far. Two equal generations mean nothing was loaded or unloaded between.
struct loader_generation {
    unsigned long long adds = 0, subs = 0;
    bool operator==(const loader_generation& o) const { return adds == o.adds && subs == o.subs; }
};

// The files the process has mapped, which no output may be: written over,
// they would bring it down. The shared objects the loader holds are looked
// at again only when its generation changed; other mapped files (the text
// front-end's dictionary) are named by whoever maps them, from any thread,
// and so sit behind a lock of their own. One per process, in the runtime.
struct mapped_files {
    std::array<file_identity, 512> objects;
    int object_count = -1;  // -1: not known, or too many to keep
    loader_generation seen;

    std::mutex others_lock;
    std::array<file_identity, 16> others;
    std::size_t other_count = 0;

    // Adds a file mapped otherwise than by the loader; false when there is
    // no room left for it.
    bool add(const file_identity& file) {
        const std::lock_guard<std::mutex> hold(others_lock);
        if (holds(file)) return true;
        if (other_count == others.size()) return false;
        others[other_count++] = file;
        return true;
    }
    bool holds_other(const file_identity& file) {
        const std::lock_guard<std::mutex> hold(others_lock);
        return holds(file);
    }

private:
    bool holds(const file_identity& file) const {
        for (std::size_t i = 0; i < other_count; ++i)
            if (others[i] == file) return true;
        return false;
    }
};

// Files an output may not be: files the caller knows already (the input,
// the voice) and files named by path (those the voice reads). A null path,
// or one that names no file, guards nothing. Nor may it be a file the
// process has mapped, whatever the guard says (the synthesizer library in
// use among them): those of `mapped`, or with no record, the loader's
// shared objects as they are now.
constexpr std::size_t max_guarded_files = 2;
constexpr std::size_t max_guarded_paths = 2;
struct output_guard {
    file_identity known[max_guarded_files];
    std::size_t known_count = 0;
    const char* paths[max_guarded_paths] = {};
    mapped_files* mapped = nullptr;

    void add(const file_identity& file) {
        if (known_count < max_guarded_files) known[known_count++] = file;
    }
};

// What opening a file told of it.
struct file_facts {
    file_identity identity;
    bool regular = false;
    std::uint64_t size = 0;  // when it was opened
};

// The synthesizer library, loaded by bare name so that the system's own
// library search order applies.
extern const char* const synthesizer_library;

// The morphological analyser the text front-end reads kanji with (MeCab),
// loaded by name like the synthesizer.
extern const char* const dictionary_library;

// The reason the last failing call of this thread gave, as an errno value
// (Windows' reasons mapped to the same values); 0 when it gave none. Read
// it at once: any later call may change it.
int last_os_error();
// The text of an errno value, NUL-terminated, cut to `size`.
void describe_os_error(int error, char* buffer, std::size_t size);

// Where distributions install the real synthesizer's voices, with a
// trailing separator; empty where there is no such place.
extern const char* const system_voice_folder;

// Where NAIST-JDIC is looked for when MURLANE_NAIST_JDIC names no folder:
// Debian's folder; on Windows, which has no common place, a folder of this
// name beside the module (code_folder). And how a user gets MeCab and the
// dictionary, in the system's terms, for messages.
extern const char* const dictionary_folder;
extern const bool dictionary_beside_code;
extern const char* const dictionary_install_hint;

// Every call the layer makes of the system, by name, as SQLite's aSyscall
// table has them: MURLANE_PLATFORM_CALLS(X) calls X(result, name,
// parameters, failed) for each, `failed` being what it gives when it fails.
// The table's slots, both platforms' initialisers (posix_<name>,
// windows_<name>), the names and the tests' fault walk all expand it, so
// none of them can miss a call or put two in each other's place.
//
// Files:
// - open_read: opens an existing file for reading; others may read it, not
//   change it. A directory is refused. What it finds goes to `facts` (null:
//   nowhere).
// - open_regular: opens `path` for reading only when it is a regular file,
//   without waiting: a FIFO, a device, a directory or a missing file gives
//   no_file and is not opened at all.
// - regular_stamp: the stamp of `path` (after symbolic links) when it names
//   a regular file: 0, or -1 when it names none, something else, or on
//   error. The system's reason is left for last_os_error: that of a
//   directory as opening one gives it, and none (0) for another kind of
//   file.
// - open_write: opens a file for writing at its start, created when missing,
//   shared with nobody. Its bytes stay until written over or cut (see cut):
//   a file emptied to nothing is written out when it is closed by some file
//   systems (ext4), where one cut after new bytes is not. When `path` names
//   a file of the guard (null: none), by whatever name, fails and leaves the
//   file untouched; so it does when `path` is a file the process has mapped.
//   A regular file is locked as lock does, or refused when that fails. What
//   it finds goes to `facts` (null: nowhere).
// - lock: keeps any other opening of the file from writing it at the same
//   time, for as long as this one stays open, without waiting: returns 0,
//   or -1 when another holds it, when the file lost its name meanwhile (it
//   was renamed over), or on error. Only a regular file is locked: a FIFO, a
//   device or a terminal may have many writers.
// - create_new: creates `path` as a new empty file, open for writing and
//   locked as lock does, with the mode a new file gets. Fails with EEXIST
//   when anything stands there, creating nothing, or when another opening
//   locked the new file first (it is theirs then). What it made goes to
//   `facts` (null: nowhere).
// - replaceable: whether `path` may be replaced by a file renamed over it: 1
//   when it names nothing or a regular file of one link whose owner and
//   group the caller can give a new file, in a folder the caller can write;
//   0 for anything else (a link, a FIFO, a device, a hard-linked file),
//   which is written in place.
// - create_beside: creates a new file, open for writing, in the folder of
//   `path`, under a hidden name of its own stored in `name`
//   (library_path_size bytes) that fits the folder's longest name, to be
//   renamed over `path` once complete. It takes the owner, group, mode and
//   extended attributes of the file at `path`, if any. When `path` names a
//   file of the guard or one the process has mapped, fails creating nothing.
// - rename_over: renames `from` over `to` in one step: `to` is the old file
//   or the new one, never neither. The old file's lock (see lock) is taken
//   over the rename. Returns 0; 1 when another opening holds that lock,
//   renaming nothing; -1 on error.
// - read: bytes read (0 at the end of the file), or -1 on error.
// - write: writes all `size` bytes; returns 0, or -1 on error.
// - write_at: writes all `size` bytes from byte `offset` on, where a device
//   or a pipe cannot; 0, or -1 on error. Where the file's position is after
//   it is the system's.
// - cut: ends the regular file at `length` bytes, dropping what lies after;
//   0, or -1 on error.
// - close: releases the file whatever happens; 0, or -1 when the system
//   reported an error (buffered data may then be lost).
// - remove: 0, or -1 on error.
// Scratch files and folders:
// - temp_dir: the temporary directory with a trailing separator, as
//   GetTempPathA reports it: the length stored, or the size needed when
//   greater than `size`, or 0 on error.
// - temp_folder: makes a new folder in `dir` (which ends with a separator),
//   usable by its owner only, whose name begins with `prefix`, and stores
//   its path with a trailing separator in `name` (path_size bytes). 0, or -1.
// - link_file: makes `link` name the existing file `target`: a symbolic
//   link, or where there are none a hard link or a copy. 0, or -1.
// - remove_folder: removes an empty folder. 0, or -1.
// Libraries:
// - library_open: null on failure.
// - library_symbol: null when the library has no such name.
// - library_close: non-zero on success.
// - library_path: stores the path of the file the loaded library came from
//   in `buffer`; non-zero on success, 0 when it is unknown or does not fit.
// - loader_generation_now: the loader's generation now; false where the
//   system does not tell (then nothing the loader holds can be kept from
//   one call to the next).
// The module's registration, once at import:
// - code_folder: the folder of the file that holds this code (the Python
//   module), made absolute, with a trailing separator: its length, or 0
//   when it cannot be told or does not fit `size`.
// - list_files: calls `visit` with the name of each regular file in `dir`
//   (which ends with a separator) whose name ends with `suffix`, in no
//   particular order.
// - list_names: calls `visit` with the name of every entry of `dir` but "."
//   and "..".
// - is_regular_file: whether `path` names a regular file (after symbolic
//   links).
// - at_fork_child: calls `in_child` in the child of every fork() the process
//   makes, before fork() returns there. Windows has no fork: nothing is
//   called.
// Messages:
// - messages_in_shift_jis: whether messages go out as Shift_JIS: always on
//   Windows; on POSIX only when the user's locale (LC_ALL, LC_CTYPE, LANG)
//   has that codeset, else they go out as UTF-8. Reads the environment, not
//   the process's locale.
#define MURLANE_PLATFORM_CALLS(X)                                                                       \
    X(file_handle, open_read, (const char* path, file_facts* facts), no_file)                           \
    X(file_handle, open_regular, (const char* path), no_file)                                           \
    X(int, regular_stamp, (const char* path, file_stamp* stamp), -1)                                    \
    X(file_handle, open_write, (const char* path, const output_guard* guard, file_facts* facts), no_file) \
    X(int, lock, (file_handle file), -1)                                                                \
    X(file_handle, create_new, (const char* path, file_facts* facts), no_file)                          \
    X(int, replaceable, (const char* path), 0)                                                          \
    X(file_handle, create_beside, (const char* path, const output_guard* guard, char* name), no_file)   \
    X(int, rename_over, (const char* from, const char* to), -1)                                         \
    X(long, read, (file_handle file, void* buffer, std::size_t size), -1)                               \
    X(int, write, (file_handle file, const void* data, std::size_t size), -1)                           \
    X(int, write_at, (file_handle file, std::uint64_t offset, const void* data, std::size_t size), -1)  \
    X(int, cut, (file_handle file, std::uint64_t length), -1)                                           \
    X(int, close, (file_handle file), -1)                                                               \
    X(int, remove, (const char* path), -1)                                                              \
    X(unsigned long, temp_dir, (char* buffer, unsigned long size), 0)                                   \
    X(int, temp_folder, (const char* dir, const char* prefix, char* name), -1)                          \
    X(int, link_file, (const char* target, const char* link), -1)                                       \
    X(int, remove_folder, (const char* path), -1)                                                       \
    X(void*, library_open, (const char* name), nullptr)                                                 \
    X(void*, library_symbol, (void* library, const char* name), nullptr)                                \
    X(int, library_close, (void* library), 0)                                                           \
    X(int, library_path, (void* library, char* buffer, std::size_t size), 0)                            \
    X(bool, loader_generation_now, (loader_generation& now), false)                                     \
    X(std::size_t, code_folder, (char* buffer, std::size_t size), 0)                                    \
    X(void, list_files,                                                                                 \
      (const char* dir, const char* suffix, void (*visit)(const char* name, void* context), void* context), \
      void())                                                                                           \
    X(void, list_names, (const char* dir, void (*visit)(const char* name, void* context), void* context), \
      void())                                                                                           \
    X(bool, is_regular_file, (const char* path), false)                                                 \
    X(void, at_fork_child, (void (*in_child)()), void())                                                \
    X(bool, messages_in_shift_jis, (), false)

struct call_table {
#define MURLANE_DECLARE_CALL(result, name, parameters, failed) result(*name) parameters;
    MURLANE_PLATFORM_CALLS(MURLANE_DECLARE_CALL)
#undef MURLANE_DECLARE_CALL
};

// The calls in use. Production code never changes them.
extern call_table calls;

// The system's own calls, for a test to restore or to wrap.
extern const call_table system_calls;

// By name, as SQLite's xSetSystemCall, xGetSystemCall and xNextSystemCall
// do it. A call's type is its slot's: one set by name must have it.
using any_call = void (*)();
// Puts `call` in the slot of that name (null: the system's own); false
// when no call has that name.
bool set_call(const char* name, any_call call);
// The call in use under that name; null when none has it.
any_call get_call(const char* name);
// The name after `name` in the table's order (null: the first); null after
// the last.
const char* next_call(const char* name);

}  // namespace platform
}  // namespace murlane
