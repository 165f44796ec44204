#include "gfx/surface/tiling.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <immintrin.h>

namespace tnrx::gfx {
namespace {

uint32_t bit(uint32_t v, uint32_t n) { return (v >> n) & 1; }

LevelRequest addressing_request(const SurfaceLayout& l) {
    // Addressing ignores aa and the depth and display flags, and takes mode 16 as mode 0.
    return LevelRequest{l.format, l.width, l.height, l.depth, l.dim, l.tile_mode & 0xF, 0, false, false};
}

}  // namespace

uint32_t pixel_index(uint32_t x, uint32_t y, uint32_t z, uint32_t bpp, bool thick) {
    uint32_t b[6];
    switch (bpp) {
        case 8: b[0] = bit(x, 0); b[1] = bit(x, 1); b[2] = bit(x, 2); b[3] = bit(y, 1); b[4] = bit(y, 0); b[5] = bit(y, 2); break;
        case 16: b[0] = bit(x, 0); b[1] = bit(x, 1); b[2] = bit(x, 2); b[3] = bit(y, 0); b[4] = bit(y, 1); b[5] = bit(y, 2); break;
        case 64: b[0] = bit(x, 0); b[1] = bit(y, 0); b[2] = bit(x, 1); b[3] = bit(x, 2); b[4] = bit(y, 1); b[5] = bit(y, 2); break;
        case 128: b[0] = bit(y, 0); b[1] = bit(x, 0); b[2] = bit(x, 1); b[3] = bit(x, 2); b[4] = bit(y, 1); b[5] = bit(y, 2); break;
        default: b[0] = bit(x, 0); b[1] = bit(x, 1); b[2] = bit(y, 0); b[3] = bit(x, 2); b[4] = bit(y, 1); b[5] = bit(y, 2); break;
    }
    uint32_t v = 0;
    for (uint32_t i = 0; i < 6; ++i) v |= b[i] << i;
    if (thick) v |= bit(z, 0) << 6 | bit(z, 1) << 7;
    return v;
}

TileParams tile_params(const LevelInfo& info, uint32_t slice, uint32_t pipe_swizzle, uint32_t bank_swizzle) {
    TileParams p;
    p.tile_mode = info.tile_mode;
    p.bpp = info.bpp;
    p.pitch = info.pitch;
    p.height = info.height;
    p.slice = slice;
    if (info.tile_mode <= 1) return p;
    const bool thick = is_thick_mode(info.tile_mode);
    p.thickness = thick ? 4 : 1;
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            p.micro_table[y * 8 + x] = static_cast<uint8_t>(pixel_index(x, y, slice, info.bpp, thick));
    p.slice_offset = uint64_t(slice / p.thickness) *
                     ((uint64_t(info.pitch) * info.bpp * info.height * p.thickness + 7) / 8);
    p.micro_bytes = 8 * p.thickness * info.bpp;
    if (!is_macro_tiled(info.tile_mode)) return p;
    const uint32_t mode = info.tile_mode;
    p.macro_width = (mode == 5 || mode == 9) ? 16 : (mode == 6 || mode == 10) ? 8 : 32;
    p.macro_height = (mode == 5 || mode == 9) ? 32 : (mode == 6 || mode == 10) ? 64 : 16;
    p.macro_bytes = p.thickness * info.bpp * p.macro_height * p.macro_width / 8;
    if (is_bank_swapped(mode)) p.bank_swap_width = bank_swapped_width(mode, info.bpp, p.thickness, 1, info.pitch);
    const uint32_t rotation = mode < 12 ? 2 : 1;
    p.swizzle_term = pipe_swizzle + 2 * bank_swizzle + (slice / p.thickness) * rotation;
    return p;
}

bool surface_level_geometry(const SurfaceLayout& l, uint32_t image, uint32_t mips, uint32_t level, LevelView& out,
                            uint32_t* swizzle_out) {
    if (level > kMaxSurfaceLevel) return false;
    const LevelRequest q = addressing_request(l);
    const LevelInfo info = compute_surface_level(q, level);
    if (info.bpp == 0) return false;
    uint32_t swizzle = l.swizzle, mips_base = mips;
    if (level > 0 && is_macro_tiled(q.tile_mode) && is_macro_tiled(compute_surface_level(q, 1).tile_mode)) {
        swizzle = (l.swizzle & ~0x700u) | (mips & 0x700u);
        mips_base = mips & ~0x700u;
    }
    LevelView v;
    v.width = std::max(1u, l.width >> level);
    v.height = std::max(1u, l.height >> level);
    if (is_bc_format(l.format)) {
        v.width = (v.width + 3) / 4;
        v.height = (v.height + 3) / 4;
    }
    v.bytes = info.bpp / 8;
    v.pitch = info.pitch;
    v.address = level == 0 ? image : mips_base + level_offset(q, q.tile_mode, l.swizzle, level);
    out = v;
    if (swizzle_out) *swizzle_out = swizzle;
    return true;
}

uint64_t tile_span(const TileShape& s) { return walk_span(tile_walk(s)); }

void detile_surface(const uint8_t* tiled, uint8_t* linear, const TileShape& shape) {
    walk_gather(tiled, linear, tile_walk(shape));
}

void retile_surface(const uint8_t* linear, uint8_t* tiled, const TileShape& shape) {
    walk_scatter(linear, tiled, tile_walk(shape));
}

}  // namespace tnrx::gfx

namespace tnrx::gfx {
namespace {

// Fills rel/spread/run/max_end from the element order inside a micro tile.
void finish_walk(TileWalk& w, uint32_t order, uint32_t z, bool thick) {
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            const uint32_t rel = pixel_index(x, y, z, order, thick) * w.bytes;
            w.rel[y * 8 + x] = static_cast<uint16_t>(rel);
            w.spread[y * 8 + x] =
                w.kind == TileWalk::Kind::kMacro ? (rel & 0xFF) | ((rel << 3) & ~0x7FFu) : rel;
        }
    w.run = 1;
    for (uint32_t next = 2; next <= 8; next *= 2) {
        bool contiguous = true;
        for (uint32_t i = 0; i < 64 && contiguous; i += next)
            for (uint32_t j = 1; j < next; ++j)
                if (w.spread[i + j] != w.spread[i] + j * w.bytes) contiguous = false;
        if (!contiguous) break;
        w.run = next;
    }
    w.max_end = 0;
    for (uint32_t s : w.spread) w.max_end = std::max(w.max_end, s + w.bytes);
    // The fewest rows whose elements fill an aligned contiguous block of at least a cache
    // line in every group (8 when none do: then the whole tile).
    w.rows = 8;
    for (uint32_t r = 1; r < 8 && w.rows == 8; r *= 2) {
        bool together = r * 8 * w.bytes >= 64;
        for (uint32_t g = 0; g < 8 && together; g += r) {
            uint32_t lo = ~0u, hi = 0;
            for (uint32_t i = g * 8; i < (g + r) * 8; ++i) lo = std::min(lo, w.spread[i]), hi = std::max(hi, w.spread[i] + w.bytes);
            together = hi - lo == r * 8 * w.bytes && lo % (r * 8 * w.bytes) == 0;
        }
        if (together) w.rows = r;
    }
}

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

uint64_t macro_address(const MacroPart& m, uint64_t rel) {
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

// A cheap upper bound of walk_span: the last tile starts furthest (micro), or the largest
// byte total with every bank and pipe bit set (macro).
uint64_t span_bound(const TileWalk& w) {
    const uint32_t tx = (w.width + 7) / 8 - 1, ty = (w.height + 7) / 8 - 1;
    if (w.kind == TileWalk::Kind::kLinear) return ((w.row0 + w.height - 1) * w.pitch + w.width) * w.bytes;
    if (w.kind == TileWalk::Kind::kMicro)
        return w.slice_offset + (uint64_t(tx) + uint64_t(w.pitch / 8) * ty) * w.micro_bytes + w.max_end;
    const uint64_t macro = uint64_t(tx * 8 / w.macro_width) + uint64_t(w.pitch / w.macro_width) * (ty * 8 / w.macro_height);
    const uint64_t total = (macro * w.macro_bytes + w.slice_offset) / 8 + 4096;
    return (total << 3) + 0x800;
}

// Moves n bytes between the two images, in the direction of the copy.
template <bool Gather>
inline void move(uint8_t* tiled, uint8_t* linear, size_t n) {
    if (Gather)
        std::memcpy(linear, tiled, n);
    else
        std::memcpy(tiled, linear, n);
}

// Moves one 16-byte run; with Stream the written side is stored past the caches (it must
// be 16-byte aligned), so that writing a whole image does not first read it in.
template <bool Gather, bool Stream>
inline void move16(uint8_t* tiled, uint8_t* linear) {
    if constexpr (Stream) {
        uint8_t* to = Gather ? linear : tiled;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Gather ? tiled : linear));
        _mm_stream_si128(reinterpret_cast<__m128i*>(to), v);
    } else {
        move<Gather>(tiled, linear, 16);
    }
}

constexpr uint64_t kNoStart = ~uint64_t(0);

// Rows [y0, y1) and the first cols columns of tile (tx, ty), element by element: for the
// tiles whose macro split does not add up to whole runs. out is the tile's first column.
template <bool Gather>
void copy_elements(uint8_t* tiled, uint8_t* out, const TileWalk& w, uint32_t tx, uint32_t ty, uint32_t y0,
                   uint32_t y1, uint32_t cols) {
    const size_t row_bytes = size_t(w.width) * w.bytes;
    uint64_t start = 0;
    MacroPart m{};
    tile_start(w, tx, ty, start, m);
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = 0; x < cols; ++x)
            move<Gather>(tiled + macro_address(m, w.rel[y * 8 + x]), out + y * row_bytes + x * w.bytes, w.bytes);
}
constexpr uint32_t kChunkTiles = 128;  // tile starts computed ahead, on the stack

// Copies one row of micro tiles (linear holds its rows), a group of w.rows element rows at a
// time across the whole row of tiles: each tiled block of those rows is then read or
// written whole, and the linear rows stream. Runs runs of RunBytes bytes per element row in
// full tiles (Runs = 0: sizes known at run time only); clipped runs at the edges; tiles
// whose macro split does not add up (kNoStart) element by element. The cold side is fetched
// ahead: a detile fetches the tiled bytes [fetch, fetch_end) of the next band a block per
// tile visited, a retile the linear rows of the next group (when more rows follow).
template <bool Gather, uint32_t RunBytes, uint32_t Runs, uint32_t Rows, bool Stream>
void walk_tile_row(uint8_t* tiled, uint8_t* linear, const TileWalk& w, uint32_t ty, bool more,
                   const uint8_t*& fetch, const uint8_t* fetch_end) {
    constexpr uint32_t kMoves = Rows * Runs;  // runs of a group of rows in a full tile
    constexpr uint32_t kRowBytes = Runs * RunBytes;  // bytes of one element row of a tile
    constexpr uint32_t kTilesPerLine = kRowBytes == 0 || kRowBytes >= 64 ? 0 : 64 / kRowBytes - 1;  // as a mask
    const uint32_t block = kMoves > 0 ? kMoves * RunBytes : w.rows * 8 * w.bytes;
    const size_t row_bytes = size_t(w.width) * w.bytes;
    const uint32_t tiles_x = (w.width + 7) / 8, rows = std::min(8u, w.height - ty * 8);
    uint32_t spread[64];
    std::memcpy(spread, w.spread, sizeof spread);
    uint64_t starts[kChunkTiles];
    for (uint32_t tx0 = 0; tx0 < tiles_x; tx0 += kChunkTiles) {
        const uint32_t n = std::min(kChunkTiles, tiles_x - tx0);
        for (uint32_t i = 0; i < n; ++i) {
            MacroPart m{};
            if (!tile_start(w, tx0 + i, ty, starts[i], m)) [[unlikely]]
                starts[i] = kNoStart;
        }
        for (uint32_t y0 = 0; y0 < rows; y0 += w.rows) {
            const uint32_t y1 = std::min(rows, y0 + w.rows);
            const bool whole_group = y1 - y0 == Rows;
            // Where each run of the group lies in a full tile, on both sides.
            uint32_t from[kMoves > 0 ? kMoves : 1];
            size_t to[kMoves > 0 ? kMoves : 1];
#pragma GCC unroll 16
            for (uint32_t k = 0; k < kMoves; ++k) {
                from[k] = spread[(y0 + k / Runs) * 8 + (k % Runs) * (8 / Runs)];
                to[k] = (y0 + k / Runs) * row_bytes + (k % Runs) * RunBytes;
            }
            // The tiles of the chunk that are 8 elements wide, when the group has all its rows.
            const uint32_t wide = std::min(n, w.width / 8 > tx0 ? w.width / 8 - tx0 : 0);
            uint32_t i = 0;
            if (kMoves > 0 && whole_group) {
                uint8_t* out = linear + size_t(tx0) * 8 * w.bytes;
                for (; i < wide; ++i, out += 8 * w.bytes) {
                    if (starts[i] == kNoStart) [[unlikely]] {
                        copy_elements<Gather>(tiled, out, w, tx0 + i, ty, y0, y1, 8);
                        continue;
                    }
                    uint8_t* tile = tiled + starts[i];
                    if (Gather && fetch < fetch_end) {
#pragma GCC unroll 4
                        for (uint32_t k = 0; k < block; k += 64)
                            _mm_prefetch(reinterpret_cast<const char*>(fetch + k), _MM_HINT_T0);
                        fetch += block;
                    }
                    // A line of each linear row serves 64 / kRowBytes tiles.
                    if (!Gather && more && (i & kTilesPerLine) == 0)
                        for (uint32_t y = y0; y < y1; ++y)
#pragma GCC unroll 2
                            for (uint32_t k = 0; k < kRowBytes; k += 64)
                                _mm_prefetch(reinterpret_cast<const char*>(out + (y + w.rows) * row_bytes + k),
                                             _MM_HINT_T0);
#pragma GCC unroll 16
                    for (uint32_t k = 0; k < kMoves; ++k) {
                        if constexpr (RunBytes == 16)
                            move16<Gather, Stream>(tile + from[k], out + to[k]);
                        else
                            move<Gather>(tile + from[k], out + to[k], RunBytes);
                    }
                }
            }
            for (; i < n; ++i) {
                const uint32_t tx = tx0 + i, cols = std::min(8u, w.width - tx * 8);
                uint8_t* out = linear + size_t(tx) * 8 * w.bytes;
                if (starts[i] == kNoStart) [[unlikely]] {
                    copy_elements<Gather>(tiled, out, w, tx, ty, y0, y1, cols);
                    continue;
                }
                uint8_t* tile = tiled + starts[i];
                for (uint32_t y = y0; y < y1; ++y)
                    for (uint32_t x = 0; x < cols; x += w.run)
                        move<Gather>(tile + spread[y * 8 + x], out + y * row_bytes + x * w.bytes,
                                     size_t(std::min(w.run, cols - x)) * w.bytes);
            }
        }
    }
}

// Whether the written side may be stored past the caches: 16-byte runs on 16-byte
// boundaries (whole 64-byte lines on the tiled side), and a level of 1 MiB or more, too
// large to stay in a core's caches anyway: then the read of each written line that a
// cached store costs is saved.
bool may_stream(const uint8_t* tiled, const uint8_t* linear, const TileWalk& w, bool gather) {
    constexpr uint64_t kStreamBytes = uint64_t(1) << 20;
    if (w.run * w.bytes != 16 || uint64_t(w.width) * w.height * w.bytes < kStreamBytes) return false;
    if (gather) return (reinterpret_cast<uintptr_t>(linear) | (size_t(w.width) * w.bytes)) % 16 == 0;
    // Every tile starts on a 64-byte boundary in the modes whose runs are 16 bytes, and the
    // rows visited together fill whole lines.
    return reinterpret_cast<uintptr_t>(tiled) % 64 == 0 && w.slice_offset % 64 == 0 &&
           (w.rows * 8 * w.bytes) % 64 == 0;
}

template <bool Gather, uint32_t RunBytes, uint32_t Runs, uint32_t Rows, bool Stream>
void walk_tile_rows(uint8_t* tiled, uint8_t* linear, const TileWalk& w) {
    const size_t row_bytes = size_t(w.width) * w.bytes;
    const uint32_t tiles_y = (w.height + 7) / 8;
    const uint32_t band = w.kind == TileWalk::Kind::kMacro ? std::max(1u, w.macro_height / 8) : 1;
    // A band (a macro tile's height, or one tile row) covers band_bytes of the tiled image,
    // the next band the same bytes further on.
    const uint64_t band_bytes = w.kind == TileWalk::Kind::kMacro ? uint64_t(w.pitch / w.macro_width) * w.macro_bytes
                                                                 : uint64_t(w.pitch / 8) * w.micro_bytes;
    const uint8_t *fetch = nullptr, *fetch_end = nullptr;
    for (uint32_t ty = 0; ty < tiles_y; ++ty) {
        if (ty % band == 0 && ty + band < tiles_y) {
            uint64_t start = 0;
            MacroPart m{};
            if (tile_start(w, 0, ty, start, m)) {
                fetch = tiled + (w.kind == TileWalk::Kind::kMacro ? start & ~uint64_t(0x7FF) : start) + band_bytes;
                fetch_end = fetch + band_bytes;
            }
        }
        walk_tile_row<Gather, RunBytes, Runs, Rows, Stream>(tiled, linear + size_t(ty) * 8 * row_bytes, w, ty,
                                                      ty + band < tiles_y, fetch, fetch_end);
    }
    if constexpr (Stream) _mm_sfence();
}

// Rows rows of Runs runs of RunBytes bytes: a full tile's group, sizes fixed at compile time
// (all 0: known at run time only).
template <bool Gather, uint32_t RunBytes, uint32_t Runs, uint32_t Rows>
void walk_rows(uint8_t* tiled, uint8_t* linear, const TileWalk& w) {
    if constexpr (RunBytes == 16)
        if (may_stream(tiled, linear, w, Gather))
            return walk_tile_rows<Gather, RunBytes, Runs, Rows, true>(tiled, linear, w);
    walk_tile_rows<Gather, RunBytes, Runs, Rows, false>(tiled, linear, w);
}

template <bool Gather>
void walk_copy(uint8_t* tiled, uint8_t* linear, const TileWalk& w) {
    if (w.width == 0 || w.height == 0) return;
    if (w.kind == TileWalk::Kind::kLinear) {
        const size_t row = size_t(w.width) * w.bytes;
        for (uint32_t y = 0; y < w.height; ++y)
            move<Gather>(tiled + (w.row0 + y) * w.pitch * w.bytes, linear + y * row, row);
        return;
    }
    if (w.kind == TileWalk::Kind::kNone) return;
    // The element orders of the five element sizes: 8 one-byte elements per run, 8 rows
    // together; 8 two-byte, 4 rows; 4 four-byte, 2 eight-byte and 1 sixteen-byte, 2 rows.
    const uint32_t run_bytes = w.run * w.bytes;
    if (run_bytes == 8 && w.run == 8 && w.rows == 8) return walk_rows<Gather, 8, 1, 8>(tiled, linear, w);
    if (run_bytes == 16 && w.run == 8 && w.rows == 4) return walk_rows<Gather, 16, 1, 4>(tiled, linear, w);
    if (run_bytes == 16 && w.run == 4 && w.rows == 2) return walk_rows<Gather, 16, 2, 2>(tiled, linear, w);
    if (run_bytes == 16 && w.run == 2 && w.rows == 2) return walk_rows<Gather, 16, 4, 2>(tiled, linear, w);
    if (run_bytes == 16 && w.run == 1 && w.rows == 2) return walk_rows<Gather, 16, 8, 2>(tiled, linear, w);
    walk_rows<Gather, 0, 0, 0>(tiled, linear, w);
}

}  // namespace

TileWalk tile_walk(const TileShape& s) {
    TileWalk w;
    const bool valid = s.width <= kMaxSurfaceSide && s.height <= kMaxSurfaceSide && s.slice < kMaxSurfaceSide &&
                       s.bpp >= 8 && s.bpp <= 128 && s.bpp % 8 == 0;
    if (!valid || s.width == 0 || s.height == 0) return w;
    const uint64_t p = s.pitch ? s.pitch : s.width, b = s.bpp;
    w.width = s.width, w.height = s.height, w.bytes = s.bpp / 8, w.pitch = uint32_t(p);
    const uint32_t order = (b == 8 || b == 16 || b == 64 || b == 128) ? s.bpp : 32;
    if (s.tile_mode <= 1) {
        w.kind = TileWalk::Kind::kLinear;
    } else if (s.tile_mode <= 3) {
        w.kind = TileWalk::Kind::kMicro;
        w.micro_bytes = uint32_t(b * 8);
        w.slice_offset = uint64_t(s.slice) * (p * b * ((uint64_t(s.height) + 7) / 8 * 8) / 8);
    } else {
        w.kind = TileWalk::Kind::kMacro;
        w.macro_width = 32, w.macro_height = 16, w.macro_bytes = uint32_t(b * 64);
        w.slice_offset = (p * b * ((uint64_t(s.height) + 15) / 16 * 16) / 8) * s.slice;
        w.swizzle_term = ((s.swizzle >> 8) & 1) + 2 * (((s.swizzle >> 9) + s.slice) & 3);
    }
    finish_walk(w, order, 0, false);
    if (span_bound(w) > (uint64_t(1) << 32) && walk_span(w) > (uint64_t(1) << 32)) w.kind = TileWalk::Kind::kNone;
    return w;
}

bool surface_level_walk(const SurfaceLayout& l, uint32_t image, uint32_t mips, uint32_t level, uint32_t slice,
                        LevelView& out, TileWalk& walk) {
    LevelView v;
    uint32_t swizzle = 0;
    if (!surface_level_geometry(l, image, mips, level, v, &swizzle)) return false;
    if (slice >= kMaxSurfaceSide) return false;
    const LevelInfo info = compute_surface_level(addressing_request(l), level);
    const TileParams p = tile_params(info, slice, (swizzle >> 8) & 1, (swizzle >> 9) & 3);
    TileWalk w;
    w.width = v.width, w.height = v.height, w.bytes = v.bytes, w.pitch = p.pitch;
    if (p.tile_mode <= 1) {
        w.kind = TileWalk::Kind::kLinear;
        w.row0 = uint64_t(slice) * p.height;
    } else if (!is_macro_tiled(p.tile_mode)) {
        w.kind = TileWalk::Kind::kMicro;
        w.slice_offset = p.slice_offset, w.micro_bytes = p.micro_bytes;
    } else {
        w.kind = TileWalk::Kind::kMacro;
        w.slice_offset = p.slice_offset, w.macro_width = p.macro_width, w.macro_height = p.macro_height;
        w.macro_bytes = p.macro_bytes, w.bank_swap_width = p.bank_swap_width, w.swizzle_term = p.swizzle_term;
    }
    if (w.kind != TileWalk::Kind::kLinear) finish_walk(w, p.bpp, slice, p.thickness > 1);
    v.span = walk_span(w);
    if (v.span == 0 || v.span > (uint64_t(1) << 32)) return false;
    out = v;
    walk = w;
    return true;
}

uint64_t walk_span(const TileWalk& w) {
    if (w.kind == TileWalk::Kind::kNone || w.width == 0 || w.height == 0) return 0;
    if (w.kind == TileWalk::Kind::kLinear)
        return ((w.row0 + w.height - 1) * w.pitch + w.width) * w.bytes;
    uint64_t largest = 0;
    const uint32_t tiles_x = (w.width + 7) / 8, tiles_y = (w.height + 7) / 8;
    // When each tile (or macro tile) keeps to bytes of its own that lie further on for a
    // later column and row, the largest offset is in the last one: only it is looked at.
    uint32_t tx0 = 0, ty0 = 0;
    if (w.kind == TileWalk::Kind::kMicro && w.pitch / 8 >= tiles_x) {
        tx0 = tiles_x - 1, ty0 = tiles_y - 1;
    } else if (w.kind == TileWalk::Kind::kMacro && w.macro_bytes % 2048 == 0 && w.slice_offset % 2048 == 0 &&
               w.pitch / w.macro_width >= (w.width + w.macro_width - 1) / w.macro_width) {
        const uint32_t across = w.macro_width / 8, down = w.macro_height / 8;
        tx0 = (tiles_x - 1) / across * across, ty0 = (tiles_y - 1) / down * down;
    }
    for (uint32_t ty = ty0; ty < tiles_y; ++ty) {
        const uint32_t rows = std::min(8u, w.height - ty * 8);
        for (uint32_t tx = tx0; tx < tiles_x; ++tx) {
            const uint32_t cols = std::min(8u, w.width - tx * 8);
            uint64_t start = 0;
            MacroPart m{};
            const bool whole = tile_start(w, tx, ty, start, m);
            if (whole && rows == 8 && cols == 8) {
                largest = std::max(largest, start + w.max_end);
                continue;
            }
            for (uint32_t y = 0; y < rows; ++y)
                for (uint32_t x = 0; x < cols; ++x) {
                    const uint64_t o = whole ? start + w.spread[y * 8 + x] : macro_address(m, w.rel[y * 8 + x]);
                    largest = std::max(largest, o + w.bytes);
                }
        }
    }
    return largest;
}

void walk_gather(const uint8_t* tiled, uint8_t* linear, const TileWalk& w) {
    walk_copy<true>(const_cast<uint8_t*>(tiled), linear, w);
}

void walk_scatter(const uint8_t* linear, uint8_t* tiled, const TileWalk& w) {
    walk_copy<false>(tiled, const_cast<uint8_t*>(linear), w);
}

}  // namespace tnrx::gfx
