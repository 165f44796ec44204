/*
 * Serves the guest's GX2 surface calls by working on the surface record in guest memory.
 * update_guest_surface_layout reads the record into a SurfaceLayout, lets calc_surface_layout
 * complete it and stores the result back. The two GX2R create calls run it first, then fill in the
 * image and mips addresses at offsets 36 and 44, which the layout does not carry;
 * gx2r_lock_surface_ex reads those addresses and the mip offsets. register_gx2_surface_handlers
 * ties the functions to their gx2 names.
 */
#include "gfx/surface/surface_handlers.h"

#include "gfx/surface/format_element_bytes.h"
#include "gfx/surface/tiling.h"
#include "os/common/hle_trivial.h"
#include "runtime/calls/guest_call.h"
#include "runtime/hle/hle_state.h"

namespace tnrx::gfx {
namespace {

using tnrx::os::load_u32;
using tnrx::os::require_guest_range;
using tnrx::os::store_out;
using tnrx::os::store_u32;

// Thirteen mip offsets from byte 64 end the record: 64 + 13 x 4 = 116.
constexpr uint32_t kRecordBytes = 116;

// The sum is 64-bit, so rounding up a size near 4 GB cannot wrap; a need not be a power of two but
// must not be 0.
uint64_t round_up64(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

}  // namespace

SurfaceLayout read_guest_surface_layout(const uint8_t* mem, uint32_t a) {
    require_guest_range("surface", a, kRecordBytes);
    SurfaceLayout l;
    l.dim = load_u32(mem, a);
    l.width = load_u32(mem, a + 4);
    l.height = load_u32(mem, a + 8);
    l.depth = load_u32(mem, a + 12);
    l.mip_levels = load_u32(mem, a + 16);
    l.format = load_u32(mem, a + 20);
    l.aa = load_u32(mem, a + 24);
    l.use = load_u32(mem, a + 28);
    l.image_size = load_u32(mem, a + 32);
    l.mip_size = load_u32(mem, a + 40);
    l.tile_mode = load_u32(mem, a + 48);
    l.swizzle = load_u32(mem, a + 52);
    l.alignment = load_u32(mem, a + 56);
    l.pitch = load_u32(mem, a + 60);
    for (uint32_t i = 0; i < 13; ++i) l.mip_offsets[i] = load_u32(mem, a + 64 + i * 4);
    return l;
}

void update_guest_surface_layout(uint8_t* mem, uint32_t a) {
    SurfaceLayout l = read_guest_surface_layout(mem, a);
    calc_surface_layout(l);
    // Dimensions, format, aa and use are not stored, as calc_surface_layout leaves them unchanged.
    store_u32(mem, a + 16, l.mip_levels);
    store_u32(mem, a + 32, l.image_size);
    store_u32(mem, a + 40, l.mip_size);
    store_u32(mem, a + 48, l.tile_mode);
    store_u32(mem, a + 52, l.swizzle);
    store_u32(mem, a + 56, l.alignment);
    store_u32(mem, a + 60, l.pitch);
    for (uint32_t i = 0; i < 13; ++i) store_u32(mem, a + 64 + i * 4, l.mip_offsets[i]);
}

void gx2_calc_surface_size_and_alignment(uint8_t* mem, uint32_t surface) {
    update_guest_surface_layout(mem, surface);
}

uint32_t gx2_get_surface_format_bits(uint32_t format) {
    // The cast drops the block flag in bit 32. For a block format the result is per 4x4 block:
    // code 49 gives 64.
    return static_cast<uint32_t>(format_element_bytes(format)) * 8;
}

uint32_t gx2_get_surface_mip_pitch(uint8_t* mem, uint32_t surface, uint32_t level) {
    const SurfaceLayout l = read_guest_surface_layout(mem, surface);
    LevelView view;
    // Only the pitch is asked for: the level's geometry without building its table.
    return surface_level_geometry(l, 0, 0, level, view) ? view.pitch : l.pitch;
}

void gx2_calc_depth_buffer_hiz_info(uint8_t* mem, uint32_t a, uint32_t size_out, uint32_t alignment_out) {
    require_guest_range("GX2CalcDepthBufferHiZInfo", a, kRecordBytes);
    const uint64_t width = load_u32(mem, a + 4), height = load_u32(mem, a + 8);
    // 1280 x 720 gives 360 rows and 160 columns, 57600 bytes, which the next line rounds up to
    // 59392.
    const uint64_t rows = ((height + 15) / 2) & ~uint64_t(7), columns = ((width + 31) / 8) & ~uint64_t(3);
    const uint64_t size = round_up64(rows * columns, 2048);
    store_out(mem, "GX2CalcDepthBufferHiZInfo", size_out, static_cast<uint32_t>(size));
    store_out(mem, "GX2CalcDepthBufferHiZInfo", alignment_out, 2048);
}

// Raw: allocates through the game's allocator, in guest code, on a copy of the caller's record.
void gx2r_create_surface(GuestContext* ctx, uint8_t* mem) {
    const uint32_t a = ctx->r[3];
    update_guest_surface_layout(mem, a);
    const uint32_t image_size = load_u32(mem, a + 32), mip_size = load_u32(mem, a + 40);
    // The extra 2048 covers the gap in front of the mips, which start at the image size rounded up
    // to 2048. An image of 5000 and mips of 3000 bytes request 11144; the mips lie at 6144 and end
    // at 9144.
    const uint64_t request = round_up64(mip_size, 2048) + image_size + 2048;
    const uint32_t allocator = load_u32(mem, hle_state()->title.heap_alloc_ex_word);
    uint32_t block = 0;
    // A request beyond 4 GB cannot be met: reported as a failed allocation.
    if (allocator != 0 && request <= UINT32_MAX) {
        // The allocator may change registers, so it runs on a copy of the context and only r[3],
        // its result, is taken back.
        GuestContext call = *ctx;
        call.r[3] = static_cast<uint32_t>(request);
        call.r[4] = load_u32(mem, a + 56);
        call_guest(&call, mem, allocator);
        block = call.r[3];
    }
    store_u32(mem, a + 36, block);
    store_u32(mem, a + 44, mip_size ? static_cast<uint32_t>(block + round_up64(image_size, 2048)) : 0);
    ctx->r[3] = block != 0 ? 1 : 0;
}

bool gx2r_create_surface_user_memory(uint8_t* mem, uint32_t a, uint32_t image, uint32_t mipmaps) {
    update_guest_surface_layout(mem, a);
    store_u32(mem, a + 36, image);
    store_u32(mem, a + 44, mipmaps);
    return true;
}

uint32_t gx2r_lock_surface_ex(uint8_t* mem, uint32_t a, int32_t level) {
    require_guest_range("GX2RLockSurfaceEx", a, kRecordBytes);
    if (level < 1) return load_u32(mem, a + 36);
    // Level 1 starts the mip data, and mip_offsets[0] holds a distance from the image instead, so
    // offsets are added from level 2 on: level 2 uses mip_offsets[1] at byte 68.
    if (level == 1) return load_u32(mem, a + 44);
    if (level <= 13) return load_u32(mem, a + 44) + load_u32(mem, a + 64 + (level - 1) * 4);
    return 0;  // the record has no offset for such a level
}

void register_gx2_surface_handlers() {
    static const tnrx::os::HleHandler kTable[] = {
        {"gx2.GX2CalcSurfaceSizeAndAlignment", tnrx::hle::hle_fn<gx2_calc_surface_size_and_alignment>},
        {"gx2.GX2GetSurfaceFormatBits", tnrx::hle::hle_fn<gx2_get_surface_format_bits>},
        {"gx2.GX2GetSurfaceMipPitch", tnrx::hle::hle_fn<gx2_get_surface_mip_pitch>},
        {"gx2.GX2CalcDepthBufferHiZInfo", tnrx::hle::hle_fn<gx2_calc_depth_buffer_hiz_info>},
        {"gx2.GX2RCreateSurface", gx2r_create_surface},
        {"gx2.GX2RCreateSurfaceUserMemory", tnrx::hle::hle_fn<gx2r_create_surface_user_memory>},
        {"gx2.GX2RLockSurfaceEx", tnrx::hle::hle_fn<gx2r_lock_surface_ex>},
        {"gx2.GX2AllocateTilingApertureEx", tnrx::hle::hle_fn<gx2_allocate_tiling_aperture_ex>},
        {"gx2.GX2FreeTilingAperture", tnrx::hle::hle_fn<gx2_free_tiling_aperture>},
    };
    tnrx::os::register_hle_table(kTable);
}

}  // namespace tnrx::gfx
