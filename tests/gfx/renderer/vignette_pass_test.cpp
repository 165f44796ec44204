// The vignette pass's shaders on lavapipe: a mid-grey picture comes back darkened to
// x0.45 in its corners and unchanged in its centre, as the CPU factor says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gfx/present/presenter.h"
#include "gfx/renderer/effects/frame_layout.h"
#include "gfx/renderer/effects/effect_shaders.h"
#include "gfx/renderer/pipelines/effect_pipelines.h"
#include "gfx/vulkan/vk_helpers.h"
#include "tests/gfx/stdout_capture.h"
#include "tests/gfx/vk_test_objects.h"

using namespace tnrx::gfx;

// Renders the vignette effect once into a 64 x 64 offscreen image and compares chosen pixels with
// the CPU function vignette_factor. The presenter supplies the Vulkan device, and EffectPipelines
// builds the pipeline from the built-in shaders against a layout made here. One command recording
// clears the source to grey, draws from it into the output and copies the result to a mapped
// buffer. The stdout capture surrounds the inner block, so validation messages printed during
// setup, drawing and teardown are all counted at the end.
TEST(VignettePass, MidGreyCornersComeBackAtFortyFivePercent) {
    StdoutCapture capture;
    {
        Presenter p;
        ASSERT_TRUE(p.presenter_open("Vanteo", 64, 64, true)) << p.error;
        const VulkanContext& ctx = *p.vulkan_context();
        VkDevice dev = ctx.device;
        constexpr uint32_t kSize = 64;
        TestImage src(ctx, VK_FORMAT_R8G8B8A8_UNORM, kSize, kSize,
                      VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                          VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                      VK_IMAGE_ASPECT_COLOR_BIT);
        TestImage out(ctx, VK_FORMAT_R8G8B8A8_UNORM, kSize, kSize,
                      VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                      VK_IMAGE_ASPECT_COLOR_BIT);

        // The layout has three sampler slots, numbered 0 to 2, and must stay compatible with the
        // shaders' declarations, because the pipeline is built from it.
        VkDescriptorSetLayoutBinding bindings[3] = {};
        for (uint32_t i = 0; i < 3; ++i)
            bindings[i] = {i, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
                           nullptr};
        VkDescriptorSetLayoutCreateInfo dl{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        dl.bindingCount = 3;
        dl.pBindings = bindings;
        VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
        ASSERT_EQ(vkCreateDescriptorSetLayout(dev, &dl, nullptr, &set_layout), VK_SUCCESS);
        // 32 bytes hold the eight floats pushed before the draw. The range and the later
        // vkCmdPushConstants call must agree in stage, offset and size.
        VkPushConstantRange push{VK_SHADER_STAGE_FRAGMENT_BIT, 0, 32};
        VkPipelineLayoutCreateInfo pl{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        pl.setLayoutCount = 1;
        pl.pSetLayouts = &set_layout;
        pl.pushConstantRangeCount = 1;
        pl.pPushConstantRanges = &push;
        VkPipelineLayout layout = VK_NULL_HANDLE;
        ASSERT_EQ(vkCreatePipelineLayout(dev, &pl, nullptr, &layout), VK_SUCCESS);

        // The renderer's own pipeline family makes the pass from the built-in shaders.
        EffectPipelines effects(dev, VK_NULL_HANDLE, layout, nullptr);
        std::string error;
        // A null module means failure, with the reason in error. The vertex module is handed over
        // before the pipeline is requested, since effect_pipeline takes just the fragment module.
        const VkShaderModule post = effects.shader_module(built_effect_shaders(), "post.vert", error);
        ASSERT_NE(post, VK_NULL_HANDLE) << error;
        effects.set_post_vert(post);
        const VkShaderModule frag = effects.shader_module(built_effect_shaders(), "vignette.frag", error);
        ASSERT_NE(frag, VK_NULL_HANDLE) << error;
        // The colour format has to equal that of the out image, because dynamic rendering has no
        // render pass object to tie the two together.
        const VkPipeline pipeline = effects.effect_pipeline(frag, VK_FORMAT_R8G8B8A8_UNORM, kEffectBlendNone);
        ASSERT_NE(pipeline, VK_NULL_HANDLE);

        VkSamplerCreateInfo sci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
        sci.magFilter = sci.minFilter = VK_FILTER_LINEAR;
        sci.addressModeU = sci.addressModeV = sci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        VkSampler sampler = VK_NULL_HANDLE;
        ASSERT_EQ(vkCreateSampler(dev, &sci, nullptr, &sampler), VK_SUCCESS);
        VkDescriptorPoolSize ps{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 3};
        VkDescriptorPoolCreateInfo dp{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        dp.maxSets = 1;
        dp.poolSizeCount = 1;
        dp.pPoolSizes = &ps;
        VkDescriptorPool pool = VK_NULL_HANDLE;
        ASSERT_EQ(vkCreateDescriptorPool(dev, &dp, nullptr, &pool), VK_SUCCESS);
        VkDescriptorSetAllocateInfo da{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        da.descriptorPool = pool;
        da.descriptorSetCount = 1;
        da.pSetLayouts = &set_layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        ASSERT_EQ(vkAllocateDescriptorSets(dev, &da, &set), VK_SUCCESS);
        VkDescriptorImageInfo images[3];
        // Each slot points at the same grey image, so the result does not depend on which one the
        // shader samples. The layout named here is the one src must be in at the draw, and the
        // second barrier below puts it there.
        for (auto& im : images) im = {sampler, src.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        w.dstSet = set;
        // The write starts at binding 0 with one descriptor per binding, so a count of 3 runs on
        // into bindings 1 and 2. Vulkan allows this because the three bindings share type and
        // stage flags.
        w.descriptorCount = 3;
        w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        w.pImageInfo = images;
        vkUpdateDescriptorSets(dev, 1, &w, 0, nullptr);

        TestBuffer readback(ctx, kSize * kSize * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        const VkBuffer buffer = readback.buffer;
        run_commands(ctx, [&](VkCommandBuffer cmd) {
            // Coming from UNDEFINED discards the old contents, which is fine because the clear
            // overwrites the whole image.
            image_barrier(cmd, src.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
            // Alpha is 0.25 on purpose for the check below: a shader that passed the source alpha
            // through would give about 64 instead of 255.
            const VkClearColorValue grey = {{0.5f, 0.5f, 0.5f, 0.25f}};
            const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdClearColorImage(cmd, src.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &grey, 1, &range);
            image_barrier(cmd, src.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
            image_barrier(cmd, out.image, VK_IMAGE_LAYOUT_UNDEFINED,
                          VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            VkRenderingAttachmentInfo ca{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
            ca.imageView = out.view;
            ca.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            // The old contents are not kept, so pixels the draw missed would be undefined rather
            // than black.
            ca.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
            ca.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            VkRenderingInfo rinfo{VK_STRUCTURE_TYPE_RENDERING_INFO};
            rinfo.renderArea = {{0, 0}, {kSize, kSize}};
            rinfo.layerCount = 1;
            rinfo.colorAttachmentCount = 1;
            rinfo.pColorAttachments = &ca;
            vkCmdBeginRendering(cmd, &rinfo);
            const VkViewport viewport{0, 0, float(kSize), float(kSize), 0, 1};
            const VkRect2D scissor{{0, 0}, {kSize, kSize}};
            vkCmdSetViewport(cmd, 0, 1, &viewport);
            vkCmdSetScissor(cmd, 0, 1, &scissor);
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
            vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 0, nullptr);
            // The strength is the second float, at byte offset 4. The others are zero.
            const float constants[8] = {0, kVignetteStrength, 0, 0, 0, 0, 0, 0};
            vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, 32, constants);
            // No vertex buffer is bound, so the vertex shader has to make its three positions
            // itself. The four corner samples would reveal a triangle that does not cover the
            // target.
            vkCmdDraw(cmd, 3, 1, 0, 0);
            vkCmdEndRendering(cmd);
            image_barrier(cmd, out.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                          VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            // Zero row length and image height mean tightly packed rows of 64 * 4 = 256 bytes,
            // which the pixel lookup below relies on.
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {kSize, kSize, 1};
            vkCmdCopyImageToBuffer(cmd, out.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
        });
        std::vector<uint8_t> pixels(kSize * kSize * 4);
        // Reading the mapping here requires that run_commands has already waited for the GPU to
        // finish the copy.
        std::memcpy(pixels.data(), readback.mapped, pixels.size());

        // 0.5 * 255 = 127.5 rounds to 128, so the reference is 128 / 255, slightly above one half.
        const double grey = std::round(0.5 * 255.0) / 255.0;  // what the UNORM picture holds
        auto at = [&](uint32_t x, uint32_t y, int c) { return pixels[(y * kSize + x) * 4 + c]; };
        for (auto [x, y] : {std::pair<uint32_t, uint32_t>{0, 0},
                            {kSize - 1, 0},
                            {0, kSize - 1},
                            {kSize - 1, kSize - 1},
                            {kSize / 2, kSize / 2},
                            {kSize / 2 + 12, kSize / 2},
                            {kSize - 4, kSize / 2}}) {
            // Fragments are shaded at pixel centres, hence the half: x = 0 gives u = 0.5 / 64 =
            // 0.0078, not 0.
            const float u = (x + 0.5f) / kSize, v = (y + 0.5f) / kSize;
            const double expected = grey * vignette_factor(u, v) * 255.0;
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(x, y, c), expected, 1.0) << x << "," << y;
            EXPECT_EQ(at(x, y, 3), 255) << "alpha is always 1";
        }
        // A fixed figure, independent of vignette_factor, so a mistake shared by the shader and
        // the CPU function still shows: 128 * 0.45 = 57.6, so 57 and 58 pass.
        EXPECT_NEAR(at(0, 0, 0), grey * 0.45 * 255.0, 1.0);
        // Pixel 32 lies half a pixel off the true centre, yet the factor must be close enough to 1
        // there to round back to exactly 128.
        EXPECT_EQ(at(kSize / 2, kSize / 2, 0), 128);

        // These handles are released by hand while the presenter, and with it the device, is still
        // alive. The pool takes its descriptor set with it.
        vkDestroyDescriptorPool(dev, pool, nullptr);
        vkDestroySampler(dev, sampler, nullptr);
        vkDestroyPipelineLayout(dev, layout, nullptr);
        vkDestroyDescriptorSetLayout(dev, set_layout, nullptr);
        effects.destroy();
    }
    // Checked after the block has closed, so complaints raised while the images and the presenter
    // are destroyed count too.
    EXPECT_EQ(count_of(capture.text(), "Validation Error"), 0u);
}
