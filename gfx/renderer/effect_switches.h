// The effect switches that the launcher changes while the game runs, as one record (the
// environment gives their values at start).
#pragma once

namespace tnrx::gfx {

struct EffectSwitches {
    bool ulv_look = false;
    bool ambient_occlusion = false;
    bool depth_of_field = false;
    bool vignette = false;
    bool global_illumination = false;
};

}  // namespace tnrx::gfx
