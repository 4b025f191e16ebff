// x86 processors: AVX2 where the processor has it, asked once when the
// engine is loaded. Its encoding gives every operation three operands, so
// the same vector code needs fewer moves; no multiply and add are fused.
#include "engine/vector_unit.h"

#include "engine/sample_blocks.h"

namespace murlane {
namespace engine {

bool has_avx2() {
    __builtin_cpu_init();  // may run before the library's constructors
    return __builtin_cpu_supports("avx2");
}

[[gnu::target("avx2")]] void render_avx2(sample_loop& loop, short* out, int count, float volume) {
    loop.render_blocks<sample_path::side_by_side_avx2>(out, count, volume);
}

}  // namespace engine
}  // namespace murlane
