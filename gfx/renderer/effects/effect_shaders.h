// The GLSL of the effect passes, in the order the renderer compiles them: the full-screen
// triangle's vertex shader, the vignette, then the scene effects (look, global
// illumination, ambient occlusion, focus depth and depth of field). Each pass draws one
// triangle with uv from 0 to 1 across the target; push constants are two vec4 (a, b);
// inputs are combined image samplers at bindings 0 to 2 of set 0.
#pragma once

#include <cstdint>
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

// One effect shader as SPIR-V; words is empty when it did not compile, and error then holds
// "<name>: <compiler message>".
struct EffectShaderSpirv {
    std::string name;
    bool vertex = false;
    std::vector<uint32_t> words;
    std::string error;
};

// Every source compiled (optimised), in the same order.
std::vector<EffectShaderSpirv> compile_effect_sources(const std::vector<EffectShaderSource>& sources);

// effect_shader_sources() as compile_effect_sources made them when Vanteo was built, so that a
// start spends no time in the GLSL compiler.
const std::vector<EffectShaderSpirv>& built_effect_shaders();

}  // namespace tnrx::gfx
