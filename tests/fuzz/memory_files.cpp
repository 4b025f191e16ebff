/*
 * Keeps files as strings in a map by path and points the platform call table's file calls at
 * functions that work on them. A handle maps to a path and a position, so reads and writes look
 * the contents up by path each time, and two handles on one path see the same bytes.
 * use_memory_files must run first, and again before each fresh run, since all the state is global;
 * memory_file then gives a look at the results.
 */
#include "tests/fuzz/memory_files.h"

#include <cstdint>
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
// Not reset between runs, so a handle left from an earlier run matches no new one.
platform::file_handle next_handle = 100;

platform::file_handle open_at(const std::string& path) {
    handles[next_handle] = {path, 0};
    return next_handle++;
}

// A memory file's identity: the order in which it was made.
std::map<std::string, std::uint64_t> made;
platform::file_identity identity_of(const std::string& path) {
    // emplace leaves an existing entry alone, so a path keeps its first number, even after remove;
    // the first path gets 1, the second 2.
    const auto it = made.emplace(path, made.size() + 1).first;
    return {1, it->second};
}

void tell(const std::string& path, platform::file_facts* facts) {
    if (facts == nullptr) return;
    facts->identity = identity_of(path);
    facts->regular = true;
    facts->size = files[path].size();
}

platform::file_handle open_read(const char* path, platform::file_facts* facts) {
    if (files.count(path) == 0) return platform::no_file;
    tell(path, facts);
    return open_at(path);
}

// One conversion at a time: no memory file is ever locked by another.
platform::file_handle open_write(const char* path, const platform::output_guard* guard, platform::file_facts* facts) {
    if (guard != nullptr && files.count(path) != 0)
        for (std::size_t i = 0; i < guard->known_count; ++i)
            if (guard->known[i] == identity_of(path)) return platform::no_file;
    // Creates an empty file if there is none; existing contents stay until overwritten or cut.
    files[path];
    tell(path, facts);
    return open_at(path);
}

long read(platform::file_handle file, void* buffer, std::size_t size) {
    open_file& f = handles.at(file);
    const std::string& data = files[f.path];
    // At the end of the data n is 0, which is returned as the end of file.
    const std::size_t n = std::min(size, data.size() - f.position);
    std::memcpy(buffer, data.data() + f.position, n);
    f.position += n;
    return static_cast<long>(n);
}

int write(platform::file_handle file, const void* data, std::size_t size) {
    open_file& f = handles.at(file);
    std::string& contents = files[f.path];
    // Grows only when needed: 4 bytes at position 8 of a 10-byte file make it 12.
    if (contents.size() < f.position + size) contents.resize(f.position + size);
    std::memcpy(&contents[f.position], data, size);
    f.position += size;
    return 0;
}

int write_at(platform::file_handle file, std::uint64_t offset, const void* data, std::size_t size) {
    // Leaves the handle's position alone, so later sequential writes go on where they were.
    std::string& contents = files[handles.at(file).path];
    if (contents.size() < offset + size) contents.resize(offset + size);
    std::memcpy(&contents[offset], data, size);
    return 0;
}

int cut(platform::file_handle file, std::uint64_t length) {
    files[handles.at(file).path].resize(length);
    return 0;
}

int close(platform::file_handle file) { return handles.erase(file) == 1 ? 0 : -1; }

int remove(const char* path) { return files.erase(path) == 1 ? 0 : -1; }


}  // namespace

void use_memory_files(const std::string& input) {
    files.clear();
    handles.clear();
    made.clear();
    files["/memory/input.pho"] = input;
    platform::calls.open_read = open_read;
    platform::calls.open_write = open_write;
    platform::calls.read = read;
    platform::calls.write = write;
    platform::calls.write_at = write_at;
    platform::calls.cut = cut;
    platform::calls.close = close;
    platform::calls.remove = remove;
}

// The pointer holds until the file is removed or use_memory_files runs again; null when the path
// has no file.
const std::string* memory_file(const std::string& path) {
    const auto it = files.find(path);
    return it == files.end() ? nullptr : &it->second;
}

}  // namespace fuzz
