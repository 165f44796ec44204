// The renderer's own start-up switches, read once from the environment when it is
// created: TNRX_RENDER_DEBUG (strtoul base 0, saturating past 32 bits) and
// TNRX_RENDER_SCALE (strtod, clamped to 0.25-4.0; unparsable text reads as 0, hence 0.25). The texture-pack and effect switches
// have readers of their own.
#pragma once

#include <cstdint>

namespace tnrx::gfx {

struct RendererEnv {
    uint32_t debug_flags = 0;
    float render_scale = 1.0f;
};

RendererEnv read_renderer_env();

}  // namespace tnrx::gfx
