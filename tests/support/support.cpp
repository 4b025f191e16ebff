/*
 * Sends the loading of the synthesizer library to a fake build, manages temporary folders and
 * whole-file reads and writes, and turns logs and wav bytes into values a test can compare. The
 * chosen variant is global and is read when the library is opened, so it holds for the whole
 * process until the next choice. Reading and writing files throw on failure, while folder removal
 * and exists ignore errors.
 */
#include "tests/support/support.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/platform.h"

namespace fs = std::filesystem;
namespace platform = murlane::platform;

namespace test {

namespace {

std::string fake_variant = "full";

void* open_fake(const char* name) {
    const std::string wanted = name;
    if (wanted != platform::synthesizer_library) return platform::system_calls.library_open(name);
    return platform::system_calls.library_open(fake_library_path(fake_variant).c_str());
}

}  // namespace

std::string fake_library_path(const std::string& variant) {
    return std::string(FAKE_LIBRARY_DIR) + "/" + variant + "/" + platform::synthesizer_library;
}

void use_fake_library(const std::string& variant) {
    fake_variant = variant;
    // Starting from the system's table drops wrappers installed earlier, so install_call_faults
    // has to come after this call.
    platform::calls = platform::system_calls;
    platform::calls.library_open = open_fake;
}

temp_folder::temp_folder() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (;;) {
        const fs::path p = fs::temp_directory_path() /
                           ("murlane-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        // create_directory returns false when the folder already exists, and the loop then tries
        // the next counter value; other errors throw.
        if (fs::create_directory(p)) {
            path_ = p.generic_string();
            return;
        }
    }
}

temp_folder::~temp_folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::vector<std::string> temp_folder::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    return names;
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

std::vector<std::vector<std::string>> runs_in(const std::string& log) {
    std::vector<std::vector<std::string>> runs;
    std::istringstream lines(log);
    std::string line;
    bool open = false;
    while (std::getline(lines, line)) {
        // Writes outside a run are ignored: init_MBR, "write_MBR a", close_MBR, "write_MBR b"
        // gives one run holding "a".
        if (line.rfind("init_MBR ", 0) == 0) {
            runs.emplace_back();
            open = true;
        } else if (line == "close_MBR") {
            open = false;
        } else if (open && line.rfind("write_MBR ", 0) == 0) {
            runs.back().push_back(line.substr(10));
        }
    }
    return runs;
}

std::vector<short> samples_of(const std::string& wav) {
    std::vector<short> samples;
    // Low byte first: 34 12 becomes 0x1234. An odd last byte is dropped, and the unsigned casts
    // keep a low byte of 80 or more from spreading its sign into the high byte.
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2)
        samples.push_back(static_cast<short>(static_cast<unsigned char>(wav[i]) |
                                             (static_cast<unsigned char>(wav[i + 1]) << 8)));
    return samples;
}

}  // namespace test
