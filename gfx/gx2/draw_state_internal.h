// The one draw state, the addresses last bound and the shader mode, touched only under
// the GX2 lock.
#pragma once

#include "gfx/records/draw_state.h"

namespace tnrx::gfx {

DrawState& gx2_draw_state();
BoundAddresses& gx2_bound();
uint32_t& gx2_shader_mode();  // 2: geometry shaders in use

}  // namespace tnrx::gfx
