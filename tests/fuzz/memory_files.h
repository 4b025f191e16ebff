// An in-memory stand-in for the platform layer's files, so that a fuzz
// target can run whole conversions without touching the disk.
#pragma once

#include <string>

namespace fuzz {

// Routes the file calls of murlane::platform::calls to memory: `input` is
// the only file that exists at first; everything written is kept by path.
void use_memory_files(const std::string& input);
const std::string* memory_file(const std::string& path);

}  // namespace fuzz
