// Other processors: the baseline vector code only.
#include "engine/vector_unit.h"

#include "engine/sample_blocks.h"

namespace murlane {
namespace engine {

bool has_avx2() { return false; }

// Never chosen here; renders as the side-by-side path does.
void render_avx2(sample_loop& loop, short* out, int count, float volume) {
    loop.render_blocks<sample_path::side_by_side>(out, count, volume);
}

}  // namespace engine
}  // namespace murlane
