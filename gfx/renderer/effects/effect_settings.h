// The effects the environment asks for and their parameters, read once when the renderer
// is created: TNRX_LOOK ("ulv" exactly), TNRX_VIGNETTE, TNRX_AO, TNRX_DOF, TNRX_GI (on
// when non-empty and reading as a number other than 0), and the parameters (each taken
// when its variable is non-empty, as strtod reads it in the C locale, unclamped).
#pragma once

namespace tnrx::gfx {

struct EffectSettings {
    bool ulv_look = false, ambient_occlusion = false, depth_of_field = false, vignette = false,
         global_illumination = false;
    float gi_radius = 600, gi_strength = 0.6f;
    float ulv_glow_radius = 18, ulv_haze = 0.3f, ulv_haze_start = 3000, ulv_haze_falloff = 0.00004f,
          ulv_glow = 0.16f;
    float ao_radius = 200, ao_strength = 1.4f;
    float dof_radius = 5, dof_start = 3, dof_range = 12, dof_near = 0;
    float fx_debug = 0;
};

EffectSettings read_effect_settings();

}  // namespace tnrx::gfx
