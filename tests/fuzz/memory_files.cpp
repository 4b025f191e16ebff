/*
 * Keeps files as strings by path and gives each open one a handle that maps to its path and byte
 * position, so two handles on one path share the bytes but move separately. use_memory_files comes
 * first: it empties both maps, stores the input and points the platform's file calls at the
 * functions here. After a conversion, memory_file fetches the result by path.
 */
#include "tests/fuzz/memory_files.h"

#include <cstring>
#include <map>

#include "platform/platform.h"

namespace platform = murlane::platform;

namespace fuzz {

namespace {

struct open_file {
    std::string path;
    std::size_t position;
};

std::map<std::string, std::string> files;
std::map<platform::file_handle, open_file> handles;
platform::file_handle next_handle = 100;
int temp_counter = 0;

platform::file_handle open_at(const std::string& path) {
    handles[next_handle] = {path, 0};
    return next_handle++;
}

platform::file_handle open_read(const char* path) {
    if (files.count(path) == 0) return platform::no_file;
    return open_at(path);
}

// Refuses the path that the guard's open file has, so a conversion cannot write over its own
// input. An existing file keeps its contents; cut or truncate shortens it.
platform::file_handle open_write(const char* path, const platform::output_guard* guard) {
    if (guard != nullptr && handles.count(guard->file) && handles[guard->file].path == path) return platform::no_file;
    files[path];
    return open_at(path);
}

// One conversion at a time: no memory file is ever locked by another.
int lock(platform::file_handle) { return 0; }

long read(platform::file_handle file, void* buffer, std::size_t size) {
    open_file& f = handles.at(file);
    const std::string& data = files[f.path];
    const std::size_t n = std::min(size, data.size() - f.position);
    std::memcpy(buffer, data.data() + f.position, n);
    f.position += n;
    return static_cast<long>(n);
}

// Overwrites in place and grows the file only when needed: 4 bytes at position 0 of a 44-byte file
// leave it at 44.
int write(platform::file_handle file, const void* data, std::size_t size) {
    open_file& f = handles.at(file);
    std::string& contents = files[f.path];
    if (contents.size() < f.position + size) contents.resize(f.position + size);
    std::memcpy(&contents[f.position], data, size);
    f.position += size;
    return 0;
}

int seek_to_start(platform::file_handle file) {
    handles.at(file).position = 0;
    return 0;
}

int truncate(platform::file_handle file) {
    files[handles.at(file).path].clear();
    return seek_to_start(file);
}

// Drops what lies beyond the position, such as the tail of a longer earlier output.
int cut(platform::file_handle file) {
    const open_file& f = handles.at(file);
    std::string& contents = files[f.path];
    if (contents.size() > f.position) contents.resize(f.position);
    return 0;
}

int close(platform::file_handle file) { return handles.erase(file) == 1 ? 0 : -1; }

int remove(const char* path) { return files.erase(path) == 1 ? 0 : -1; }

unsigned long temp_dir(char* buffer, unsigned long size) {
    std::strncpy(buffer, "/memory/", size);
    // The length of "/memory/", without the final NUL.
    return 8;
}

platform::file_handle temp_file(const char* dir, const char* prefix, char* name) {
    // The counter is never reset, so no two scratch files share a name.
    std::snprintf(name, platform::path_size, "%s%s%d", dir, prefix, temp_counter++);
    files[name].clear();
    return open_at(name);
}

// Every memory file has a name.
platform::file_handle temp_file_unnamed(const char*) { return platform::no_file; }

}  // namespace

void use_memory_files(const std::string& input) {
    files.clear();
    handles.clear();
    files["/memory/input.pho"] = input;
    platform::calls.open_read = open_read;
    platform::calls.open_write = open_write;
    platform::calls.lock = lock;
    platform::calls.read = read;
    platform::calls.write = write;
    platform::calls.seek_to_start = seek_to_start;
    platform::calls.truncate = truncate;
    platform::calls.cut = cut;
    platform::calls.close = close;
    platform::calls.remove = remove;
    platform::calls.temp_dir = temp_dir;
    platform::calls.temp_file = temp_file;
    platform::calls.temp_file_unnamed = temp_file_unnamed;
}

// The pointer holds until the file is removed or use_memory_files runs again; adding other files
// does not move it.
const std::string* memory_file(const std::string& path) {
    const auto it = files.find(path);
    return it == files.end() ? nullptr : &it->second;
}

}  // namespace fuzz
