// Geometry and factors of the frame composition that need no GPU: the GamePad inset's
// rectangle in the TV picture, and the vignette's darkening at a point of the picture
// (what the vignette pass computes, for checks on the CPU).
#pragma once

#include <cstdint>

namespace tnrx::gfx {

constexpr float kVignetteStrength = 0.55f;

struct InsetRect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // from (x0, y0) to (x1, y1), exclusive corner
};

// The GamePad picture (gw x gh) in the bottom-right corner of the TV picture (w x h):
// 30 % of the TV's width, the GamePad's aspect ratio, a margin of w / 64.
InsetRect gamepad_inset(int32_t w, int32_t h, int32_t gw, int32_t gh);

// The factor the vignette multiplies the colour with at texture coordinate (u, v).
float vignette_factor(float u, float v, float strength = kVignetteStrength);

}  // namespace tnrx::gfx
