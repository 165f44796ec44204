// The scene effects on the game's scene colour target with its depth target: global
// illumination, ambient occlusion, the ulv look and depth of field, each when it is on,
// in that order, with their intermediate images kept between frames.
#include <algorithm>
#include <cstdio>

#include "gfx/renderer/core/vk_renderer.h"

namespace tnrx::gfx {
namespace {

constexpr VkImageUsageFlags kEffectImageUsage =
    VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;

}  // namespace

// An effect image of the size asked for: an image of another size goes to the slot's
// deferred destruction and is made again. Null when it cannot be made.
static GpuImage* effect_image(VkRenderer& r, std::unique_ptr<GpuImage>& image, VkFormat format,
                              uint32_t width, uint32_t height) {
    if (image && (image->width != width || image->height != height)) r.retire_image(std::move(image));
    if (!image)
        image = r.create_image(format, VK_IMAGE_TYPE_2D, width, height, 1, false, kEffectImageUsage,
                               VK_IMAGE_ASPECT_COLOR_BIT, 1);
    return image.get();
}

void VkRenderer::run_scene_effects(GpuImage& color, GpuImage& depth) {
    const uint32_t w = color.width, h = color.height;
    if (!scene_effects_line_said.exchange(true))
        std::printf("renderer: scene effects on target %08X (%ux%u), depth %08X\n", color.surface.image, w, h,
                    depth.surface.image);
    // The frame's command buffer is begun before an effect image of another size is handed
    // to its slot: handed to a slot not yet begun, it would be destroyed at once while the
    // previous frame may still use it.
    begin_frame_slot();
    EffectPipelines& family = *fx.family;
    const uint32_t half_w = std::max(1u, w / 2), half_h = std::max(1u, h / 2);
    if (effects_.on().global_illumination) {
        if (GpuImage* gi = effect_image(*this, fx.gi_image, VK_FORMAT_R16G16B16A16_SFLOAT, half_w, half_h)) {
            EffectPush push;
            push.a[0] = fx.params.gi_radius;
            if (GpuImage* snapshot = snapshot_render_target(color))
                run_effect_pass(
                    family.effect_pipeline(fx.gi, VK_FORMAT_R16G16B16A16_SFLOAT, kEffectBlendNone), *gi,
                    {snapshot, &depth}, &push);
            push.a[0] = fx.params.gi_strength;
            if (GpuImage* snapshot = snapshot_render_target(color))
                run_effect_pass(family.effect_pipeline(fx.gi_apply, color.format, kEffectBlendNone), color,
                                {gi, &depth, snapshot}, &push);
        }
    }
    if (effects_.on().ambient_occlusion) {
        const bool half = h > 1440;
        if (GpuImage* ao =
                effect_image(*this, fx.ao_image, VK_FORMAT_R8_UNORM, half ? half_w : w, half ? half_h : h)) {
            EffectPush push;
            push.a[0] = fx.params.ao_radius;
            push.a[1] = fx.params.ao_strength;
            run_effect_pass(family.effect_pipeline(fx.ao, VK_FORMAT_R8_UNORM, kEffectBlendNone), *ao,
                            {&depth}, &push);
            run_effect_pass(family.effect_pipeline(fx.ao_apply, color.format, kEffectBlendMultiply), color,
                            {ao, &depth}, nullptr);
        }
    }
    if (effects_.on().ulv_look) {
        EffectPush push;
        push.a[0] = float(h) * fx.params.ulv_glow_radius / 1080.0f;
        push.a[1] = fx.params.ulv_haze;
        push.a[2] = fx.params.ulv_haze_start;
        push.a[3] = fx.params.ulv_haze_falloff;
        push.b[0] = fx.params.ulv_glow;
        if (GpuImage* snapshot = snapshot_render_target(color))
            run_effect_pass(family.effect_pipeline(fx.ulv, color.format, kEffectBlendNone), color,
                            {snapshot, &depth}, &push);
    }
    if (effects_.on().depth_of_field) {
        if (!fx.focus_image) {
            fx.focus_image = create_image(VK_FORMAT_R16_SFLOAT, VK_IMAGE_TYPE_2D, 1, 1, 1, false,
                                          kEffectImageUsage | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                                          VK_IMAGE_ASPECT_COLOR_BIT, 1);
            if (fx.focus_image) {
                // The focus depth starts far away and follows the scene from there.
                end_active_rendering();
                transition_image(*fx.focus_image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
                const VkClearColorValue fifty = {{50.0f, 50.0f, 50.0f, 50.0f}};
                const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
                vkCmdClearColorImage(cmd(), fx.focus_image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                     &fifty, 1, &range);
            }
        }
        if (GpuImage* focus = fx.focus_image.get()) {
            run_effect_pass(family.effect_pipeline(fx.focus, VK_FORMAT_R16_SFLOAT, kEffectBlendConstant),
                            *focus, {&depth}, nullptr);
            EffectPush push;
            push.a[0] = float(h) * fx.params.dof_radius / 1080.0f;
            push.a[1] = fx.params.dof_start;
            push.a[2] = fx.params.dof_range;
            push.a[3] = fx.params.dof_near;
            push.b[0] = fx.params.fx_debug;
            if (GpuImage* snapshot = snapshot_render_target(color))
                run_effect_pass(family.effect_pipeline(fx.dof, color.format, kEffectBlendNone), color,
                                {snapshot, &depth, focus}, &push);
        }
    }
}

void VkRenderer::run_scene_effects_on_recorded_targets() {
    GpuImage* const color = target_map_.at(scene.scene_color);
    GpuImage* const depth = target_map_.at(scene.scene_depth);
    if (!color || !depth) return;
    if ((depth->aspect & VK_IMAGE_ASPECT_DEPTH_BIT) == 0) return;
    run_scene_effects(*color, *depth);
}

}  // namespace tnrx::gfx
