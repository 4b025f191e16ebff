// The same lines spoken by the real synthesizer's own program with its
// Japanese voice jp1, where the build was given the real synthesizer
// (MURLANE_REAL_SYNTH): what the engine's cues are measured beside.
#pragma once

#include <string>
#include <vector>

namespace engine_test {

// Whether jp1 can speak here.
bool jp1_available();
// The samples jp1 speaks `lines` as, one run; empty if it cannot.
std::vector<short> jp1_speaks(const std::vector<std::string>& lines);

}  // namespace engine_test
