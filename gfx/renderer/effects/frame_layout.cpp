/*
 * Computes the inset's corners in whole pixels and repeats the vignette shader's formula in C++.
 */
#include "gfx/renderer/effects/frame_layout.h"

#include <algorithm>
#include <cmath>

namespace tnrx::gfx {

InsetRect gamepad_inset(int32_t w, int32_t h, int32_t gw, int32_t gh) {
    if (gw == 0) gw = 1;
    const int32_t iw = (3 * w) / 10;
    // The product is taken in 64 bits to avoid overflow. For 1920x1080 and 854x480: width 576,
    // height 323, margin 30, corners (1314, 727) and (1890, 1050).
    const int32_t ih = static_cast<int32_t>(static_cast<int64_t>(iw) * gh / gw);
    const int32_t m = w / 64;
    return InsetRect{w - m - iw, h - m - ih, w - m, h - m};
}

float vignette_factor(float u, float v, float strength) {
    const float dx = (u - 0.5f) * 1.0f, dy = (v - 0.5f) * 0.8f;
    const float x = std::sqrt(dx * dx + dy * dy) * 1.25f;
    // smoothstep(0.25, 0.75, x) as GLSL defines it.
    const float t = std::clamp((x - 0.25f) / (0.75f - 0.25f), 0.0f, 1.0f);
    return 1.0f - strength * (t * t * (3.0f - 2.0f * t));
}

}  // namespace tnrx::gfx
