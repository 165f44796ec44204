// The copies of a level walk between the tiled image and dense rows, written once for two
// instruction sets: walk_copy<Gather, Wide> with Wide true copies each row of tiles in a
// function built for AVX2 (pairs of 16-byte runs in 32-byte moves) and may only run where
// the processor has it. Internal to gfx/surface.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "gfx/surface/tile_start.h"
#include "gfx/surface/tiling.h"

namespace tnrx::gfx::tiling_detail {

// Moves n bytes between the two images, in the direction of the copy.
template <bool Gather>
inline void move(uint8_t* tiled, uint8_t* linear, size_t n) {
    if (Gather) std::memcpy(linear, tiled, n);
    else std::memcpy(tiled, linear, n);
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

// Moves the 16-byte runs k and k + 1 of two rows: on the tiled side each 32-byte block holds
// one run of both rows (a at run k, b at run k + 1), on the linear side 32 bytes of each row.
template <bool Gather, bool Stream>
[[gnu::target("avx2")]] inline void move_pair(uint8_t* a, uint8_t* b, uint8_t* row0, uint8_t* row1) {
    // The same swap of halves turns either side into the other.
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Gather ? a : row0));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Gather ? b : row1));
    const __m256i lo = _mm256_permute2x128_si256(x, y, 0x20), hi = _mm256_permute2x128_si256(x, y, 0x31);
    __m256i* to_lo = reinterpret_cast<__m256i*>(Gather ? row0 : a);
    __m256i* to_hi = reinterpret_cast<__m256i*>(Gather ? row1 : b);
    if constexpr (Stream) {
        _mm256_stream_si256(to_lo, lo);
        _mm256_stream_si256(to_hi, hi);
    } else {
        _mm256_storeu_si256(to_lo, lo);
        _mm256_storeu_si256(to_hi, hi);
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
            move<Gather>(tiled + macro_address(m, w.rel[y * 8 + x]), out + y * row_bytes + x * w.bytes,
                         w.bytes);
}
constexpr uint32_t kChunkTiles = 128;  // tile starts computed ahead, on the stack
constexpr uint32_t kRepeatTiles = 4;

// How far a row's tile starts move on every kRepeatTiles tiles, 0 when they do not repeat
// that way. Without a bank swap a macro-tiled start's bank and pipe bits repeat every four
// tiles (they take bits 3 and 4 of x), while its byte total grows by the macro tiles those
// 32 elements cross; when that growth is whole 256-byte groups, the split address just moves
// on by eight times it. A micro-tiled start is a product, cheap anyway.
inline uint64_t repeat_step(const TileWalk& w) {
    if (w.kind != TileWalk::Kind::kMacro || w.bank_swap_width != 0) return 0;
    const uint64_t total_step = uint64_t(32 / w.macro_width) * w.macro_bytes / 8;
    return total_step % 256 == 0 ? total_step << 3 : 0;
}

// Copies one row of micro tiles (linear holds its rows), a group of w.rows element rows at a
// time across the whole row of tiles: each tiled block of those rows is then read or
// written whole, and the linear rows stream. Runs runs of RunBytes bytes per element row in
// full tiles (Runs = 0: sizes known at run time only); clipped runs at the edges; tiles
// whose macro split does not add up (kNoStart) element by element. The cold side is fetched
// ahead: a detile fetches the tiled bytes [fetch, fetch_end) of the next band a block per
// tile visited, a retile the linear rows of the next group (when more rows follow).
template <bool Gather, uint32_t RunBytes, uint32_t Runs, uint32_t Rows, bool Stream, bool Pairs>
[[gnu::always_inline]] inline void walk_tile_row(uint8_t* tiled, uint8_t* linear, const TileWalk& w,
                                                 uint32_t ty, bool more, const uint8_t*& fetch_from,
                                                 const uint8_t* fetch_end) {
    constexpr uint32_t kMoves = Rows * Runs;         // runs of a group of rows in a full tile
    constexpr uint32_t kRuns = Runs > 0 ? Runs : 1;  // divides only where kMoves > 0
    constexpr uint32_t kRowBytes = Runs * RunBytes;  // bytes of one element row of a tile
    constexpr uint32_t kTilesPerLine =
        kRowBytes == 0 || kRowBytes >= 64 ? 0 : 64 / kRowBytes - 1;  // as a mask
    const uint32_t block = kMoves > 0 ? kMoves * RunBytes : w.rows * 8 * w.bytes;
    // Locals, not loads through w and fetch_from: the byte stores may alias anything.
    const size_t row_bytes = size_t(w.width) * w.bytes, tile_row_bytes = size_t(8) * w.bytes;
    const uint8_t* fetch = fetch_from;
    const uint32_t tiles_x = (w.width + 7) / 8, rows = std::min(8u, w.height - ty * 8);
    uint32_t spread[64];
    std::memcpy(spread, w.spread, sizeof spread);
    uint64_t starts[kChunkTiles];
    const uint64_t step = repeat_step(w);
    for (uint32_t tx0 = 0; tx0 < tiles_x; tx0 += kChunkTiles) {
        const uint32_t n = std::min(kChunkTiles, tiles_x - tx0);
        const uint32_t exact = step ? std::min(n, kRepeatTiles) : n;
        for (uint32_t i = 0; i < exact; ++i) {
            MacroPart m{};
            if (!tile_start(w, tx0 + i, ty, starts[i], m)) [[unlikely]]
                starts[i] = kNoStart;
        }
        for (uint32_t i = exact; i < n; ++i)
            starts[i] = starts[i - kRepeatTiles] == kNoStart ? kNoStart : starts[i - kRepeatTiles] + step;
        for (uint32_t y0 = 0; y0 < rows; y0 += w.rows) {
            const uint32_t y1 = std::min(rows, y0 + w.rows);
            const bool whole_group = y1 - y0 == Rows;
            // Where each run of the group lies in a full tile, on both sides.
            uint32_t from[kMoves > 0 ? kMoves : 1];
            size_t to[kMoves > 0 ? kMoves : 1];
#pragma GCC unroll 16
            for (uint32_t k = 0; k < kMoves; ++k) {
                from[k] = spread[(y0 + k / kRuns) * 8 + (k % kRuns) * (8 / kRuns)];
                to[k] = (y0 + k / kRuns) * row_bytes + (k % kRuns) * RunBytes;
            }
            // The tiles of the chunk that are 8 elements wide, when the group has all its rows.
            const uint32_t wide = std::min(n, w.width / 8 > tx0 ? w.width / 8 - tx0 : 0);
            uint32_t i = 0;
            if (kMoves > 0 && whole_group) {
                uint8_t* out = linear + size_t(tx0) * tile_row_bytes;
                for (; i < wide; ++i, out += tile_row_bytes) {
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
                                _mm_prefetch(
                                    reinterpret_cast<const char*>(out + (y + w.rows) * row_bytes + k),
                                    _MM_HINT_T0);
                    if constexpr (Pairs) {
#pragma GCC unroll 4
                        for (uint32_t k = 0; k < Runs; k += 2)
                            move_pair<Gather, Stream>(tile + from[k], tile + from[k + 1], out + to[k],
                                                      out + to[Runs + k]);
                    } else {
#pragma GCC unroll 16
                        for (uint32_t k = 0; k < kMoves; ++k) {
                            if constexpr (RunBytes == 16) move16<Gather, Stream>(tile + from[k], out + to[k]);
                            else move<Gather>(tile + from[k], out + to[k], RunBytes);
                        }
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
    fetch_from = fetch;
}

// Whether the written side may be stored past the caches: 16-byte runs on 16-byte
// boundaries (whole 64-byte lines on the tiled side), and a level of 1 MiB or more, too
// large to stay in a core's caches anyway: then the read of each written line that a
// cached store costs is saved.
inline bool may_stream(const uint8_t* tiled, const uint8_t* linear, const TileWalk& w, bool gather) {
    constexpr uint64_t kStreamBytes = uint64_t(1) << 20;
    if (w.run * w.bytes != 16 || uint64_t(w.width) * w.height * w.bytes < kStreamBytes) return false;
    if (gather) return (reinterpret_cast<uintptr_t>(linear) | (size_t(w.width) * w.bytes)) % 16 == 0;
    // Every tile starts on a 64-byte boundary in the modes whose runs are 16 bytes, and the
    // rows visited together fill whole lines.
    return reinterpret_cast<uintptr_t>(tiled) % 64 == 0 && w.slice_offset % 64 == 0 &&
           (w.rows * 8 * w.bytes) % 64 == 0;
}

// walk_tile_row built for AVX2 as a function of its own (always inlined into it, so that
// its 32-byte moves are inlined too).
template <bool Gather, uint32_t RunBytes, uint32_t Runs, uint32_t Rows, bool Stream, bool Pairs>
[[gnu::target("avx2")]] void walk_tile_row_wide(uint8_t* tiled, uint8_t* linear, const TileWalk& w,
                                                uint32_t ty, bool more, const uint8_t*& fetch_from,
                                                const uint8_t* fetch_end) {
    walk_tile_row<Gather, RunBytes, Runs, Rows, Stream, Pairs>(tiled, linear, w, ty, more, fetch_from,
                                                               fetch_end);
}

template <bool Gather, bool Wide, uint32_t RunBytes, uint32_t Runs, uint32_t Rows, bool Stream, bool Pairs>
void walk_tile_rows(uint8_t* tiled, uint8_t* linear, const TileWalk& w) {
    const size_t row_bytes = size_t(w.width) * w.bytes;
    const uint32_t tiles_y = (w.height + 7) / 8;
    const uint32_t band = w.kind == TileWalk::Kind::kMacro ? std::max(1u, w.macro_height / 8) : 1;
    // A band (a macro tile's height, or one tile row) covers band_bytes of the tiled image,
    // the next band the same bytes further on.
    const uint64_t band_bytes = w.kind == TileWalk::Kind::kMacro
                                    ? uint64_t(w.pitch / w.macro_width) * w.macro_bytes
                                    : uint64_t(w.pitch / 8) * w.micro_bytes;
    const uint8_t *fetch = nullptr, *fetch_end = nullptr;
    for (uint32_t ty = 0; ty < tiles_y; ++ty) {
        if (ty % band == 0 && ty + band < tiles_y) {
            uint64_t start = 0;
            MacroPart m{};
            if (tile_start(w, 0, ty, start, m)) {
                fetch = tiled + (w.kind == TileWalk::Kind::kMacro ? start & ~uint64_t(0x7FF) : start) +
                        band_bytes;
                fetch_end = fetch + band_bytes;
            }
        }
        uint8_t* rows = linear + size_t(ty) * 8 * row_bytes;
        if constexpr (Wide)
            walk_tile_row_wide<Gather, RunBytes, Runs, Rows, Stream, Pairs>(
                tiled, rows, w, ty, ty + band < tiles_y, fetch, fetch_end);
        else
            walk_tile_row<Gather, RunBytes, Runs, Rows, Stream, Pairs>(tiled, rows, w, ty,
                                                                       ty + band < tiles_y, fetch, fetch_end);
    }
    if constexpr (Stream) _mm_sfence();
}

// Whether every group of two rows holds each 16-byte run of its first row followed by the
// same run of its second, on a 32-byte boundary: then a 32-byte load takes a run of both
// rows, and two of them swap halves into 32 bytes of each row.
template <uint32_t Runs>
bool runs_pair_up(const TileWalk& w) {
    for (uint32_t y = 0; y < 8; y += 2)
        for (uint32_t k = 0; k < Runs; ++k) {
            const uint32_t first = w.spread[y * 8 + k * (8 / Runs)];
            if (first % 32 != 0 || w.spread[(y + 1) * 8 + k * (8 / Runs)] != first + 16) return false;
        }
    return true;
}

// Rows rows of Runs runs of RunBytes bytes: a full tile's group, sizes fixed at compile time
// (all 0: known at run time only). Pairs of runs move 32 bytes at a time where the
// instruction set has it and the order allows (stored past the caches only on 32-byte
// boundaries of the linear side).
template <bool Gather, bool Wide, uint32_t RunBytes, uint32_t Runs, uint32_t Rows>
void walk_rows(uint8_t* tiled, uint8_t* linear, const TileWalk& w) {
    if constexpr (RunBytes == 16) {
        constexpr bool kMayPair = Wide && Rows == 2 && Runs % 2 == 0;
        const bool pairs = kMayPair && runs_pair_up<Runs>(w);
        if (may_stream(tiled, linear, w, Gather)) {
            if constexpr (kMayPair)
                if (pairs && (!Gather ||
                              (reinterpret_cast<uintptr_t>(linear) | (size_t(w.width) * w.bytes)) % 32 == 0))
                    return walk_tile_rows<Gather, Wide, RunBytes, Runs, Rows, true, true>(tiled, linear, w);
            return walk_tile_rows<Gather, Wide, RunBytes, Runs, Rows, true, false>(tiled, linear, w);
        }
        if constexpr (kMayPair)
            if (pairs)
                return walk_tile_rows<Gather, Wide, RunBytes, Runs, Rows, false, true>(tiled, linear, w);
    }
    walk_tile_rows<Gather, Wide, RunBytes, Runs, Rows, false, false>(tiled, linear, w);
}

template <bool Gather, bool Wide>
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
    if (run_bytes == 8 && w.run == 8 && w.rows == 8)
        return walk_rows<Gather, Wide, 8, 1, 8>(tiled, linear, w);
    if (run_bytes == 16 && w.run == 8 && w.rows == 4)
        return walk_rows<Gather, Wide, 16, 1, 4>(tiled, linear, w);
    if (run_bytes == 16 && w.run == 4 && w.rows == 2)
        return walk_rows<Gather, Wide, 16, 2, 2>(tiled, linear, w);
    if (run_bytes == 16 && w.run == 2 && w.rows == 2)
        return walk_rows<Gather, Wide, 16, 4, 2>(tiled, linear, w);
    if (run_bytes == 16 && w.run == 1 && w.rows == 2)
        return walk_rows<Gather, Wide, 16, 8, 2>(tiled, linear, w);
    walk_rows<Gather, Wide, 0, 0, 0>(tiled, linear, w);
}

}  // namespace tnrx::gfx::tiling_detail
