#include "tests/support/call_faults.h"

#include <cstring>
#include <map>
#include <set>

#include "mbrola_api/mbrola_api.h"
#include "platform/platform.h"

namespace platform = murlane::platform;

namespace test {

namespace {

call_faults* active;
platform::call_table inner;
std::string input_path, output_path;
std::map<platform::file_handle, std::string> roles;
std::set<std::string> replacements;  // the files made to replace the output

std::string role_of(const char* path) {
    if (path == input_path) return "input";
    if (path == output_path) return "output";
    if (replacements.count(path) != 0) return "replacement";
    return "scratch";
}

std::string role_of(platform::file_handle file) {
    const auto it = roles.find(file);
    return it == roles.end() ? "unknown" : it->second;
}

// Counts the call; true when it is the one to fail.
bool fails(const std::string& what) {
    if (++active->calls != active->fail_at) return false;
    active->failed = what;
    return true;
}

// Remembers what an open file is.
platform::file_handle opened(platform::file_handle file, const std::string& role) {
    if (file != platform::no_file) {
        ++active->files_open;
        roles[file] = role;
    }
    return file;
}

platform::file_handle open_read(const char* path) {
    if (fails("open_read " + role_of(path))) return platform::no_file;
    return opened(inner.open_read(path), role_of(path));
}

platform::file_handle open_regular(const char* path) {
    // The voice, or the output a replacing conversion holds.
    const std::string role = path == output_path ? "output" : "voice";
    if (fails(role == "voice" ? std::string("open_regular") : "open_regular " + role)) return platform::no_file;
    return opened(inner.open_regular(path), role);
}

int regular_stamp(const char* path, platform::file_stamp* stamp) {
    if (fails("regular_stamp")) return -1;
    return inner.regular_stamp(path, stamp);
}

platform::file_handle open_write(const char* path, const platform::output_guard* guard) {
    if (fails("open_write " + role_of(path))) return platform::no_file;
    return opened(inner.open_write(path, guard), role_of(path));
}

// A failure to tell is an output written in place.
int replaceable(const char* path) {
    if (fails("replaceable " + role_of(path))) return 0;
    return inner.replaceable(path);
}

platform::file_handle create_beside(const char* path, const platform::output_guard* guard, char* name) {
    if (fails("create_beside " + role_of(path))) return platform::no_file;
    const platform::file_handle file = inner.create_beside(path, guard, name);
    if (file != platform::no_file) replacements.insert(name);
    return opened(file, role_of(path));
}

int rename_over(const char* from, const char* to) {
    if (fails("rename_over " + role_of(to))) return -1;
    return inner.rename_over(from, to);
}

int lock(platform::file_handle file) {
    if (fails("lock " + role_of(file))) return -1;
    return inner.lock(file);
}

long read(platform::file_handle file, void* buffer, std::size_t size) {
    if (fails("read " + role_of(file))) return -1;
    return inner.read(file, buffer, size);
}

int write(platform::file_handle file, const void* data, std::size_t size) {
    if (fails("write " + role_of(file))) return -1;
    return inner.write(file, data, size);
}

int seek_to_start(platform::file_handle file) {
    if (fails("seek_to_start " + role_of(file))) return -1;
    return inner.seek_to_start(file);
}

int truncate(platform::file_handle file) {
    if (fails("truncate " + role_of(file))) return -1;
    return inner.truncate(file);
}

int cut(platform::file_handle file) {
    if (fails("cut " + role_of(file))) return -1;
    return inner.cut(file);
}

// A failed close still releases the file, as on every system.
int close(platform::file_handle file) {
    const bool failing = fails("close " + role_of(file));
    --active->files_open;
    roles.erase(file);
    const int result = inner.close(file);
    return failing ? -1 : result;
}

int remove(const char* path) {
    if (fails("remove " + role_of(path))) return -1;
    return inner.remove(path);
}

unsigned long temp_dir(char* buffer, unsigned long size) {
    if (fails("temp_dir")) return 0;
    return inner.temp_dir(buffer, size);
}

platform::file_handle temp_file(const char* dir, const char* prefix, char* name) {
    if (fails("temp_file")) return platform::no_file;
    return opened(inner.temp_file(dir, prefix, name), "scratch");
}

platform::file_handle temp_file_unnamed(const char* dir) {
    if (active->no_unnamed_files) return platform::no_file;
    if (fails("temp_file_unnamed")) return platform::no_file;
    return opened(inner.temp_file_unnamed(dir), "scratch");
}

void* library_open(const char* name) {
    if (fails("library_open")) return nullptr;
    void* library = inner.library_open(name);
    if (library != nullptr) ++active->libraries_open;
    return library;
}

// The engine's own entry point is told apart: the library may lack it.
void* library_symbol(void* library, const char* name) {
    if (fails(std::strcmp(name, murlane::mbrola::voice_file_entry_point) == 0 ? "library_symbol voiceFile_MBR"
                                                                               : "library_symbol"))
        return nullptr;
    return inner.library_symbol(library, name);
}

int library_close(void* library) {
    const bool failing = fails("library_close");
    --active->libraries_open;
    const int result = inner.library_close(library);
    return failing ? 0 : result;
}

int library_path(void* library, char* buffer, std::size_t size) {
    if (fails("library_path")) return 0;
    return inner.library_path(library, buffer, size);
}

int temp_folder(const char* dir, const char* prefix, char* name) {
    if (fails("temp_folder")) return -1;
    return inner.temp_folder(dir, prefix, name);
}

int link_file(const char* target, const char* link) {
    if (fails("link_file")) return -1;
    return inner.link_file(target, link);
}

int remove_folder(const char* path) {
    if (fails("remove_folder")) return -1;
    return inner.remove_folder(path);
}

}  // namespace

void install_call_faults(call_faults& faults, const std::string& input, const std::string& output) {
    active = &faults;
    inner = platform::calls;
    input_path = input;
    output_path = output;
    roles.clear();
    replacements.clear();
    platform::calls = {open_read,         open_regular,      regular_stamp,     open_write,        lock,
                       replaceable,       create_beside,     rename_over,       read,              write,
                       seek_to_start,     truncate,          cut,               close,             remove,
                       temp_dir,          temp_file,         temp_file_unnamed, library_open,      library_symbol,
                       library_close,     library_path,      temp_folder,       link_file,         remove_folder};
}

}  // namespace test
