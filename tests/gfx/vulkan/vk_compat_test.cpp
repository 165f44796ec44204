// The compatibility layer: barrier conversion tables, and passes emulated with cached
// render passes and framebuffers on lavapipe under TNRX_VK_LEGACY (the validation layer
// checks each recorded pass), against plain forwarding on the 1.3 path.
#include "gfx/vulkan/vk_compat.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "gfx/present/presenter.h"
#include "tests/gfx/stdout_capture.h"
#include "tests/gfx/vk_test_objects.h"

using namespace tnrx::gfx;

// Each row gives a synchronization2 stage mask, the side of the barrier it stands on and the
// classic mask expected for it. The side matters for the empty mask.
TEST(VkCompatBarriers, StageMasksConvertToClassicStages) {
    struct Case {
        VkPipelineStageFlags2 stages;
        bool source;
        VkPipelineStageFlags expected;
    };
    // An empty stage mask is valid in synchronization2 but not in the classic barrier without that
    // feature. It therefore becomes a stage that adds no wait: top of pipe as a source, bottom of
    // pipe as a destination. Finer stages fold into the classic one that contains them, so copy,
    // blit, clear and resolve all end as transfer.
    const std::vector<Case> cases = {
        {0, true, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT},
        {0, false, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT},
        {VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_2_TRANSFER_BIT, true,
         VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT},
        {VK_PIPELINE_STAGE_2_COPY_BIT, false, VK_PIPELINE_STAGE_TRANSFER_BIT},
        {VK_PIPELINE_STAGE_2_BLIT_BIT | VK_PIPELINE_STAGE_2_CLEAR_BIT | VK_PIPELINE_STAGE_2_RESOLVE_BIT, true,
         VK_PIPELINE_STAGE_TRANSFER_BIT},
        {VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT, true, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT},
        {VK_PIPELINE_STAGE_2_VERTEX_ATTRIBUTE_INPUT_BIT, false, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT},
        {VK_PIPELINE_STAGE_2_PRE_RASTERIZATION_SHADERS_BIT, true,
         VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT},
        // Bits from 31 up without a classic meaning are dropped.
        {VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT | (1ull << 31) | (1ull << 40), true,
         VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert_stage_mask2(c.stages, c.source), c.expected) << std::hex << c.stages;
    }
}

// Unlike a stage mask, an empty access mask is valid in the classic barrier and stays 0. Sampled
// and storage reads both fold into the single shader read bit, and the high bits used here have no
// classic meaning, so they must vanish.
TEST(VkCompatBarriers, AccessMasksConvertToClassicAccess) {
    const std::pair<VkAccessFlags2, VkAccessFlags> cases[] = {
        {0, 0},
        {VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, VK_ACCESS_SHADER_READ_BIT},
        {VK_ACCESS_2_SHADER_STORAGE_READ_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT,
         VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT},
        {VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT, VK_ACCESS_SHADER_WRITE_BIT},
        {VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT | (1ull << 31) | (1ull << 41),
         VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(convert_access_mask2(in), out) << std::hex << in;
}

TEST(VkCompatKeys, RenderPassKeyListsCountThenEachAttachmentsSixValuesSignWidened) {
    // The key reorders the fields: the first colour's third and fourth values, 2 and 0, come out
    // as 0 and 2. The empty second attachment still takes six zeros, so the positions of later
    // values don't shift. That makes 1 + 3 * 6 = 19 values.
    const std::vector<AttachmentKey> colors = {{37, 1, 2, 0, 1, 2}, {}};
    const AttachmentKey ds{130, 0, 1, 0, 1, 3};
    const std::vector<uint64_t> key = render_pass_cache_key(colors, &ds);
    // Colour values are listed as format, load, store, stencil load, stencil store, layout.
    const std::vector<uint64_t> expected = {2, 37, 1, 0, 2, 1, 2, 0, 0, 0, 0, 0, 0, 130, 0, 0, 1, 1, 3};
    EXPECT_EQ(key, expected);
    // Index 2 is the load op of the first colour, after the count and the format. 0xFFFFFFFF is
    // widened as the signed value -1, so all 64 bits are set; widening it as unsigned would leave
    // the upper half 0.
    const AttachmentKey none_op{37, 0xFFFFFFFFu, 0, 0, 0, 2};
    EXPECT_EQ(render_pass_cache_key({none_op}, nullptr)[2], ~uint64_t{0});
}

namespace {

// Opens a presenter in legacy mode for each test and offers helpers that record passes on its
// device. Many of the checks come from the validation layer: its messages go to the captured
// output, and TearDown fails the test if one was printed. TearDown runs before the members are
// destroyed, so the device is still open when the text is read.
class EmulatedPasses : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable has to be set before the presenter opens, as that is when the mode is
        // chosen. It stays set after the test, so tests that want the full path unset it
        // themselves.
        setenv("TNRX_VK_LEGACY", "1", 1);
        ASSERT_TRUE(presenter.presenter_open("Vanteo", 1280, 720, true)) << presenter.error;
        ctx = *presenter.vulkan_context();
        // Without these two checks, a device that ignored the variable would run the tests on the
        // forwarding path. A fatal failure in SetUp keeps the test body from running.
        ASSERT_FALSE(vk_compat_dynamic_rendering());
        ASSERT_FALSE(vk_compat_synchronization2());
    }
    void TearDown() override { EXPECT_EQ(count_of(capture.text(), "Validation Error"), 0u); }

    // Records one pass over the attachments (colour views may be null) with a clear in it.
    void pass(const std::vector<VkRenderingAttachmentInfo>& colors, const std::vector<VkFormat>& formats,
              const VkRenderingAttachmentInfo* depth, const VkRenderingAttachmentInfo* stencil,
              VkFormat ds_format, VkRect2D area, uint32_t layers = 1) {
        run_commands(ctx, [&](VkCommandBuffer cmd) {
            VkRenderingInfo ri{VK_STRUCTURE_TYPE_RENDERING_INFO};
            ri.renderArea = area;
            ri.layerCount = layers;
            // The count comes from colors, and formats runs parallel to it: callers pass one
            // format per slot, also for a slot whose view is null.
            ri.colorAttachmentCount = static_cast<uint32_t>(colors.size());
            ri.pColorAttachments = colors.data();
            ri.pDepthAttachment = depth;
            ri.pStencilAttachment = stencil;
            // A failed ASSERT returns from the lambda alone, so run_commands still ends and
            // submits the command buffer and the calling test goes on, marked as failed.
            ASSERT_TRUE(cmd_begin_rendering(cmd, &ri, formats.data(), ds_format));
            cmd_end_rendering(cmd);
        });
    }
    static VkRenderingAttachmentInfo color(VkImageView view, VkAttachmentLoadOp load) {
        VkRenderingAttachmentInfo a{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        a.imageView = view;
        a.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        a.loadOp = load;
        a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        // Filled in for any load op; Vulkan reads it only when the attachment is cleared.
        a.clearValue.color = {{0.25f, 0.5f, 0.75f, 1.0f}};
        return a;
    }
    TestImage color_image(uint32_t w = 64, uint32_t h = 64) {
        TestImage img(ctx, VK_FORMAT_R8G8B8A8_UNORM, w, h, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                      VK_IMAGE_ASPECT_COLOR_BIT);
        // A new image is in the undefined layout, while the passes name the colour attachment
        // layout and may load the old content. The transition has to be submitted before the first
        // pass uses the image.
        run_commands(ctx, [&](VkCommandBuffer cmd) {
            image_barrier(cmd, img.image, VK_IMAGE_LAYOUT_UNDEFINED,
                          VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        });
        return img;
    }

    // Declared before the presenter, so it starts capturing before the device exists and is
    // destroyed after it.
    StdoutCapture capture;
    Presenter presenter;
    VulkanContext ctx;
    // Matches the default size of color_image.
    const VkRect2D full{{0, 0}, {64, 64}};
};

}  // namespace

TEST_F(EmulatedPasses, LoadOpsMakeTheirOwnRenderPassAndFramebufferAndRepeatsHitTheCache) {
    TestImage a = color_image();
    const VkFormat f = VK_FORMAT_R8G8B8A8_UNORM;
    // The load op is part of a render pass, so clear and load need one each, and each of the two
    // gets its own framebuffer although the view is the same. The third pass repeats the first and
    // must add nothing. The counts are totals, so they also require that the caches start out
    // empty.
    pass({color(a.view, VK_ATTACHMENT_LOAD_OP_CLEAR)}, {f}, nullptr, nullptr, VK_FORMAT_UNDEFINED, full);
    pass({color(a.view, VK_ATTACHMENT_LOAD_OP_LOAD)}, {f}, nullptr, nullptr, VK_FORMAT_UNDEFINED, full);
    EXPECT_EQ(vk_compat_render_pass_count(), 2u);
    EXPECT_EQ(vk_compat_framebuffer_count(), 2u);
    pass({color(a.view, VK_ATTACHMENT_LOAD_OP_CLEAR)}, {f}, nullptr, nullptr, VK_FORMAT_UNDEFINED, full);
    EXPECT_EQ(vk_compat_render_pass_count(), 2u);
    EXPECT_EQ(vk_compat_framebuffer_count(), 2u);

    // The pipeline form of the same formats is compatible and lives in the same cache.
    const VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO,
                                                  nullptr,
                                                  0,
                                                  1,
                                                  &f,
                                                  VK_FORMAT_UNDEFINED,
                                                  VK_FORMAT_UNDEFINED};
    const VkRenderPass compat = pipeline_compat_render_pass(&rendering);
    EXPECT_NE(compat, VK_NULL_HANDLE);
    EXPECT_EQ(pipeline_compat_render_pass(&rendering), compat);
    VkGraphicsPipelineCreateInfo pipeline{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    pipeline.pNext = &rendering;
    // A value that must not survive: the emulated render pass has a single subpass, so patching
    // has to reset this to 0.
    pipeline.subpass = 3;
    // Patching swaps the chained rendering structure for a real render pass. The structure must
    // leave the pNext chain, because it belongs to dynamic rendering, which this device doesn't
    // use.
    patch_pipeline_rendering(&pipeline, &rendering);
    EXPECT_EQ(pipeline.renderPass, compat);
    EXPECT_EQ(pipeline.subpass, 0u);
    EXPECT_EQ(pipeline.pNext, nullptr);

    // Both framebuffers hold this view, so both go. This has to happen before the view is
    // destroyed at the end of the test, or the cache would keep framebuffers of a dead view.
    // Render passes describe formats and operations, not views, and therefore stay.
    forget_image_view(a.view);
    EXPECT_EQ(vk_compat_framebuffer_count(), 0u);
    EXPECT_EQ(vk_compat_render_pass_count(), 2u);  // the pipeline form is the load pass
    vk_compat_clear();
    EXPECT_EQ(vk_compat_render_pass_count(), 0u);
}

TEST_F(EmulatedPasses, NullColourViewInTheMiddleKeepsClearValuesAligned) {
    TestImage a = color_image(), b = color_image();
    const VkFormat f = VK_FORMAT_R8G8B8A8_UNORM;
    // Slot 1 has no view, so b sits in colour slot 2 but is only the second real view. Clear
    // values are looked up by attachment index, so an implementation that skips the empty slot in
    // one list and not in the other would give b the wrong one.
    pass({color(a.view, VK_ATTACHMENT_LOAD_OP_CLEAR), color(VK_NULL_HANDLE, VK_ATTACHMENT_LOAD_OP_CLEAR),
          color(b.view, VK_ATTACHMENT_LOAD_OP_CLEAR)},
         {f, f, f}, nullptr, nullptr, VK_FORMAT_UNDEFINED, full);
    EXPECT_EQ(vk_compat_framebuffer_count(), 1u);
    // Dropping b alone, with a still known, must remove the framebuffer, so a framebuffer has to
    // be found through any view it uses and not just the first.
    forget_image_view(b.view);
    EXPECT_EQ(vk_compat_framebuffer_count(), 0u);
}

TEST_F(EmulatedPasses, StencilOnlyOffsetAreaAndZeroLayers) {
    const VkFormat ds = VK_FORMAT_D32_SFLOAT_S8_UINT;
    // The image is exactly as large as offset plus extent, 16 + 100 by 8 + 50, so a framebuffer of
    // the needed size just fits the view.
    TestImage s(ctx, ds, 116, 58, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT);
    run_commands(ctx, [&](VkCommandBuffer cmd) {
        // Depth and stencil of a combined format change layout together unless separate layouts
        // are enabled, so the barrier names both aspects although the pass uses stencil alone.
        image_barrier(cmd, s.image, VK_IMAGE_LAYOUT_UNDEFINED,
                      VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                      VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT);
    });
    VkRenderingAttachmentInfo stencil{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    stencil.imageView = s.view;
    stencil.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    stencil.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    stencil.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    // Only the stencil value 7 matters here, since no depth attachment is passed.
    stencil.clearValue.depthStencil = {1.0f, 7};
    // Offset (16, 8) with extent 100 x 50 needs a 116 x 58 framebuffer: the validation
    // layer reports a render area outside a smaller one, and a framebuffer of 0 layers.
    pass({}, {}, nullptr, &stencil, ds, {{16, 8}, {100, 50}}, 0);
    EXPECT_EQ(vk_compat_render_pass_count(), 1u);
    EXPECT_EQ(vk_compat_framebuffer_count(), 1u);
    forget_image_view(s.view);
    EXPECT_EQ(vk_compat_framebuffer_count(), 0u);
}

TEST_F(EmulatedPasses, Barrier2BecomesOneClassicBarrier) {
    TestImage a = color_image();
    run_commands(ctx, [&](VkCommandBuffer cmd) {
        VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
        // The empty source stage takes the top of pipe conversion, and the source access is left
        // at 0. The copy stage on the other side has to become transfer for the classic call.
        b.srcStageMask = 0;
        b.dstStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
        b.dstAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
        b.oldLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        b.newLayout = VK_IMAGE_LAYOUT_GENERAL;
        b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = a.image;
        b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
        dep.imageMemoryBarrierCount = 1;
        dep.pImageMemoryBarriers = &b;
        cmd_pipeline_barrier2(cmd, &dep);
        // A dependency without any barrier must be accepted too. This test has no expectation of
        // its own after the setup; the validation count in TearDown decides it.
        VkDependencyInfo none{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
        cmd_pipeline_barrier2(cmd, &none);
    });
}

TEST(ForwardedPasses, OnTheFullVulkan13PathEveryEntryForwardsAndTheCachesStayEmpty) {
    StdoutCapture capture;
    // An earlier fixture test may have left the variable set in this process, so it is cleared
    // before the presenter opens.
    unsetenv("TNRX_VK_LEGACY");
    Presenter presenter;
    ASSERT_TRUE(presenter.presenter_open("Vanteo", 1280, 720, true)) << presenter.error;
    const VulkanContext ctx = *presenter.vulkan_context();
    EXPECT_TRUE(vk_compat_dynamic_rendering());
    EXPECT_TRUE(vk_compat_synchronization2());
    {
        // The inner scope destroys the image and its view while the presenter is still open, and
        // before the final counts are read.
        TestImage a(ctx, VK_FORMAT_R8G8B8A8_UNORM, 32, 32, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                    VK_IMAGE_ASPECT_COLOR_BIT);
        const VkFormat f = VK_FORMAT_R8G8B8A8_UNORM;
        run_commands(ctx, [&](VkCommandBuffer cmd) {
            // The old layout stays at its zero value, undefined, which is right for a new image
            // whose content is about to be cleared.
            VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
            b.dstStageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
            b.dstAccessMask = VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT;
            b.newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            b.image = a.image;
            b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
            dep.imageMemoryBarrierCount = 1;
            dep.pImageMemoryBarriers = &b;
            cmd_pipeline_barrier2(cmd, &dep);
            VkRenderingAttachmentInfo c{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
            c.imageView = a.view;
            c.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            c.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            c.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            VkRenderingInfo ri{VK_STRUCTURE_TYPE_RENDERING_INFO};
            ri.renderArea = {{0, 0}, {32, 32}};
            ri.layerCount = 1;
            ri.colorAttachmentCount = 1;
            ri.pColorAttachments = &c;
            ASSERT_TRUE(cmd_begin_rendering(cmd, &ri, &f, VK_FORMAT_UNDEFINED));
            cmd_end_rendering(cmd);
        });
        const VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO,
                                                      nullptr,
                                                      0,
                                                      1,
                                                      &f,
                                                      VK_FORMAT_UNDEFINED,
                                                      VK_FORMAT_UNDEFINED};
        // With dynamic rendering a pipeline needs no render pass, so the null handle is the
        // expected answer and not a failure.
        EXPECT_EQ(pipeline_compat_render_pass(&rendering), VK_NULL_HANDLE);
        VkGraphicsPipelineCreateInfo pipeline{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
        pipeline.pNext = &rendering;
        patch_pipeline_rendering(&pipeline, &rendering);
        // Here the chained structure must survive patching, because the driver reads the
        // attachment formats from it.
        EXPECT_EQ(pipeline.pNext, &rendering);
        // Must be harmless when nothing was cached for the view, so callers need not know which
        // path is active.
        forget_image_view(a.view);
    }
    EXPECT_EQ(vk_compat_render_pass_count(), 0u);
    EXPECT_EQ(vk_compat_framebuffer_count(), 0u);
    EXPECT_EQ(count_of(capture.text(), "Validation Error"), 0u);
}

// A second device in the same process takes its mode from its own commands only: after a
// full 1.3 device, a legacy one converts barriers and emulates passes.
TEST(ForwardedPasses, ALegacyDeviceAfterAFullOneUsesNoneOfItsCommands) {
    StdoutCapture capture;
    unsetenv("TNRX_VK_LEGACY");
    {
        // The first device is closed at the end of this scope, before the second opens. Its checks
        // confirm that it really ran in full mode; otherwise the test would show nothing about the
        // switch.
        Presenter full;
        ASSERT_TRUE(full.presenter_open("Vanteo", 1280, 720, true)) << full.error;
        ASSERT_TRUE(vk_compat_synchronization2());
        ASSERT_TRUE(vk_compat_dynamic_rendering());
    }
    setenv("TNRX_VK_LEGACY", "1", 1);
    Presenter legacy;
    ASSERT_TRUE(legacy.presenter_open("Vanteo", 1280, 720, true)) << legacy.error;
    // The variable is needed only while the presenter opens. The expectations below run with it
    // unset and so also show that the mode was fixed at opening.
    unsetenv("TNRX_VK_LEGACY");
    EXPECT_FALSE(vk_compat_synchronization2());
    EXPECT_FALSE(vk_compat_dynamic_rendering());
    const VulkanContext ctx = *legacy.vulkan_context();
    run_commands(ctx, [&](VkCommandBuffer cmd) {
        // Copy write to copy read, with both stages converting to transfer. A command pointer kept
        // from the first device would be called here with a command buffer of the second.
        VkMemoryBarrier2 b{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
        b.srcStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
        b.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
        b.dstStageMask = VK_PIPELINE_STAGE_2_COPY_BIT;
        b.dstAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
        VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
        dep.memoryBarrierCount = 1;
        dep.pMemoryBarriers = &b;
        cmd_pipeline_barrier2(cmd, &dep);
    });
    EXPECT_EQ(count_of(capture.text(), "Validation Error"), 0u);
}
