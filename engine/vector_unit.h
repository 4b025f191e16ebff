// The sample loop built for the wider vector instructions of the processor
// it runs on, where they help: one implementation per processor family,
// chosen by the build (vector_unit_x86.cpp, vector_unit_portable.cpp).
#pragma once

namespace murlane {
namespace engine {

class sample_loop;

// Whether this processor runs render_avx2().
bool has_avx2();
// The sample loop's side-by-side path (sample_blocks.h), compiled for AVX2:
// the same operations, in the same order, to the same bits.
void render_avx2(sample_loop& loop, short* out, int count, float volume);

}  // namespace engine
}  // namespace murlane
