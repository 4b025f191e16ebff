/*
 * Runs the tests between one load and one unload of the engine.
 */
#include <gtest/gtest.h>

#include "tests/engine/engine_library.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new engine_library);
    return RUN_ALL_TESTS();
}
