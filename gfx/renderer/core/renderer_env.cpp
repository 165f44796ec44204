#include "gfx/renderer/core/renderer_env.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tnrx::gfx {
namespace {

const char* non_empty(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

bool toggle(const char* name) {
    const char* v = non_empty(name);
    return v && std::strtof(v, nullptr) != 0.0f;
}

void parameter(const char* name, float& value) {
    if (const char* v = non_empty(name)) value = std::strtof(v, nullptr);
}

}  // namespace

RendererEnv read_renderer_env() {
    RendererEnv e;
    if (const char* v = std::getenv("TNRX_RENDER_DEBUG"))
        e.debug_flags = static_cast<uint32_t>(std::strtoul(v, nullptr, 0));
    if (const char* v = non_empty("TNRX_TEXTURE_DIR")) e.texture_dir = std::filesystem::u8path(v);
    if (const char* v = std::getenv("TNRX_TEXTURE_PACKS")) e.packs_enabled = std::atof(v) != 0.0;
    e.dump_dir = e.texture_dir.empty() ? std::filesystem::path("texture_dump")
                                       : e.texture_dir.parent_path() / "texture_dump";
    if (const char* v = non_empty("TNRX_DUMP_TEXTURES")) {
        if (std::strcmp(v, "0") != 0) {
            e.dumping = true;
            if (std::strcmp(v, "1") != 0) e.dump_dir = std::filesystem::u8path(v);
        }
    }
    if (const char* v = std::getenv("TNRX_LOOK")) e.ulv = std::strcmp(v, "ulv") == 0;
    if (const char* v = std::getenv("TNRX_RENDER_SCALE")) {
        const float scale = static_cast<float>(std::atof(v));
        // "nan" would pass the clamp and size every target from NaN: it reads as unparsable.
        e.render_scale = std::isnan(scale) ? 0.25f : std::clamp(scale, 0.25f, 4.0f);
    }
    e.vignette = toggle("TNRX_VIGNETTE");
    e.ao = toggle("TNRX_AO");
    e.dof = toggle("TNRX_DOF");
    e.gi = toggle("TNRX_GI");
    EffectParameters& p = e.params;
    parameter("TNRX_AO_RADIUS", p.ao_radius);
    parameter("TNRX_AO_STRENGTH", p.ao_strength);
    parameter("TNRX_DOF_RADIUS", p.dof_radius);
    parameter("TNRX_DOF_START", p.dof_start);
    parameter("TNRX_DOF_RANGE", p.dof_range);
    parameter("TNRX_DOF_NEAR", p.dof_near);
    parameter("TNRX_FX_DEBUG", p.fx_debug);
    parameter("TNRX_GI_RADIUS", p.gi_radius);
    parameter("TNRX_GI_STRENGTH", p.gi_strength);
    parameter("TNRX_ULV_GLOW_RADIUS", p.ulv_glow_radius);
    parameter("TNRX_ULV_GLOW", p.ulv_glow);
    parameter("TNRX_ULV_HAZE", p.ulv_haze);
    parameter("TNRX_ULV_HAZE_START", p.ulv_haze_start);
    return e;
}

}  // namespace tnrx::gfx
