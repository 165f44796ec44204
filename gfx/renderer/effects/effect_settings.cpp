#include "gfx/renderer/effects/effect_settings.h"

#include <cstdlib>
#include <cstring>

namespace tnrx::gfx {
namespace {

const char* non_empty(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

bool requested(const char* name) {
    const char* v = non_empty(name);
    return v && std::strtof(v, nullptr) != 0.0f;
}

void read_parameter(const char* name, float& value) {
    if (const char* v = non_empty(name)) value = std::strtof(v, nullptr);
}

}  // namespace

EffectSettings read_effect_settings() {
    EffectSettings s;
    const char* look = std::getenv("TNRX_LOOK");
    s.ulv_look = look && std::strcmp(look, "ulv") == 0;
    s.vignette = requested("TNRX_VIGNETTE");
    s.ambient_occlusion = requested("TNRX_AO");
    s.depth_of_field = requested("TNRX_DOF");
    s.global_illumination = requested("TNRX_GI");
    // In the order the renderer reads them.
    read_parameter("TNRX_AO_RADIUS", s.ao_radius);
    read_parameter("TNRX_AO_STRENGTH", s.ao_strength);
    read_parameter("TNRX_DOF_RADIUS", s.dof_radius);
    read_parameter("TNRX_DOF_START", s.dof_start);
    read_parameter("TNRX_DOF_RANGE", s.dof_range);
    read_parameter("TNRX_DOF_NEAR", s.dof_near);
    s.fx_debug = 0;
    read_parameter("TNRX_FX_DEBUG", s.fx_debug);
    read_parameter("TNRX_GI_RADIUS", s.gi_radius);
    read_parameter("TNRX_GI_STRENGTH", s.gi_strength);
    read_parameter("TNRX_ULV_GLOW_RADIUS", s.ulv_glow_radius);
    read_parameter("TNRX_ULV_GLOW", s.ulv_glow);
    read_parameter("TNRX_ULV_HAZE", s.ulv_haze);
    read_parameter("TNRX_ULV_HAZE_START", s.ulv_haze_start);
    return s;
}

}  // namespace tnrx::gfx
