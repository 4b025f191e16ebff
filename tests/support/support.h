// Helpers shared by the core's tests.
#pragma once

#include <string>
#include <vector>

namespace test {

// Points the library loading of platform::calls at a build of the fake:
// "full", or "without_<name>" for the build that lacks one entry point.
// Everything else goes to the system.
void use_fake_library(const std::string& variant = "full");
// Where use_fake_library() finds a variant, for tests that load it themselves.
std::string fake_library_path(const std::string& variant);

// A new, empty folder, removed with all it holds when the object goes.
class temp_folder {
public:
    temp_folder();
    ~temp_folder();
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;
    const std::string& path() const { return path_; }
    std::string path(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool exists(const std::string& path);

// The folder of the running test program, with a trailing separator.
std::string program_folder();

// The environment variable that names the temporary directory.
extern const char* const temp_dir_variable;

// A message, given as Shift_JIS bytes, as it reaches standard error: on
// Windows, in text mode, every line feed becomes CR LF; elsewhere it is in
// UTF-8.
std::string as_printed(const std::string& message);

// The bytes written to the process's standard error (fd 2) while it lives.
class stderr_capture {
public:
    stderr_capture();
    ~stderr_capture();
    stderr_capture(const stderr_capture&) = delete;
    stderr_capture& operator=(const stderr_capture&) = delete;
    // Restores standard error and returns what was captured.
    std::string finish();

private:
    int saved_ = -1;
    std::string file_;
};

// Sets an environment variable for the life of the object, then restores it.
class scoped_env {
public:
    scoped_env(const char* name, const std::string& value);
    ~scoped_env();
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

private:
    std::string name_;
    std::string old_;
    bool had_old_;
};

// The fake's log cut into runs: the lines passed to write_MBR between each
// init_MBR and its close_MBR, with the line feeds shown as "\n".
std::vector<std::vector<std::string>> runs_in(const std::string& log);

// Whether the library of that file name is mapped into the process now
// (without loading it).
bool library_is_loaded(const char* name);

// The bytes after a 44-byte header, as samples.
std::vector<short> samples_of(const std::string& wav);

}  // namespace test
