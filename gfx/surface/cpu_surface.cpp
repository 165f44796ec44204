/*
 * Runs the surface operations on the CPU, directly on guest memory. cpu_level0 turns a surface
 * record into a CpuLevel, whose walk and span the read and copy paths share: the span is range
 * checked, then the walk gathers tiled elements into dense rows or scatters them back.
 * convert_to_rgba takes those dense rows with the same CpuLevel. The two fills need no addressing,
 * as they treat each element alike wherever it lies, and they check no range, so the caller must
 * do that.
 */
#include "gfx/surface/cpu_surface.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "gfx/surface/desc_layout.h"
#include "gfx/surface/format_element_bytes.h"
#include "gfx/surface/surface_level.h"
#include "gfx/surface/tiling.h"
#include "os/common/hle_trivial.h"

namespace tnrx::gfx {
namespace {

// Adding 0.5 before the cast rounds half up: scaled(0.5, 255) is 128. The clamp comes first
// because casting an out-of-range float to an integer is undefined.
uint32_t scaled(float v, float max) {
    if (!(v > 0)) return 0;  // also NaN
    if (v > 1) v = 1;
    return static_cast<uint32_t>(v * max + 0.5f);
}

void store_le32(uint8_t* p, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::memcpy(p, b, 4);
}
uint32_t load_le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

void fill_words(uint8_t* image, uint32_t size, uint32_t word) {
    if (word == 0) {
        // The mask drops the same tail the loop below leaves alone: size 10 clears 8 bytes.
        std::memset(image, 0, size & ~3u);
        return;
    }
    for (uint32_t i = 0; i + 4 <= size; i += 4) store_le32(image + i, word);
}

void fill_pattern(uint8_t* image, uint32_t size, const uint8_t* pattern, uint32_t n) {
    if (n == 4) return fill_words(image, size, load_le32(pattern));
    // off is 64-bit so that off + n cannot wrap near 4 GB; n must not be 0, or off would not
    // advance.
    for (uint64_t off = 0; off + n <= size; off += n) std::memcpy(image + off, pattern, n);
}

// Element bytes as the layout sized them; the coarse table for formats the layout does not know.
uint32_t element_bytes(uint32_t format) {
    const uint32_t bits = format_bits(format);
    return bits ? bits / 8 : static_cast<uint32_t>(format_element_bytes(format));
}

}  // namespace

uint8_t unorm8(float v) { return static_cast<uint8_t>(scaled(v, 255.0f)); }

// Linear 0.5 encodes to about 0.735, which unorm8 stores as 188, where a linear buffer gets 128.
float srgb_encode(float v) {
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 1) return 1;
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

uint16_t half_from_float(float v) {
    // The exponent biases differ by 112 (127 - 15): 1.0 has exponent 127, which becomes 15 and
    // gives 0x3C00. Exponents 113 to 142 map to 1 to 30; a NaN has 255 and so ends as infinity.
    const uint32_t b = std::bit_cast<uint32_t>(v);
    const uint16_t sign = static_cast<uint16_t>((b >> 16) & 0x8000);
    const uint32_t exponent = (b >> 23) & 0xFF;
    if (exponent < 113) return sign;
    if (exponent > 142) return sign | 0x7C00;
    return static_cast<uint16_t>(sign | (exponent - 112) << 10 | ((b >> 13) & 0x3FF));
}

float float_from_half(uint16_t h) {
    const uint32_t sign = uint32_t(h & 0x8000) << 16, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    if (exponent == 0) return std::bit_cast<float>(sign);
    if (exponent == 31) return std::bit_cast<float>(sign | 0x7F800000u | mantissa << 13);
    return std::bit_cast<float>(sign | (exponent + 112) << 23 | mantissa << 13);
}

void cpu_fill_color(uint8_t* image, uint32_t size, uint32_t format, const float c[4]) {
    const uint32_t f = format & 0xFFF;
    if (f == 0x019) {
        // Red takes the low ten bits and alpha the top two: alpha 0.5 gives 2 (0.5 x 3 + 0.5).
        const uint32_t w =
            scaled(c[0], 1023) | scaled(c[1], 1023) << 10 | scaled(c[2], 1023) << 20 | scaled(c[3], 3) << 30;
        return fill_words(image, size, w);
    }
    if (f == 0x80E) return fill_words(image, size, std::bit_cast<uint32_t>(c[0]));
    if (f == 0x81F) {
        uint8_t p[8];
        for (int i = 0; i < 4; ++i) {
            const uint16_t h = half_from_float(c[i]);
            p[i * 2] = uint8_t(h);
            p[i * 2 + 1] = uint8_t(h >> 8);
        }
        return fill_pattern(image, size, p, 8);
    }
    const uint32_t n = (f == 0x01A || f == 0x41A) ? 4 : element_bytes(format);
    uint8_t p[16];
    for (uint32_t i = 0; i < n && i < 16; ++i) p[i] = unorm8(c[i % 4]);
    // The GPU's clear of an sRGB buffer stores the colour encoded (alpha stays linear);
    // the CPU path must leave the same bytes.
    if (f == 0x41A)
        for (int i = 0; i < 3; ++i) p[i] = unorm8(srgb_encode(c[i]));
    fill_pattern(image, size, p, std::min(n, 16u));
}

void cpu_fill_depth_stencil(uint8_t* image, uint32_t size, uint32_t format, float depth, uint32_t stencil,
                            uint32_t flags) {
    const uint32_t f = format & 0xFFF;
    if (f == 0x005) {
        if (!(flags & 1)) return;
        const uint32_t d = scaled(depth, 65535);
        for (uint32_t i = 0; i + 2 <= size; i += 2) {
            image[i] = uint8_t(d);
            image[i + 1] = uint8_t(d >> 8);
        }
    } else if (f == 0x011 || f == 0x811) {
        // The sum is done in double: a float has 24 significant bits, so 16777215 + 0.5 would
        // round to 16777216, one bit too wide. Depth 0.5 gives 0x800000, and NaN gives 0.
        const uint32_t d = std::min(
            0xFFFFFFu, static_cast<uint32_t>(depth > 0 ? (depth > 1 ? 1.0 : depth) * 16777215.0 + 0.5 : 0));
        const uint32_t s = stencil & 0xFF;
        if ((flags & 3) == 0) return;
        // Flag 1 replaces the low 24 bits, flag 2 the top byte, and the part not named is read
        // back and kept: 0x12345678 with flag 2 and stencil 0xFF becomes 0xFF345678.
        for (uint32_t i = 0; i + 4 <= size; i += 4) {
            const uint32_t old = load_le32(image + i);
            uint32_t w = old;
            if (flags & 1) w = (w & 0xFF000000u) | d;
            if (flags & 2) w = (w & 0xFFFFFFu) | s << 24;
            store_le32(image + i, w);
        }
    } else if (f == 0x806 || f == 0x80E) {
        if (flags & 1) fill_words(image, size, std::bit_cast<uint32_t>(depth));
    }
}

// Works on a local level and assigns out last, so a failure leaves the caller's value untouched.
bool cpu_level0(const SurfaceDesc& d, uint32_t slice, CpuLevel& out) {
    CpuLevel level;
    level.width = d.width;
    level.height = d.height;
    if (is_bc_format(d.format)) {
        level.width = (d.width + 3) / 4;
        level.height = (d.height + 3) / 4;
    }
    level.bytes = element_bytes(d.format);
    if (level.width == 0 || level.height == 0 || level.width > kMaxSurfaceSide ||
        level.height > kMaxSurfaceSide)
        return false;
    // Formats unknown to format_bits get no size from the level arithmetic, so they take the other
    // branch in any mode.
    if (d.tile_mode > 4 && format_bits(d.format) != 0) {
        LevelView view;
        if (!surface_level_walk(desc_layout(d), d.image, d.mips, 0, slice, view, level.walk)) return false;
        level.span = view.span;
    } else {
        level.walk = tile_walk(
            TileShape{level.width, level.height, level.bytes * 8, d.tile_mode, d.pitch, d.swizzle, slice});
        level.span = walk_span(level.walk);
    }
    if (level.span == 0) return false;
    out = level;
    return true;
}

bool cpu_read_level0(const uint8_t* mem, const SurfaceDesc& d, uint32_t slice, std::vector<uint8_t>& linear,
                     CpuLevel& level) {
    if (!cpu_level0(d, slice, level)) return false;
    // The check stands before the gather, so a bad range faults before linear is sized or guest
    // memory is read.
    tnrx::os::require_guest_range("surface image", d.image, level.span);
    linear.assign(size_t(level.width) * level.height * level.bytes, 0);
    walk_gather(mem + d.image, linear.data(), level.walk);
    return true;
}

bool cpu_copy_surface(uint8_t* mem, const SurfaceDesc& src, uint32_t src_slice, const SurfaceDesc& dst,
                      uint32_t dst_slice) {
    CpuLevel a, b;
    if (!cpu_level0(src, src_slice, a) || !cpu_level0(dst, dst_slice, b)) return false;
    if (a.width != b.width || a.height != b.height || a.bytes != b.bytes) return false;
    // With mode, pitch, size and swizzle alike, each element lies at the same offset in both
    // images and no untiling is needed. memmove allows the two guest ranges to overlap.
    if (src.tile_mode == dst.tile_mode && src.pitch == dst.pitch && src.image_size == dst.image_size &&
        src.swizzle == dst.swizzle && src_slice == 0 && dst_slice == 0 && src.mip_levels <= 1 &&
        dst.mip_levels <= 1) {
        tnrx::os::require_guest_range("GX2CopySurface", src.image, src.image_size);
        tnrx::os::require_guest_range("GX2CopySurface", dst.image, dst.image_size);
        std::memmove(mem + dst.image, mem + src.image, src.image_size);
        return true;
    }
    // The whole source level is held in linear before the first write, so overlap does no harm
    // here either.
    std::vector<uint8_t> linear;
    if (!cpu_read_level0(mem, src, src_slice, linear, a)) return false;
    tnrx::os::require_guest_range("GX2CopySurface", dst.image, b.span);
    walk_scatter(linear.data(), mem + dst.image, b.walk);
    return true;
}

void convert_to_rgba(const uint8_t* linear, const CpuLevel& level, uint32_t format,
                     std::vector<uint8_t>& rgba) {
    const size_t count = size_t(level.width) * level.height;
    rgba.resize(count * 4);
    const uint32_t f = format & 0xFFF;
    const uint32_t n = level.bytes;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = linear + i * n;
        uint8_t* o = rgba.data() + i * 4;
        if (f == 0x019 && n >= 4) {
            const uint32_t w = load_le32(e);
            // Adding 511, half of 1023, rounds to nearest: 512 becomes 131071 / 1023 = 128.
            for (int c = 0; c < 3; ++c)
                o[c] = static_cast<uint8_t>((((w >> (10 * c)) & 0x3FF) * 255 + 511) / 1023);
        } else if (f == 0x81F && n >= 6) {
            for (int c = 0; c < 3; ++c)
                o[c] = unorm8(float_from_half(static_cast<uint16_t>(e[c * 2] | e[c * 2 + 1] << 8)));
        } else {
            // Elements of fewer than four bytes give what they have; nothing past the element is read.
            for (uint32_t c = 0; c < 3; ++c) o[c] = c < n ? e[c] : 0;
        }
        o[3] = 255;
    }
}

}  // namespace tnrx::gfx
