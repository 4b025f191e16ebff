// The helpers that need the operating system directly, on POSIX.
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "tests/support/support.h"

namespace test {

const char* const temp_dir_variable = "TMPDIR";

std::string as_printed(const std::string& message) { return message; }

stderr_capture::stderr_capture() {
    char name[] = "/tmp/murlane-stderr-XXXXXX";
    const int fd = ::mkstemp(name);
    file_ = name;
    std::fflush(stderr);
    saved_ = ::dup(2);
    ::dup2(fd, 2);
    ::close(fd);
}

stderr_capture::~stderr_capture() { finish(); }

std::string stderr_capture::finish() {
    if (saved_ < 0) return {};
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
    std::string text = read_file(file_);
    ::unlink(file_.c_str());
    return text;
}

scoped_env::scoped_env(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    ::setenv(name, value.c_str(), 1);
}

scoped_env::~scoped_env() {
    if (had_old_) ::setenv(name_.c_str(), old_.c_str(), 1);
    else ::unsetenv(name_.c_str());
}

}  // namespace test
