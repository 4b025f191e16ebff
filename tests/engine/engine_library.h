// The engine under test, loaded once for the whole program by its bare
// name through the project's own binding, as the module loads it.
#pragma once

#include <gtest/gtest.h>

#include "synth/mbrola_binding.h"

// One for the whole program.
inline murlane::synthesizer_binding engine_binding;

namespace {

const murlane::mbrola_entry_point_table& mbrola = engine_binding.entry_points();

class engine_library : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(1, engine_binding.load()) << "the engine must sit beside the tests"; }
    void TearDown() override { engine_binding.unload(); }
};

}  // namespace
