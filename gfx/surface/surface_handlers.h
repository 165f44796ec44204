// The GX2 surface layout and tiling handlers (sizes, pitches, HiZ, GX2R surfaces, tiling
// apertures) and the guest record they read and write in place.
#pragma once

#include <cstdint>

#include "gfx/surface/surface_layout.h"
#include "runtime/guest_context.h"

namespace tnrx::gfx {

// Reads the 116-byte record at address (range checked), lays it out and writes back
// mip_levels, image_size, mip_size, tile_mode, swizzle, alignment, pitch and the mip offsets.
SurfaceLayout read_guest_surface_layout(const uint8_t* mem, uint32_t address);
void update_guest_surface_layout(uint8_t* mem, uint32_t address);

// Typed handlers (hle_fn) but for GX2RCreateSurface, which calls the game's allocator: the
// guest function in the word HleOsState::title.heap_alloc_ex_word names.
void gx2_calc_surface_size_and_alignment(uint8_t* mem, uint32_t surface);
uint32_t gx2_get_surface_format_bits(uint32_t format);
uint32_t gx2_get_surface_mip_pitch(uint8_t* mem, uint32_t surface, uint32_t level);
void gx2_calc_depth_buffer_hiz_info(uint8_t* mem, uint32_t surface, uint32_t size_out,
                                    uint32_t alignment_out);
void gx2r_create_surface(GuestContext* ctx, uint8_t* mem);
bool gx2r_create_surface_user_memory(uint8_t* mem, uint32_t surface, uint32_t image, uint32_t mipmaps);
uint32_t gx2r_lock_surface_ex(uint8_t* mem, uint32_t surface, int32_t level);
void gx2_allocate_tiling_aperture_ex(uint8_t* mem, uint32_t surface, uint32_t level, uint32_t slice,
                                     uint32_t endian, uint32_t handle_out, uint32_t address_out);
void gx2_free_tiling_aperture(uint8_t* mem, uint32_t handle);

// Registers the nine handlers above under their gx2 names (called by gx2_setup).
void register_gx2_surface_handlers();

// Forgets every aperture and free buffer and starts the handles at 1 again, as a new
// process has them; for a test with a guest memory of its own.
void renew_tiling_apertures();

}  // namespace tnrx::gfx
