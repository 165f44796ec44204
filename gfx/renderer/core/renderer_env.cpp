#include "gfx/renderer/core/renderer_env.h"
#include "platform/env_numbers.h"
#include "platform/env_vars.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tnrx::gfx {

RendererEnv read_renderer_env() {
    RendererEnv e;
    if (const char* v = tnrx::env::value(tnrx::env::Var::render_debug))
        e.debug_flags = tnrx::env::read_u32(v, 0);
    if (const char* v = tnrx::env::value(tnrx::env::Var::render_scale)) {
        const float scale = static_cast<float>(tnrx::env::read_real(v));
        // "nan" would pass the clamp and size every target from NaN: it reads as unparsable.
        e.render_scale = std::isnan(scale) ? 0.25f : std::clamp(scale, 0.25f, 4.0f);
    }
    return e;
}

}  // namespace tnrx::gfx
