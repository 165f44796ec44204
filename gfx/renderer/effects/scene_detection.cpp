/*
 * Sorts draws one at a time, with the caller's SceneEffectState as the only memory between them.
 * Scene draws record their targets, and the first draw sampling the recorded colour closes the
 * frame's scene until clear.
 */
#include "gfx/renderer/effects/scene_detection.h"

namespace tnrx::gfx {

SceneStep scene_effect_step(SceneEffectState& scene, const DrawState& state, bool any_effect,
                            uint32_t tv_width, uint32_t tv_height) {
    if (!any_effect || scene.scene_effects_done) return SceneStep::kNothing;
    const SurfaceDesc& color = state.color_buffers[0];
    // Before the first TV scan-out (0 x 0) no target has the TV's size.
    if (state.color_valid[0] && state.depth_valid && state.depth_write && tv_width != 0 && tv_height != 0 &&
        color.width == tv_width && color.height == tv_height) {
        // Later scene draws overwrite this, so the last one counts.
        scene.scene_color = color.image;
        scene.scene_depth = state.depth_buffer.image;
        return SceneStep::kSceneDraw;
    }
    // Zero means no scene draw was recorded yet.
    if (scene.scene_color == 0) return SceneStep::kNothing;
    for (const TextureSlot& t : state.stages[kStagePixel].textures) {
        if (t.valid && t.surface.image == scene.scene_color) {
            scene.scene_effects_done = true;
            return SceneStep::kEndOfScene;
        }
    }
    return SceneStep::kNothing;
}

}  // namespace tnrx::gfx
