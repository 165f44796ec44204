// The CPU forms of the surface operations, on surfaces in guest memory: colour and depth
// fills, level-0 copies and the TV scan-out's conversion to RGBA8. Guest ranges are checked
// (a range past 4 GB is a guest memory fault) before any access.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/records/draw_state.h"
#include "gfx/surface/tiling.h"

namespace tnrx::gfx {

// The 8-bit value of a colour component: clamp to [0, 1], x 255, rounded half up; NaN gives 0.
uint8_t unorm8(float v);
// The sRGB transfer function of a linear value held to [0, 1] (NaN gives 0).
float srgb_encode(float v);
// A float to a half by truncation (exponents below the half's range give zero, above it infinity).
uint16_t half_from_float(float v);
float float_from_half(uint16_t h);  // denormals become zero

void cpu_fill_color(uint8_t* image, uint32_t size, uint32_t format, const float color[4]);
void cpu_fill_depth_stencil(uint8_t* image, uint32_t size, uint32_t format, float depth, uint32_t stencil,
                            uint32_t flags);

// The addressing of level 0 of a surface as the CPU paths use it: the whole-surface
// addressing for modes 0 to 4, the level's own for the other modes (which the whole-surface
// one does not lay out). Elements are sized by the level arithmetic where it knows the format.
struct CpuLevel {
    TileWalk walk;
    uint64_t span = 0;
    uint32_t width = 0, height = 0, bytes = 0;
};
bool cpu_level0(const SurfaceDesc& surface, uint32_t slice, CpuLevel& out);

// Reads level 0 of the surface into dense rows (width x height x bytes); false when it has no addressing.
bool cpu_read_level0(const uint8_t* mem, const SurfaceDesc& surface, uint32_t slice,
                     std::vector<uint8_t>& linear, CpuLevel& level);
// Copies level 0 of src to level 0 of dst; false when nothing was copied (differing sizes).
bool cpu_copy_surface(uint8_t* mem, const SurfaceDesc& src, uint32_t src_slice, const SurfaceDesc& dst,
                      uint32_t dst_slice);
// Converts dense elements to RGBA8 (alpha 255), resizing rgba to width x height x 4.
void convert_to_rgba(const uint8_t* linear, const CpuLevel& level, uint32_t format,
                     std::vector<uint8_t>& rgba);

}  // namespace tnrx::gfx
