/*
 * Runs the engine's tests, or with one argument prints a Markdown table of cue figures. The two
 * paths load the engine separately: the tests through the global environment, the table through
 * its own load and unload.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "tests/engine/cues.h"
#include "tests/engine/engine_library.h"
#include "tests/engine/jp1.h"

namespace {

// The cues, murlane beside jp1, as engine/README.md shows them.
int print_cue_table() {
    // jp1 is asked first, so without it the engine is never loaded and this early return leaves
    // nothing to unload.
    if (!engine_test::jp1_available() || engine_binding.load() != 1) {
        std::fprintf(stderr, "the cue table needs the engine beside this program and the real synthesizer\n");
        return 1;
    }
    using cues = std::vector<engine_test::cue_figure> (*)();
    const cues all[] = {engine_test::nasal_murmurs, engine_test::fixed_lines,   engine_test::upper_octaves,
                        engine_test::vowel_clarity, engine_test::vowel_drift,   engine_test::voice_onsets,
                        engine_test::bursts,        engine_test::h_levels,      engine_test::h_centroids,
                        engine_test::closure_floors, engine_test::dz_centroid,   engine_test::mel_distance};
    std::printf("| cue | murlane | jp1 |\n|---|---:|---:|\n");
    for (cues c : all)
        for (const engine_test::cue_figure& f : c()) std::printf("| %s | %.1f | %.1f |\n", f.what.c_str(), f.ours, f.jp1);
    engine_binding.unload();
    return 0;
}

}  // namespace

// `--cue-table` prints the table of cues instead of running the tests.
int main(int argc, char** argv) {
    // Decided before googletest starts, so the environment's load does not come on top of the
    // table's own.
    if (argc == 2 && std::strcmp(argv[1], "--cue-table") == 0) return print_cue_table();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new engine_library);
    // The environment's SetUp runs in here, before the first test, and googletest deletes the
    // environment itself.
    return RUN_ALL_TESTS();
}
