// The GLSL of the effect passes, in the order the renderer compiles them: the full-screen
// triangle's vertex shader, the vignette, then the scene effects (look, global
// illumination, ambient occlusion, focus depth and depth of field). Each pass draws one
// triangle with uv from 0 to 1 across the target; push constants are two vec4 (a, b);
// inputs are combined image samplers at bindings 0 to 2 of set 0.
#pragma once

#include <string>
#include <vector>

namespace tnrx::gfx {

struct EffectShaderSource {
    const char* name;  // the name in compile errors, e.g. "ao.frag"
    bool vertex;
    std::string glsl;
};

const std::vector<EffectShaderSource>& effect_shader_sources();

// The entry of that name, null when there is none.
const EffectShaderSource* find_effect_shader(const std::string& name);

}  // namespace tnrx::gfx
