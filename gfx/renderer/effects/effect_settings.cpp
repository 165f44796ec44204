/*
 * Builds an EffectSettings from environment variables: an unset variable and an empty one count
 * alike as not given, switches turn on for a nonzero number, and a parameter keeps its default
 * unless a value is given. No range is checked here, so callers get the numbers as typed.
 */
#include "gfx/renderer/effects/effect_settings.h"
#include "platform/env_numbers.h"
#include "platform/env_vars.h"

#include <cstdlib>
#include <cstring>

namespace tnrx::gfx {
namespace {

using tnrx::env::Var;

const char* non_empty(Var var) {
    const char* v = tnrx::env::value(var);
    return v && *v ? v : nullptr;
}

bool requested(Var var) {
    const char* v = non_empty(var);
    // Tests the number and not mere presence, so a variable set to 0 leaves its effect off.
    return v && tnrx::env::read_real(v) != 0.0;
}

void read_parameter(Var var, float& value) {
    if (const char* v = non_empty(var)) value = static_cast<float>(tnrx::env::read_real(v));
}

}  // namespace

EffectSettings read_effect_settings() {
    EffectSettings s;
    const char* look = tnrx::env::value(Var::look);
    // The null test must come first, because strcmp needs a string; the match is case-sensitive.
    s.ulv_look = look && std::strcmp(look, "ulv") == 0;
    s.vignette = requested(Var::vignette);
    s.ambient_occlusion = requested(Var::ao);
    s.depth_of_field = requested(Var::dof);
    s.global_illumination = requested(Var::gi);
    // In the order the renderer reads them.
    read_parameter(Var::ao_radius, s.ao_radius);
    read_parameter(Var::ao_strength, s.ao_strength);
    read_parameter(Var::dof_radius, s.dof_radius);
    read_parameter(Var::dof_start, s.dof_start);
    read_parameter(Var::dof_range, s.dof_range);
    read_parameter(Var::dof_near, s.dof_near);
    s.fx_debug = 0;
    read_parameter(Var::fx_debug, s.fx_debug);
    read_parameter(Var::gi_radius, s.gi_radius);
    read_parameter(Var::gi_strength, s.gi_strength);
    read_parameter(Var::ulv_glow_radius, s.ulv_glow_radius);
    read_parameter(Var::ulv_glow, s.ulv_glow);
    read_parameter(Var::ulv_haze, s.ulv_haze);
    read_parameter(Var::ulv_haze_start, s.ulv_haze_start);
    return s;
}

}  // namespace tnrx::gfx
