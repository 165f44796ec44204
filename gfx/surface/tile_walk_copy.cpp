// The level-walk copies, walk_gather and walk_scatter: the AVX2 build of the copies where the
// processor has it, the baseline one elsewhere.
#include <algorithm>
#include <cstring>
#include <immintrin.h>

#include "gfx/surface/tile_start.h"
#include "gfx/surface/tiling.h"

namespace tnrx::gfx {
namespace {

using tiling_detail::MacroPart;
using tiling_detail::macro_address;
using tiling_detail::tile_start;

namespace baseline {
constexpr bool kWide = false;
#include "gfx/surface/tile_rows.h"
}  // namespace baseline

#pragma GCC push_options
#pragma GCC target("avx2")
namespace wide {
constexpr bool kWide = true;
#include "gfx/surface/tile_rows.h"
}  // namespace wide
#pragma GCC pop_options

bool have_avx2() {
    static const bool yes = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return yes;
}

}  // namespace

bool tile_copies_wide = have_avx2();

void walk_gather(const uint8_t* tiled, uint8_t* linear, const TileWalk& w) {
    if (tile_copies_wide)
        wide::walk_copy<true>(const_cast<uint8_t*>(tiled), linear, w);
    else
        baseline::walk_copy<true>(const_cast<uint8_t*>(tiled), linear, w);
}

void walk_scatter(const uint8_t* linear, uint8_t* tiled, const TileWalk& w) {
    if (tile_copies_wide)
        wide::walk_copy<false>(tiled, const_cast<uint8_t*>(linear), w);
    else
        baseline::walk_copy<false>(tiled, const_cast<uint8_t*>(linear), w);
}

}  // namespace tnrx::gfx
