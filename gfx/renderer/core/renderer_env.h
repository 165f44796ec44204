// The renderer's start-up switches, read once from the environment when it is created:
// debug flags, texture folders and switches, render scale, effect toggles and parameters.
// Values that do not parse read as 0 (numbers) or as not requested (toggles).
#pragma once

#include <cstdint>
#include <filesystem>

namespace tnrx::gfx {

struct EffectParameters {
    float gi_radius = 600, gi_strength = 0.6f;
    float ulv_glow_radius = 18, ulv_haze = 0.3f, ulv_haze_start = 3000, ulv_haze_falloff = 0.00004f,
          ulv_glow = 0.16f;
    float ao_radius = 200, ao_strength = 1.4f;
    float dof_radius = 5, dof_start = 3, dof_range = 12, dof_near = 0;
    float fx_debug = 0;
};

struct RendererEnv {
    uint32_t debug_flags = 0;
    std::filesystem::path texture_dir;  // empty: none
    bool packs_enabled = true;
    bool dumping = false;
    std::filesystem::path dump_dir;
    bool ulv = false, vignette = false, ao = false, dof = false, gi = false;
    float render_scale = 1.0f;
    EffectParameters params;
};

// Reads every variable in the order the renderer's start-up reads them.
RendererEnv read_renderer_env();

}  // namespace tnrx::gfx
