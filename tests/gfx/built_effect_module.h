// Tests that draw with the renderer's effect family take its shaders as the program does:
// the SPIR-V built into Vanteo, made into a module of that family.
#pragma once

#include <string>

#include "gfx/renderer/effects/effect_shaders.h"
#include "gfx/renderer/pipelines/effect_pipelines.h"

namespace tnrx::gfx {

// The module of the built-in shader name; null with error set when it did not compile or the
// module cannot be made.
inline VkShaderModule built_effect_module(EffectPipelines& effects, const std::string& name, std::string& error) {
    for (const EffectShaderSpirv& s : built_effect_shaders()) {
        if (s.name != name) continue;
        if (s.words.empty()) {
            error = s.error;
            return VK_NULL_HANDLE;
        }
        return effects.effect_module(s.words, s.name, error);
    }
    error = name + ": no built-in shader";
    return VK_NULL_HANDLE;
}

}  // namespace tnrx::gfx
