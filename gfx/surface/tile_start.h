// Where a micro tile of a level walk starts in the tiled image: shared by the addressing
// (spans) and the copies. Internal to gfx/surface.
#pragma once

#include <bit>
#include <cstdint>

#include "gfx/surface/tiling.h"

namespace tnrx::gfx::tiling_detail {

// A macro tile's share of one micro tile's address: the byte total the elements add to, and
// the bank and pipe bits.
struct MacroPart {
    uint64_t total;
    uint64_t bank_pipe;
};

[[gnu::always_inline]] inline MacroPart macro_part(const TileWalk& w, uint32_t x, uint32_t y) {
    const uint32_t mx = x >> std::countr_zero(w.macro_width), my = y >> std::countr_zero(w.macro_height);
    const uint64_t macro = uint64_t(mx) + uint64_t(w.pitch >> std::countr_zero(w.macro_width)) * my;
    return {(macro * w.macro_bytes + w.slice_offset) / 8,
            bank_pipe_bits(x, y, w.swizzle_term, w.macro_width, w.bank_swap_width)};
}

inline uint64_t macro_address(const MacroPart& m, uint64_t rel) {
    const uint64_t total = m.total + rel;
    return m.bank_pipe | (total & 0xFF) | ((total << 3) & ~uint64_t(0x7FF));
}

// Where micro tile (tx, ty) starts when its elements lie at start + spread[i]; false when the
// macro split does not add up that way (a total off a 256-byte boundary), and the tile is
// addressed element by element.
[[gnu::always_inline]] inline bool tile_start(const TileWalk& w, uint32_t tx, uint32_t ty, uint64_t& start,
                                              MacroPart& m) {
    if (w.kind == TileWalk::Kind::kMicro) {
        start = w.slice_offset + (uint64_t(tx) + uint64_t(w.pitch / 8) * ty) * w.micro_bytes;
        return true;
    }
    m = macro_part(w, tx * 8, ty * 8);
    start = macro_address(m, 0);
    return (m.total & 0xFF) == 0;
}

}  // namespace tnrx::gfx::tiling_detail
