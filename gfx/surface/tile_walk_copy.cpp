// The level-walk copies, walk_gather and walk_scatter: the AVX2 build of the copies where the
// processor has it, the baseline one elsewhere.
#include "gfx/surface/tile_rows.h"
#include "gfx/surface/tiling.h"

namespace tnrx::gfx {
namespace {

using tiling_detail::walk_copy;

bool have_avx2() {
    static const bool yes = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return yes;
}

}  // namespace

bool tile_copies_wide = have_avx2();

void walk_gather(const uint8_t* tiled, uint8_t* linear, const TileWalk& w) {
    if (tile_copies_wide) walk_copy<true, true>(const_cast<uint8_t*>(tiled), linear, w);
    else walk_copy<true, false>(const_cast<uint8_t*>(tiled), linear, w);
}

void walk_scatter(const uint8_t* linear, uint8_t* tiled, const TileWalk& w) {
    if (tile_copies_wide) walk_copy<false, true>(tiled, const_cast<uint8_t*>(linear), w);
    else walk_copy<false, false>(tiled, const_cast<uint8_t*>(linear), w);
}

}  // namespace tnrx::gfx
