// Makes one chosen call of platform::calls fail, and keeps count of what
// the calls opened and never closed.
#pragma once

#include <string>

namespace test {

// Which call failed: its name and, for files, which file ("write output",
// "read input", "library_symbol").
struct call_faults {
    long fail_at = 0;  // the 1-based call that fails; 0: none
    long calls = 0;    // calls made so far
    std::string failed;
    int files_open = 0;
    int libraries_open = 0;
};

// Wraps the calls now in platform::calls. `input` and `output` name those
// files.
void install_call_faults(call_faults& faults, const std::string& input, const std::string& output);

}  // namespace test
