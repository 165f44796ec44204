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

void gx2_init_sampler(GuestContext* ctx, uint8_t* mem) {
    const uint32_t sampler = ctx->r[3], clamp = ctx->r[4] & 7, filter = ctx->r[5] & 1;
    tnrx::os::require_guest_range("GX2InitSampler", sampler, 12);
    const uint32_t word0 = clamp << kClampX.shift | clamp << kClampY.shift | clamp << kClampZ.shift |
                           filter << kMag.shift | filter << kMin.shift | 1u << kMip.shift;
    store_u32(mem, sampler, word0);
    store_u32(mem, sampler + 4, 0x00000D00);
    store_u32(mem, sampler + 8, 0);
}

void gx2_init_sampler_border_type(GuestContext* ctx, uint8_t* mem) { set_field(mem, ctx->r[3], kBorder, ctx->r[4]); }

void gx2_init_sampler_clamping(GuestContext* ctx, uint8_t* mem) {
    set_field(mem, ctx->r[3], kClampX, ctx->r[4]);
    set_field(mem, ctx->r[3], kClampY, ctx->r[5]);
    set_field(mem, ctx->r[3], kClampZ, ctx->r[6]);
}

void gx2_init_sampler_depth_compare(GuestContext* ctx, uint8_t* mem) {
    set_field(mem, ctx->r[3], kCompare, ctx->r[4]);
}

void gx2_init_sampler_lod(GuestContext* ctx, uint8_t* mem) {
    const uint32_t sampler = ctx->r[3];
    tnrx::os::require_guest_range("GX2InitSamplerLOD", sampler, 12);
    store_u32(mem, sampler + 4, lod_fixed(ctx->f[1].ps0) << 16 | lod_fixed(ctx->f[2].ps0));
    store_u32(mem, sampler + 8, std::bit_cast<uint32_t>(static_cast<float>(ctx->f[3].ps0)));
}

void gx2_init_sampler_xy_filter(GuestContext* ctx, uint8_t* mem) {
    set_field(mem, ctx->r[3], kMag, ctx->r[4]);
    set_field(mem, ctx->r[3], kMin, ctx->r[5]);
    set_field(mem, ctx->r[3], kAniso, ctx->r[6]);
}

void gx2_init_sampler_zm_filter(GuestContext* ctx, uint8_t* mem) { set_field(mem, ctx->r[3], kMip, ctx->r[5]); }

}  // namespace tnrx::gfx
