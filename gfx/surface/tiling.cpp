#include "gfx/surface/tiling.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>

namespace tnrx::gfx {
namespace {

uint32_t bit(uint32_t v, uint32_t n) { return (v >> n) & 1; }

struct CachedTable {
    std::vector<uint32_t> table;
    uint64_t span = 0;
    // The table as runs of run_bytes contiguous bytes (one entry per run), for whole-run copies.
    std::vector<uint32_t> runs;
    uint32_t run_bytes = 0;
    // When every 8x8 tile of elements has the layout of the first one: the tiled offset of
    // each tile (row-major over tiles) and the offsets of the first tile's runs.
    std::vector<uint32_t> tiles;
    uint32_t tile_runs[64] = {};
};

void build_tiles(CachedTable& t, uint32_t width, uint32_t height, uint32_t bytes) {
    if (width % 8 || height % 8 || t.run_bytes == 0 || (8 * bytes) % t.run_bytes) return;
    const uint32_t per_row = 8 * bytes / t.run_bytes, k = t.run_bytes / bytes;
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t r = 0; r < per_row; ++r) t.tile_runs[y * per_row + r] = t.table[size_t(y) * width + r * k];
    std::vector<uint32_t> tiles;
    for (uint32_t ty = 0; ty < height / 8; ++ty)
        for (uint32_t tx = 0; tx < width / 8; ++tx) {
            const uint32_t base = t.table[size_t(ty) * 8 * width + tx * 8];
            for (uint32_t y = 0; y < 8; ++y)
                for (uint32_t x = 0; x < 8; ++x)
                    if (t.table[size_t(ty * 8 + y) * width + tx * 8 + x] !=
                        base + t.table[size_t(y) * width + x] - t.table[0])
                        return;
            tiles.push_back(base - t.table[0]);
        }
    t.tiles = std::move(tiles);
}

template <uint32_t N, bool Gather>
void copy_tiles(const CachedTable& t, uint8_t* tiled, uint8_t* linear, uint32_t width, uint32_t bytes) {
    const uint32_t per_row = 8 * bytes / N, tiles_per_row = width / 8;
    const size_t row_bytes = size_t(width) * bytes;
    for (size_t i = 0; i < t.tiles.size(); ++i) {
        const uint32_t tile = t.tiles[i];  // relative to the first tile, modulo 2^32
        uint8_t* out = linear + (i / tiles_per_row) * 8 * row_bytes + (i % tiles_per_row) * 8 * bytes;
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t r = 0; r < per_row; ++r) {
                uint8_t* l = out + y * row_bytes + r * N;
                uint8_t* e = tiled + static_cast<uint32_t>(tile + t.tile_runs[y * per_row + r]);
                if (Gather)
                    std::memcpy(l, e, N);
                else
                    std::memcpy(e, l, N);
            }
    }
}

template <bool Gather>
bool tile_copy(const CachedTable& t, uint8_t* tiled, uint8_t* linear, uint32_t width, uint32_t bytes) {
    if (t.tiles.empty()) return false;
    switch (t.run_bytes) {
        case 4: copy_tiles<4, Gather>(t, tiled, linear, width, bytes); return true;
        case 8: copy_tiles<8, Gather>(t, tiled, linear, width, bytes); return true;
        case 16: copy_tiles<16, Gather>(t, tiled, linear, width, bytes); return true;
        case 32: copy_tiles<32, Gather>(t, tiled, linear, width, bytes); return true;
        case 64: copy_tiles<64, Gather>(t, tiled, linear, width, bytes); return true;
        default: return false;
    }
}

// Finds the longest run (up to 64 bytes, a power of two of elements dividing the width)
// that every aligned group of elements forms in the tiled image.
void build_runs(CachedTable& t, uint32_t width, uint32_t bytes) {
    uint32_t k = 1;
    for (uint32_t next = 2; next * bytes <= 64 && width % next == 0; next *= 2) {
        bool contiguous = true;
        for (size_t i = 0; i < t.table.size() && contiguous; i += next)
            for (uint32_t j = k; j < next; ++j)
                if (t.table[i + j] != t.table[i] + j * bytes) {
                    contiguous = false;
                    break;
                }
        if (!contiguous) break;
        k = next;
    }
    t.run_bytes = k * bytes;
    t.runs.resize(t.table.size() / k);
    for (size_t r = 0; r < t.runs.size(); ++r) t.runs[r] = t.table[r * k];
}

using LevelKey = std::array<uint32_t, 10>;

std::mutex& level_table_mutex() {
    static std::mutex m;
    return m;
}
std::map<LevelKey, CachedTable>& level_table_cache() {
    static std::map<LevelKey, CachedTable> cache;
    return cache;
}
std::mutex& tile_offset_mutex() {
    static std::mutex m;
    return m;
}
std::map<TileShape, CachedTable>& tile_offset_cache() {
    static std::map<TileShape, CachedTable> cache;
    return cache;
}

LevelRequest addressing_request(const SurfaceLayout& l) {
    // Addressing ignores aa and the depth and display flags, and takes mode 16 as mode 0.
    return LevelRequest{l.format, l.width, l.height, l.depth, l.dim, l.tile_mode & 0xF, 0, false, false};
}

template <uint32_t N>
void gather_n(const uint8_t* tiled, uint8_t* linear, const uint32_t* table, size_t count) {
    for (size_t i = 0; i < count; ++i) std::memcpy(linear + i * N, tiled + table[i], N);
}
template <uint32_t N>
void scatter_n(const uint8_t* linear, uint8_t* tiled, const uint32_t* table, size_t count) {
    for (size_t i = 0; i < count; ++i) std::memcpy(tiled + table[i], linear + i * N, N);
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

uint64_t tiled_element_offset(const TileParams& p, uint32_t x, uint32_t y) {
    if (p.tile_mode <= 1) return ((x + (uint64_t(y) + uint64_t(p.slice) * p.height) * p.pitch) * p.bpp) / 8;
    const uint64_t element = (uint64_t(p.micro_table[(y & 7) * 8 + (x & 7)]) * p.bpp) / 8;
    if (!is_macro_tiled(p.tile_mode))
        return element + p.slice_offset + (uint64_t(x / 8) + uint64_t(p.pitch / 8) * (y / 8)) * p.micro_bytes;
    uint32_t pipe = ((x ^ y) >> 3) & 1;
    uint32_t bank = (((x >> 3) ^ (y >> 5)) & 1) | ((((x ^ y) >> 4) & 1) << 1);
    const uint32_t bank_pipe = (pipe | bank << 1) ^ (p.swizzle_term & 7);
    bank = bank_pipe >> 1;
    pipe = bank_pipe & 1;
    if (p.bank_swap_width != 0) {
        static constexpr uint32_t kSwap[4] = {0, 1, 3, 2};
        bank ^= kSwap[((uint64_t(p.macro_width) * (x / p.macro_width)) / p.bank_swap_width) & 3];
    }
    const uint64_t macro = uint64_t(x / p.macro_width) + uint64_t(p.pitch / p.macro_width) * (y / p.macro_height);
    const uint64_t total = element + (macro * p.macro_bytes + p.slice_offset) / 8;
    return (uint64_t(bank) << 9) | (uint64_t(pipe) << 8) | (total & 0xFF) | ((total << 3) & ~uint64_t(0x7FF));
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

bool surface_level_info(const SurfaceLayout& l, uint32_t image, uint32_t mips, uint32_t level, uint32_t slice,
                        LevelView& out) {
    LevelView v;
    uint32_t swizzle = 0;
    if (!surface_level_geometry(l, image, mips, level, v, &swizzle)) return false;
    if (slice >= kMaxSurfaceSide) return false;
    const uint32_t bank = (swizzle >> 9) & 3, pipe = (swizzle >> 8) & 1;
    const LevelKey key{l.format & 0x3F, l.width, l.height, l.depth, l.dim, l.tile_mode, level, slice, bank, pipe};
    const std::lock_guard<std::mutex> hold(level_table_mutex());
    auto it = level_table_cache().find(key);
    if (it == level_table_cache().end()) {
        const LevelInfo info = compute_surface_level(addressing_request(l), level);
        const TileParams params = tile_params(info, slice, pipe, bank);
        CachedTable entry;
        entry.table.resize(size_t(v.width) * v.height);
        uint64_t largest = 0;
        for (uint32_t y = 0; y < v.height; ++y)
            for (uint32_t x = 0; x < v.width; ++x) {
                const uint64_t o = tiled_element_offset(params, x, y);
                largest = std::max(largest, o);
                entry.table[size_t(y) * v.width + x] = static_cast<uint32_t>(o);
            }
        entry.span = largest + v.bytes;
        if (entry.span > (uint64_t(1) << 32)) entry.table.clear(), entry.span = 0;
        it = level_table_cache().emplace(key, std::move(entry)).first;
    }
    if (it->second.table.empty()) return false;
    v.table = &it->second.table;
    v.span = it->second.span;
    out = v;
    return true;
}

const std::vector<uint32_t>& tile_offsets(const TileShape& s) {
    const std::lock_guard<std::mutex> hold(tile_offset_mutex());
    auto it = tile_offset_cache().find(s);
    if (it != tile_offset_cache().end()) return it->second.table;
    CachedTable entry;
    const bool valid = s.width <= kMaxSurfaceSide && s.height <= kMaxSurfaceSide && s.slice < kMaxSurfaceSide &&
                       s.bpp >= 8 && s.bpp <= 128 && s.bpp % 8 == 0;
    if (valid) {
        const uint64_t p = s.pitch ? s.pitch : s.width, b = s.bpp;
        const uint32_t order = (b == 8 || b == 16 || b == 64 || b == 128) ? s.bpp : 32;
        entry.table.resize(size_t(s.width) * s.height);
        uint64_t largest = 0;
        for (uint32_t y = 0; y < s.height; ++y)
            for (uint32_t x = 0; x < s.width; ++x) {
                uint64_t o;
                if (s.tile_mode <= 1) {
                    o = (y * p + x) * b / 8;
                } else if (s.tile_mode <= 3) {
                    o = (pixel_index(x, y, 0, order, false) * b) / 8 + ((p / 8) * (y / 8) + x / 8) * (b * 8) +
                        uint64_t(s.slice) * (p * b * ((uint64_t(s.height) + 7) / 8 * 8) / 8);
                } else {
                    const uint64_t total =
                        (pixel_index(x, y, 0, order, false) * b) / 8 +
                        ((((p / 32) * (y / 16) + x / 32) * (b * 64)) +
                         (p * b * ((uint64_t(s.height) + 15) / 16 * 16) / 8) * s.slice) / 8;
                    const uint32_t pipe = ((x ^ y) >> 3) & 1;
                    const uint32_t bank = (((x >> 3) ^ (y >> 5)) & 1) | ((((x ^ y) >> 4) & 1) << 1);
                    const uint32_t pipe_sw = (s.swizzle >> 8) & 1, bank_sw = s.swizzle >> 9;
                    const uint32_t bank_pipe = ((pipe | bank << 1) ^ (pipe_sw + 2 * ((bank_sw + s.slice) & 3))) & 7;
                    o = (total & 0xFF) | (uint64_t(bank_pipe) << 8) | ((total << 3) & ~uint64_t(0x7FF));
                }
                largest = std::max(largest, o);
                entry.table[size_t(y) * s.width + x] = static_cast<uint32_t>(o);
            }
        entry.span = entry.table.empty() ? 0 : largest + b / 8;
        if (entry.span > (uint64_t(1) << 32)) entry.table.clear(), entry.span = 0;
        if (!entry.table.empty()) {
            build_runs(entry, s.width, s.bpp / 8);
            build_tiles(entry, s.width, s.height, s.bpp / 8);
        }
    }
    return tile_offset_cache().emplace(s, std::move(entry)).first->second.table;
}

uint64_t tile_span(const TileShape& s) {
    tile_offsets(s);
    const std::lock_guard<std::mutex> hold(tile_offset_mutex());
    return tile_offset_cache().find(s)->second.span;
}

void gather_elements(const uint8_t* tiled, uint8_t* linear, const std::vector<uint32_t>& table, uint32_t bytes) {
    switch (bytes) {
        case 1: return gather_n<1>(tiled, linear, table.data(), table.size());
        case 2: return gather_n<2>(tiled, linear, table.data(), table.size());
        case 4: return gather_n<4>(tiled, linear, table.data(), table.size());
        case 8: return gather_n<8>(tiled, linear, table.data(), table.size());
        case 32: return gather_n<32>(tiled, linear, table.data(), table.size());
        case 64: return gather_n<64>(tiled, linear, table.data(), table.size());
        case 16: return gather_n<16>(tiled, linear, table.data(), table.size());
        default:
            for (size_t i = 0; i < table.size(); ++i) std::memcpy(linear + i * bytes, tiled + table[i], bytes);
    }
}

void scatter_elements(const uint8_t* linear, uint8_t* tiled, const std::vector<uint32_t>& table, uint32_t bytes) {
    switch (bytes) {
        case 1: return scatter_n<1>(linear, tiled, table.data(), table.size());
        case 2: return scatter_n<2>(linear, tiled, table.data(), table.size());
        case 4: return scatter_n<4>(linear, tiled, table.data(), table.size());
        case 8: return scatter_n<8>(linear, tiled, table.data(), table.size());
        case 32: return scatter_n<32>(linear, tiled, table.data(), table.size());
        case 64: return scatter_n<64>(linear, tiled, table.data(), table.size());
        case 16: return scatter_n<16>(linear, tiled, table.data(), table.size());
        default:
            for (size_t i = 0; i < table.size(); ++i) std::memcpy(tiled + table[i], linear + i * bytes, bytes);
    }
}

namespace {

const CachedTable& shape_entry(const TileShape& shape) {
    tile_offsets(shape);
    const std::lock_guard<std::mutex> hold(tile_offset_mutex());
    return tile_offset_cache().find(shape)->second;  // never removed: usable after the lock
}

}  // namespace

void detile_surface(const uint8_t* tiled, uint8_t* linear, const TileShape& shape) {
    const CachedTable& t = shape_entry(shape);
    if (tile_copy<true>(t, const_cast<uint8_t*>(tiled), linear, shape.width, shape.bpp / 8))
        return;
    gather_elements(tiled, linear, t.runs, t.run_bytes);
}

void retile_surface(const uint8_t* linear, uint8_t* tiled, const TileShape& shape) {
    const CachedTable& t = shape_entry(shape);
    if (tile_copy<false>(t, tiled, const_cast<uint8_t*>(linear), shape.width, shape.bpp / 8))
        return;
    scatter_elements(linear, tiled, t.runs, t.run_bytes);
}

}  // namespace tnrx::gfx
