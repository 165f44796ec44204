// The frame's end: the GamePad picture as an inset in the TV picture, the vignette over the
// TV picture, the submission, and the choice of the image to present; and the full-screen
// pass every effect draws with.
#include "gfx/renderer/core/vk_renderer.h"
#include "gfx/renderer/effects/frame_layout.h"
#include "gfx/vulkan/vk_compat.h"

namespace tnrx::gfx {

// Draws one full-screen pass into target, on top of what it holds. Any open rendering is ended
// first and the slot is begun, since layout transitions and the descriptor set belong to the
// recording frame. The target must not be among the inputs, because one image cannot be in both
// layouts; the scene effects pass a snapshot of the colour target instead.
void VkRenderer::run_effect_pass(VkPipeline pipeline, GpuImage& target,
                                 std::initializer_list<GpuImage*> inputs, const EffectPush* push) {
    if (!pipeline || inputs.size() == 0) return;
    end_active_rendering();
    begin_frame_slot();
    GpuImage* in[3];
    // The set layout has three samplers, so unused places repeat the first input: {tv} binds tv,
    // tv, tv and {ao, depth} binds ao, depth, ao. Inputs past the third are ignored.
    for (size_t i = 0; i < 3; ++i) in[i] = i < inputs.size() ? inputs.begin()[i] : inputs.begin()[0];
    for (GpuImage* image : in) transition_image(*image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    transition_image(target, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);

    const VkDescriptorSet set = alloc_descriptor_set(fx.set_layout);
    // With no descriptor set the pass is skipped and the target keeps its contents.
    if (!set) return;
    VkDescriptorImageInfo infos[3];
    for (size_t i = 0; i < 3; ++i) {
        const bool depth = (in[i]->aspect & VK_IMAGE_ASPECT_DEPTH_BIT) != 0;
        // A depth input is sampled through its depth aspect alone.
        infos[i].imageView = get_image_view(*in[i], VK_IMAGE_VIEW_TYPE_2D, VkComponentMapping{},
                                            depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT);
        infos[i].imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        // Vulkan does not guarantee linear filtering for depth formats, hence the nearest sampler.
        infos[i].sampler = depth ? fx.nearest_sampler : fx.linear_sampler;
    }
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = set;
    write.dstBinding = 0;
    write.descriptorCount = 3;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = infos;
    vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);

    VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    color.imageView =
        get_image_view(target, VK_IMAGE_VIEW_TYPE_2D, VkComponentMapping{}, VK_IMAGE_ASPECT_COLOR_BIT);
    color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // The old contents are loaded because blending passes, such as the multiply of ambient
    // occlusion, combine with them.
    color.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea = {{0, 0}, {target.width, target.height}};
    info.layerCount = 1;
    info.colorAttachmentCount = 1;
    info.pColorAttachments = &color;
    const VkFormat format = target.format;
    if (!cmd_begin_rendering(cmd(), &info, &format, VK_FORMAT_UNDEFINED)) return;
    const VkViewport viewport{0, 0, float(target.width), float(target.height), 0, 1};
    vkCmdSetViewport(cmd(), 0, 1, &viewport);
    vkCmdSetScissor(cmd(), 0, 1, &info.renderArea);
    vkCmdBindPipeline(cmd(), VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    vkCmdBindDescriptorSets(cmd(), VK_PIPELINE_BIND_POINT_GRAPHICS, fx.pipeline_layout, 0, 1, &set, 0,
                            nullptr);
    // A pass without parameters still pushes all 32 bytes, so the shader never reads undefined
    // constants.
    const EffectPush zeros;
    vkCmdPushConstants(cmd(), fx.pipeline_layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(EffectPush),
                       push ? push : &zeros);
    vkCmdDraw(cmd(), 3, 1, 0, 0);
    cmd_end_rendering(cmd());
}

// Draws the inset into the TV image itself, then runs the vignette from that image into a separate
// one, so the vignette covers the inset too. Returns the vignette image, or null when end_frame is
// to pick a scanned picture. It records commands, so the slot must have begun and no rendering may
// be open.
GpuImage* VkRenderer::compose_frame() {
    GpuImage* tv = scan_.images[0].get();
    GpuImage* pad = scan_.images[1].get();
    // The inset needs both pictures scanned; with either missing the TV picture stays as it is.
    if (gamepad_view == 1 && scan_.scanned[0] && scan_.scanned[1] && tv && pad) {
        const InsetRect r =
            gamepad_inset(int32_t(tv->width), int32_t(tv->height), int32_t(pad->width), int32_t(pad->height));
        transition_image(*tv, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        transition_image(*pad, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        VkImageBlit blit{};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        blit.srcOffsets[1] = {int32_t(pad->width), int32_t(pad->height), 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        blit.dstOffsets[0] = {r.x0, r.y0, 0};
        blit.dstOffsets[1] = {r.x1, r.y1, 1};
        vkCmdBlitImage(cmd(), pad->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, tv->image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
        transition_image(*tv, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    }
    // View 2 shows the GamePad picture alone, which gets no vignette.
    if (!effects_.on().vignette || !scan_.scanned[0] || !tv || gamepad_view == 2) return nullptr;
    std::unique_ptr<GpuImage>& out = fx.vignette_output;
    if (!out || out->width != tv->width || out->height != tv->height) {
        // The previous frame may still be reading the old image, so it is retired rather than
        // destroyed.
        retire_image(std::move(out));
        out = create_image(VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TYPE_2D, tv->width, tv->height, 1, false,
                           VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                           VK_IMAGE_ASPECT_COLOR_BIT, 1);
        if (!out) return nullptr;  // the TV picture is shown without the vignette
    }
    EffectPush push;
    push.a[1] = kVignetteStrength;
    run_effect_pass(fx.vignette, *out, {tv}, &push);
    transition_image(*out, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    // The pass left the TV image in the shader-read layout; this returns it to the transfer-source
    // layout.
    transition_image(*tv, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    return out.get();
}

// Closes the frame: composes, submits, then picks the image to show. The effects are recomputed
// only after the submission, so a change takes hold from the next frame. The handle returned still
// belongs to the renderer.
OutputImage VkRenderer::end_frame() {
    begin_frame_slot();
    end_active_rendering();
    GpuImage* result = compose_frame();
    submit_frame_slot();
    if (packs.frame_end())  // dumping just switched on: every cached texture is uploaded (and dumped) again
        texture_images_.rehash_all();
    scene.clear();
    recompute_effects();
    // A composed picture wins. Otherwise view 2 takes the GamePad picture, falling back to the TV
    // picture when no GamePad picture was scanned.
    if (result) {
    } else if (gamepad_view == 2 && scan_.scanned[1] && scan_.images[1]) {
        result = scan_.images[1].get();
    } else if (scan_.scanned[0] && scan_.images[0]) {
        result = scan_.images[0].get();
    }
    if (!result) return {};
    return {result->image, result->width, result->height};
}

}  // namespace tnrx::gfx
