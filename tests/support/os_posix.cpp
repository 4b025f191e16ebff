// The helpers that need the operating system directly, on POSIX.
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include "tests/support/support.h"

// glibc's newlocale loses its copy of LOCPATH on every call while LOCPATH is
// set, as the tests set it to reach their Shift_JIS locale; LeakSanitizer
// asks for this list when it runs.
extern "C" const char* __lsan_default_suppressions() { return "leak:argz_add_sep\n"; }

namespace test {

const char* const temp_dir_variable = "TMPDIR";

std::string program_folder() {
    char* const program = ::realpath("/proc/self/exe", nullptr);
    std::string folder = program;
    std::free(program);
    return folder.substr(0, folder.rfind('/') + 1);
}

// The tests run under a UTF-8 locale, whatever the user's, so the
// Shift_JIS texts arrive as UTF-8.
namespace {
const int utf8_locale = ::setenv("LC_ALL", "C.UTF-8", 1);
}  // namespace

std::string as_printed(const std::string& message) {
    const iconv_t to_utf8 = ::iconv_open("UTF-8", "CP932");
    if (to_utf8 == reinterpret_cast<iconv_t>(-1)) return "(no CP932 converter)";
    std::string in = message, out(message.size() * 2, '\0');
    char* from = &in[0];
    char* to = &out[0];
    std::size_t left = in.size(), room = out.size();
    const bool converted = ::iconv(to_utf8, &from, &left, &to, &room) != static_cast<std::size_t>(-1);
    ::iconv_close(to_utf8);
    if (!converted) return "(not Shift_JIS)";
    out.resize(out.size() - room);
    return out;
}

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

bool library_is_loaded(const char* name) {
    void* library = ::dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr) ::dlclose(library);
    return library != nullptr;
}

}  // namespace test
