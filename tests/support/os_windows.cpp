// The helpers that need the operating system directly, on Windows.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/support.h"

namespace test {

// GetTempPathA reads TMP first.
const char* const temp_dir_variable = "TMP";

std::string program_folder() {
    char name[MAX_PATH];
    const std::string program(name, GetModuleFileNameA(nullptr, name, sizeof name));
    return program.substr(0, program.find_last_of("\\/") + 1);
}

// Standard error is in text mode: each line feed goes out as CR LF.
std::string as_printed(const std::string& message) {
    std::string out;
    for (char c : message) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

namespace {
// Taken once, before any test points TMP elsewhere.
const std::string capture_dir = std::filesystem::temp_directory_path().string();
}  // namespace

stderr_capture::stderr_capture() {
    static unsigned counter = 0;
    file_ = capture_dir + "\\murlane-stderr-" + std::to_string(_getpid()) + "-" + std::to_string(counter++) + ".txt";
    // Text mode, as standard error is when a program starts.
    const int fd = _open(file_.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT, _S_IREAD | _S_IWRITE);
    std::fflush(stderr);
    saved_ = _dup(2);
    _dup2(fd, 2);
    _close(fd);
}

stderr_capture::~stderr_capture() { finish(); }

std::string stderr_capture::finish() {
    if (saved_ < 0) return {};
    std::fflush(stderr);
    _dup2(saved_, 2);
    _close(saved_);
    saved_ = -1;
    std::string text = read_file(file_);
    std::remove(file_.c_str());
    return text;
}

scoped_env::scoped_env(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    _putenv_s(name, value.c_str());
}

scoped_env::~scoped_env() { _putenv_s(name_.c_str(), had_old_ ? old_.c_str() : ""); }

bool library_is_loaded(const char* name) { return GetModuleHandleA(name) != nullptr; }

}  // namespace test
