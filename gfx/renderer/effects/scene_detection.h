// Where the game's 3D scene ends within a frame, decided at the start of every draw: a
// draw into a TV-sized colour target with a depth buffer it writes is a scene draw; the
// first later draw whose pixel stage samples that colour target ends the scene, and the
// scene effects run just before it. Pure logic over the draw's state; the renderer looks
// the two targets up and runs the passes.
#pragma once

#include <cstdint>

#include "gfx/records/draw_state.h"

namespace tnrx::gfx {

struct SceneEffectState {
    uint32_t scene_color = 0;  // guest image addresses of the last scene draw's targets
    uint32_t scene_depth = 0;
    bool scene_effects_done = false;
    void clear() { *this = SceneEffectState{}; }  // at every frame end
};

enum class SceneStep {
    kNothing,
    kSceneDraw,   // the draw is a scene draw: its targets were recorded
    kEndOfScene,  // run the scene effects on scene_color / scene_depth now (done is set)
};

// any_effect: one of ambient occlusion, depth of field, global illumination or the look is
// effective. tv_width x tv_height: the guest size of the last TV scan-out (0 x 0 before).
SceneStep scene_effect_step(SceneEffectState& scene, const DrawState& state, bool any_effect,
                            uint32_t tv_width, uint32_t tv_height);

}  // namespace tnrx::gfx
