// The engine under test, loaded once for the whole program by its bare
// name through the project's own binding, as the module loads it.
#pragma once

#include <gtest/gtest.h>

#include "synth/mbrola_binding.h"

namespace {

const murlane::mbrola_entry_point_table& mbrola = murlane::mbrola_entry_points;

class engine_library : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(1, murlane::load_mbrola()) << "the engine must sit beside the tests"; }
    void TearDown() override { murlane::unload_mbrola(); }
};

}  // namespace
