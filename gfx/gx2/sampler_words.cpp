// The GX2InitSampler* handlers: three big-endian words per sampler. Word 0: clamp X, Y, Z
// (bits 0-2, 3-5, 6-8), border type (9-10), depth compare (11-13), mag filter (14), min
// filter (15), mip filter (16-17), max anisotropy (18-20). Word 1: min LOD x 256 in the
// high half, max LOD x 256 in the low half. Word 2: the LOD bias as a float.
#include <bit>
#include <cmath>

#include "gfx/gx2/gx2_handlers.h"
#include "os/common/hle_trivial.h"

namespace tnrx::gfx {
namespace {

using tnrx::ops::load_u32;
using tnrx::ops::store_u32;

struct Field {
    uint32_t shift, mask;
};
constexpr Field kClampX{0, 7}, kClampY{3, 7}, kClampZ{6, 7}, kBorder{9, 3}, kCompare{11, 7}, kMag{14, 1},
    kMin{15, 1}, kMip{16, 3}, kAniso{18, 7};

// Changes only the field's bits of word 0.
void set_field(uint8_t* mem, uint32_t sampler, Field field, uint32_t value) {
    tnrx::os::require_guest_range("GX2InitSampler", sampler, 12);
    uint32_t word = load_u32(mem, sampler);
    word = (word & ~(field.mask << field.shift)) | ((value & field.mask) << field.shift);
    store_u32(mem, sampler, word);
}

uint32_t lod_fixed(double x) {
    if (x > 255) return 65280;
    if (!(x > 0)) return 0;  // negative or NaN
    return static_cast<uint32_t>(x * 256);
}

}  // namespace

void gx2_init_sampler(uint8_t* mem, uint32_t sampler, uint32_t clamp_mode, uint32_t filter_mode) {
    const uint32_t clamp = clamp_mode & 7, filter = filter_mode & 1;
    tnrx::os::require_guest_range("GX2InitSampler", sampler, 12);
    const uint32_t word0 = clamp << kClampX.shift | clamp << kClampY.shift | clamp << kClampZ.shift |
                           filter << kMag.shift | filter << kMin.shift | 1u << kMip.shift;
    store_u32(mem, sampler, word0);
    store_u32(mem, sampler + 4, 0x00000D00);
    store_u32(mem, sampler + 8, 0);
}

void gx2_init_sampler_border_type(uint8_t* mem, uint32_t sampler, uint32_t border) {
    set_field(mem, sampler, kBorder, border);
}

void gx2_init_sampler_clamping(uint8_t* mem, uint32_t sampler, uint32_t x, uint32_t y, uint32_t z) {
    set_field(mem, sampler, kClampX, x);
    set_field(mem, sampler, kClampY, y);
    set_field(mem, sampler, kClampZ, z);
}

void gx2_init_sampler_depth_compare(uint8_t* mem, uint32_t sampler, uint32_t compare) {
    set_field(mem, sampler, kCompare, compare);
}

void gx2_init_sampler_lod(uint8_t* mem, uint32_t sampler, double min_lod, double max_lod, double bias) {
    tnrx::os::require_guest_range("GX2InitSamplerLOD", sampler, 12);
    store_u32(mem, sampler + 4, lod_fixed(min_lod) << 16 | lod_fixed(max_lod));
    store_u32(mem, sampler + 8, std::bit_cast<uint32_t>(static_cast<float>(bias)));
}

void gx2_init_sampler_xy_filter(uint8_t* mem, uint32_t sampler, uint32_t mag, uint32_t min, uint32_t aniso) {
    set_field(mem, sampler, kMag, mag);
    set_field(mem, sampler, kMin, min);
    set_field(mem, sampler, kAniso, aniso);
}

void gx2_init_sampler_zm_filter(uint8_t* mem, uint32_t sampler, uint32_t /*z_filter*/, uint32_t mip) {
    set_field(mem, sampler, kMip, mip);
}

}  // namespace tnrx::gfx
