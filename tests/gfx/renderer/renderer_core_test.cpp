// The renderer's lifecycle, frame slots and GPU memory, image records, render targets and
// surface operations, on lavapipe with the validation layer.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/surface/cpu_surface.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/gfx/renderer/renderer_fixture.h"

using namespace tnrx::gfx;
using tnrx::test::RendererWorld;

// Drives the renderer through frames, allocations, layout transitions and surface calls, and
// checks what each returns along with the records behind it: counters, the target map, and the
// current slot's streams and deferred images. Apart from the factory check, the tests run on the
// RendererWorld fixture, which provides the renderer as `vk` and the guest memory its surfaces
// point into. Steps within a test build on each other: counters accumulate, and a target made by
// one call is found again by its guest address in a later one. Adding or moving a call can
// therefore shift the figures expected further down.
TEST(RendererFactory, NoDeviceGivesNoRendererAndItsReason) {
    std::unique_ptr<Renderer> out;
    std::string error;
    create_vk_renderer(out, VulkanContext{}, nullptr, "shaders", &error);
    EXPECT_FALSE(out);
    EXPECT_EQ(error, "no Vulkan device");
}

TEST_F(RendererWorld, StartsRecordingWithItsPlaceholdersAndReportsNothingYet) {
    // Recording is already on without a call to begin_frame_slot, so the first commands can be
    // recorded straight away.
    EXPECT_TRUE(vk->frame_memory().recording);
    EXPECT_EQ(vk->frame_memory().frame_counter, 0u);
    ASSERT_TRUE(vk->placeholders().cube);
    EXPECT_EQ(vk->placeholders().cube->layers, 6u);
    EXPECT_EQ(vk->placeholders().two_d->layout, uint32_t(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL));
    EXPECT_EQ(vk->placeholders().depth->layout, uint32_t(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL));
    EXPECT_EQ(vk->shader_library().set_layouts().count(""), 1u);
    EXPECT_GE(vk->uniform_alignment(), 16u);
    EXPECT_NE(vk->effect_objects().pipeline_layout, VK_NULL_HANDLE);
    EXPECT_NE(vk->effect_objects().nearest_sampler, VK_NULL_HANDLE);
    // Nothing has been scanned out yet, so there is no earlier picture to repeat and the output
    // image is null.
    const OutputImage none = vk->end_frame();
    EXPECT_EQ(none.image, VK_NULL_HANDLE);
    EXPECT_EQ(vk->frame_memory().frame_counter, 1u);
    EXPECT_FALSE(vk->frame_memory().recording);
    vk->end_frame();
    vk->end_frame();  // slot 0 again: its fence is waited for, its samples taken
    const std::string report = vk->statistics();
    // rfind with position 0 can only match at the very start, so this is a prefix test; the GPU
    // times that follow vary from run to run and are left out.
    EXPECT_EQ(
        report.rfind("renderer: 0 draws, 0 skipped, 0 pipelines, 0 shaders, 0 render targets, 0 textures, "
                     "0 uploads, 0 render targets recreated\n  GPU ms/frame (last 600): ",
                     0),
        0u)
        << report;
    // Samples are taken when a slot comes round again. With two slots, the third end_frame has
    // collected slot 0 only, hence one sample, or none on a device without a query pool.
    EXPECT_EQ(vk->frame_memory().streamed_mb_samples.size(), vk->frame_memory().query_pool ? 1u : 0u);
}

TEST_F(RendererWorld, StreamingAndArenaSubAllocation) {
    // 40 MiB is more than the usual 32 MiB stream buffer, so a buffer of exactly the requested
    // size is made for it.
    BufferSpan big = vk->stream_alloc(40u << 20, 16);
    ASSERT_NE(big.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(big.offset, 0u);
    EXPECT_EQ(vk->slot().streams.back().size, 40ull << 20);
    big.pointer[(40u << 20) - 1] = 1;  // mapped end to end
    vk->stream_alloc(1, 1);            // the 40 MiB buffer is full: a 32 MiB one
    EXPECT_EQ(vk->slot().streams.back().size, 32ull << 20);
    // Forces an odd fill level to check rounding to an alignment that is not a power of two. From
    // 13 the next multiple of 12 is 24; the bit-mask shortcut, (13 + 11) & ~11, would give 16,
    // which is no multiple of 12.
    vk->slot().streams.back().used = 13;
    const BufferSpan aligned = vk->stream_alloc(4, 12);
    EXPECT_EQ(aligned.offset, 24u);

    const uint8_t data[100] = {7};
    const BufferSpan first = vk->arena_alloc(data, 100, VK_PIPELINE_STAGE_2_VERTEX_INPUT_BIT,
                                             VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT);
    const BufferSpan second =
        vk->arena_alloc(data, 100, VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT, VK_ACCESS_2_INDEX_READ_BIT);
    EXPECT_EQ(first.offset, 0u);
    // Arena allocations start on 256-byte steps here, so three blocks of 100 bytes land at 0, 256
    // and 512.
    EXPECT_EQ(second.offset, 256u);
    // The arena was given the data to copy, so the caller has nothing left to write and gets no
    // pointer.
    EXPECT_EQ(second.pointer, nullptr);
    // Without data the caller is handed the staging bytes of this frame to fill.
    const BufferSpan third = vk->arena_alloc(nullptr, 100, VK_PIPELINE_STAGE_2_VERTEX_INPUT_BIT,
                                             VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT);
    EXPECT_EQ(third.offset, 512u);
    const StreamBuffer& staging = vk->slot().streams.back();
    // The staging bytes are the last 100 taken from the slot's newest stream buffer: the arena
    // shares the streams that stream_alloc uses.
    EXPECT_EQ(third.pointer, staging.mapped + staging.used - 100);
    // This is the arena's reserved size, not the bytes handed out; three small blocks leave it at
    // 64 MiB.
    EXPECT_EQ(vk->frame_memory().arena_bytes, 64ull << 20);
    vk->end_frame();
    vk->end_frame();
    vk->begin_frame_slot();  // the first slot again: its streaming buffers stay, emptied
    EXPECT_EQ(vk->slot().streams.size(), 2u);
    EXPECT_EQ(vk->slot().streams[0].used, 0u);
}

TEST_F(RendererWorld, TransitionsSkipReadLayoutsThatHoldAndCountWrites) {
    auto image = vk->create_image(VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TYPE_2D, 8, 8, 1, false,
                                  VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                                  VK_IMAGE_ASPECT_COLOR_BIT, 1);
    ASSERT_TRUE(image);
    // Barriers are compared with a starting count because the fixture's start-up may already have
    // recorded some.
    const uint64_t before = vk->counters().barriers();
    vk->transition_image(*image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    vk->transition_image(*image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(vk->counters().barriers(), before + 1);
    EXPECT_EQ(image->write_count, 0u);
    // Repeating a write layout still needs a barrier, since the second write must be ordered after
    // the first. The total is one for the read layout plus two for the writes, and only the writes
    // raise write_count.
    vk->transition_image(*image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    vk->transition_image(*image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(vk->counters().barriers(), before + 3);
    EXPECT_EQ(image->write_count, 2u);

    // A zeroed mapping means identity for every channel, as VK_COMPONENT_SWIZZLE_IDENTITY is 0.
    const VkComponentMapping identity{}, swapped{VK_COMPONENT_SWIZZLE_B, VK_COMPONENT_SWIZZLE_G,
                                                 VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_A};
    // Aspect 0 stands for the image's own aspect, so asking for colour explicitly below finds the
    // same cached view. Only the swapped mapping adds a second one.
    const VkImageView a = vk->get_image_view(*image, VK_IMAGE_VIEW_TYPE_2D, identity, 0);
    EXPECT_NE(a, VK_NULL_HANDLE);
    EXPECT_EQ(vk->get_image_view(*image, VK_IMAGE_VIEW_TYPE_2D, identity, VK_IMAGE_ASPECT_COLOR_BIT), a);
    EXPECT_NE(vk->get_image_view(*image, VK_IMAGE_VIEW_TYPE_2D, swapped, 0), a);
    EXPECT_EQ(image->views.size(), 2u);
    // The barriers recorded above still refer to this image, so ownership is handed to the
    // renderer instead of letting the image die here with the frame unfinished.
    vk->retire_image(std::move(image));
}

TEST_F(RendererWorld, RenderTargetsRecycleRetiredShapesAndKeepFourRetired) {
    const SurfaceDesc unorm = surface(0x100000, 64, 32, 0x01A);
    GpuImage* first = vk->get_render_target(unorm, false, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->format, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(vk->get_render_target(unorm, false, false), first);
    // Same address and size but another format: the current target is set aside, not destroyed,
    // which lets the next request for the first shape return the same pointer.
    GpuImage* srgb = vk->get_render_target(surface(0x100000, 64, 32, 0x41A), false, false);
    ASSERT_TRUE(srgb);
    EXPECT_EQ(srgb->format, VK_FORMAT_R8G8B8A8_SRGB);
    EXPECT_EQ(vk->get_render_target(unorm, false, false), first);  // the retired one comes back
    // Only the sRGB target counts as a recreation. The first one replaced nothing, and bringing it
    // back made no new image.
    EXPECT_EQ(vk->counters().targets_recreated(), 1u);

    const uint32_t address = 0x200000;
    // Widths 8 to 13 are six shapes at one address. The first is new and five replace a
    // predecessor, so the counter goes from 1 to 6. Of the five retired, four are kept and one
    // moves to the slot's deferred images.
    for (uint32_t i = 0; i < 6; ++i)
        ASSERT_TRUE(vk->get_render_target(surface(address, 8 + i, 8, 0x01A), false, false));
    EXPECT_EQ(vk->counters().targets_recreated(), 6u);  // five at this address
    EXPECT_EQ(vk->target_map().retired_count(address), 4u);
    EXPECT_EQ(vk->slot().deferred_images.size(), 1u);

    GpuImage* depth = vk->get_render_target(surface(0x300000, 16, 16, 0x011), true, false);
    ASSERT_TRUE(depth);
    EXPECT_EQ(depth->format, vk->depth_target_format());
    EXPECT_EQ(depth->aspect, uint32_t(VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT));
    // A null address or a zero extent describes no surface, so the answer is a null target.
    EXPECT_EQ(vk->get_render_target(surface(0, 16, 16, 0x01A), false, false), nullptr);
    EXPECT_EQ(vk->get_render_target(surface(0x400000, 0, 16, 0x01A), false, false), nullptr);

    // The depth request is made twice but its line is expected once: a warning is printed the
    // first time only, while the refusal is repeated.
    testing::internal::CaptureStderr();
    EXPECT_EQ(vk->get_render_target(surface(0x500000, 16, 16, 0x01A), true, false), nullptr);
    EXPECT_EQ(vk->get_render_target(surface(0x500000, 16, 16, 0x01A), true, false), nullptr);
    EXPECT_EQ(vk->get_render_target(surface(0x600000, 16, 16, 0x031), false, false), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "renderer: depth render target format 0x01A unsupported\n"
              "renderer: colour render target format 0x031 unsupported\n");
    const auto listed = vk->render_targets();
    // One current target for each of the addresses 0x100000, 0x200000 and 0x300000; retired shapes
    // and refused requests are not listed.
    EXPECT_EQ(listed.size(), 3u);
}

// Guest surface sizes reach image creation: a size the device cannot make is no render
// target (the CPU path runs), whatever the render scale makes of it.
TEST_F(RendererWorld, SurfacesBeyondTheDeviceImageLimitsStayOnTheCpuPath) {
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(vk->vulkan_context().physical_device, &props);
    // The limit is read from the device, so the size is one too many on whichever device runs the
    // test.
    const uint32_t too_big = props.limits.maxImageDimension2D + 1;
    const float colour[4] = {1, 0, 0, 1};
    EXPECT_FALSE(vk->clear_color(surface(0x100000, too_big, 8, 0x01A), colour));
    EXPECT_FALSE(vk->clear_depth_stencil(surface(0x200000, 8, too_big, 0x005), 1.0f, 0, 1));
    EXPECT_FALSE(vk->clear_color(surface(0x300000, 0xFFFFFFFFu, 8, 0x01A), colour));  // would wrap to 0 wide
    // A refused surface leaves no entry behind, so the same address can still get a target of a
    // valid size on the next line.
    EXPECT_TRUE(vk->render_targets().empty());
    EXPECT_TRUE(vk->clear_color(surface(0x100000, 8, 8, 0x01A), colour));
}

TEST_F(RendererWorld, DepthClearsOnlyTheAspectsTheTargetHas) {
    const uint64_t before = vk->counters().barriers();
    // The last argument is a mask: 1 clears depth, 2 clears stencil. True means the call was
    // handled, even when it had nothing to do.
    EXPECT_TRUE(vk->clear_depth_stencil(surface(0x100000, 16, 16, 0x005), 1.0f, 0, 2));
    EXPECT_EQ(vk->counters().barriers(), before);  // D16 has no stencil: nothing to clear
    // Depth and stencil live in one image, so clearing both takes a single barrier.
    EXPECT_TRUE(vk->clear_depth_stencil(surface(0x200000, 16, 16, 0x011), 0.5f, 3, 3));
    EXPECT_EQ(vk->counters().barriers(), before + 1);
    // 0x01A is a colour format and cannot back a depth target, so the clear is declined.
    EXPECT_FALSE(vk->clear_depth_stencil(surface(0x300000, 16, 16, 0x01A), 1.0f, 0, 1));
}

TEST_F(RendererWorld, CopiesCopyOrBlitAndDeclineWhatTheGpuCannotDo) {
    const float red[4] = {1, 0, 0, 1};
    const SurfaceDesc src = surface(0x100000, 32, 32, 0x01A);
    ASSERT_TRUE(vk->clear_color(src, red));
    // Same format and size: a copy; another size: a blit.
    EXPECT_TRUE(vk->copy_surface(src, 0, surface(0x200000, 32, 32, 0x01A), 0));
    EXPECT_TRUE(vk->copy_surface(src, 0, surface(0x300000, 16, 16, 0x01A), 0));
    std::vector<uint8_t> rgba;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(vk->read_render_target(0x300000, rgba, w, h));
    ASSERT_EQ(rgba.size(), 16u * 16u * 4u);
    EXPECT_EQ(w, 16u);
    // Packs red into the low byte, so pure red is 0xFF with green and blue zero; alpha is not
    // compared.
    for (size_t i = 0; i < rgba.size(); i += 4)
        ASSERT_EQ(rgba[i] | rgba[i + 1] << 8 | rgba[i + 2] << 16, 0xFF) << i;
    // A slice other than 0 declines and drops the destination's target.
    EXPECT_FALSE(vk->copy_surface(src, 1, surface(0x200000, 32, 32, 0x01A), 0));
    // A target left here would still show the old picture after the copy was done elsewhere, so
    // the next use has to start without one.
    EXPECT_EQ(vk->target_map().at(0x200000), nullptr);
    // Integer targets of different sizes blit with the nearest filter (they cannot filter linearly).
    const float one[4] = {1, 0, 0, 0};
    ASSERT_TRUE(vk->clear_color(surface(0x400000, 32, 32, 0x00D), one));
    EXPECT_TRUE(vk->copy_surface(surface(0x400000, 32, 32, 0x00D), 0, surface(0x500000, 16, 16, 0x00D), 0));
    // An integer colour buffer cannot be blitted to the RGBA8 picture: the CPU paths take it.
    EXPECT_FALSE(vk->scan_out(surface(0x400000, 32, 32, 0x00D), 0));
    EXPECT_FALSE(vk->read_render_target(0x400000, rgba, w, h));
    // Nor between integer and normalised targets: declined, and the destination dropped.
    EXPECT_FALSE(vk->copy_surface(surface(0x400000, 32, 32, 0x00D), 0, surface(0x300000, 16, 16, 0x01A), 0));
    EXPECT_EQ(vk->target_map().at(0x300000), nullptr);
    // Depth targets of other formats: nothing copied, but handled.
    ASSERT_TRUE(vk->clear_depth_stencil(surface(0x600000, 16, 16, 0x005), 1.0f, 0, 1));
    EXPECT_TRUE(vk->copy_surface(surface(0x600000, 16, 16, 0x005), 0, surface(0x700000, 16, 16, 0x806), 0));
    // No target was ever made at 0x7F0000, so there is nothing on the GPU to copy from.
    EXPECT_FALSE(vk->copy_surface(surface(0x7F0000, 16, 16, 0x01A), 0, surface(0x600000, 16, 16, 0x005), 0));
    vk->end_frame();
}

TEST_F(RendererWorld, ScanOutAtARenderScaleAndReadBackOfThePresentedPicture) {
    std::vector<uint8_t> rgba;
    uint32_t w = 0, h = 0;
    EXPECT_FALSE(vk->read_presented_image(rgba, w, h));
    vk->set_internal_resolution(1.5f);
    const float color[4] = {0, 1, 0, 0.25f};
    const SurfaceDesc buffer = surface(0x100000, 64, 32, 0x81F);
    ASSERT_TRUE(vk->clear_color(buffer, color));
    ASSERT_TRUE(vk->scan_out(buffer, 0));
    // The guest size stays 64 x 32 whatever the scale; only the output picture grows, by 1.5 to 96
    // x 48.
    EXPECT_EQ(vk->scan_out_images().tv_guest_width, 64u);
    EXPECT_EQ(vk->scan_out_images().tv_guest_height, 32u);
    const OutputImage out = vk->end_frame();
    EXPECT_NE(out.image, VK_NULL_HANDLE);
    EXPECT_EQ(out.width, 96u);
    EXPECT_EQ(out.height, 48u);
    EXPECT_EQ(vk->end_frame().image, out.image);  // a frame without a scan-out shows the last one
    ASSERT_TRUE(vk->read_presented_image(rgba, w, h));
    EXPECT_EQ(w, 96u);
    EXPECT_EQ(rgba.size(), 96u * 48u * 4u);
    // Red is the lowest byte, so 0xFF00FF00 is green with full alpha: the presented picture is
    // opaque although the buffer was cleared with alpha 0.25.
    for (size_t i = 0; i < rgba.size(); i += 4)
        ASSERT_EQ(rgba[i] | rgba[i + 1] << 8 | rgba[i + 2] << 16 | rgba[i + 3] << 24, 0xFF00FF00u);
}

TEST_F(RendererWorld, TargetsMadeForADrawAreSeededFromGuestMemoryAtAnyScale) {
    // The i >> 8 term keeps 256-byte blocks apart. With i * 7 alone, byte 256 would equal byte 0,
    // since 1792 is a multiple of 256, and a misplaced block could go unnoticed.
    for (uint32_t i = 0; i < 0x10000; ++i) guest[0x100000 + i] = uint8_t(i * 7 + (i >> 8));
    const SurfaceDesc buffer = laid_out(0x100000, 16, 16, 0x01A, 4);
    // The last argument asks for the target's contents to be filled from guest memory, which shows
    // up as one upload.
    GpuImage* same = vk->get_render_target(buffer, false, true);
    ASSERT_TRUE(same);
    EXPECT_EQ(vk->counters().uploads(), 1u);
    std::vector<uint8_t> rgba, expected;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(vk->read_render_target(0x100000, rgba, w, h));
    CpuLevel level;
    // The CPU surface reader decodes the same guest bytes and serves as the reference for the GPU
    // result.
    ASSERT_TRUE(cpu_read_level0(guest.data(), buffer, 0, expected, level));
    ASSERT_EQ(rgba.size(), expected.size());
    for (size_t i = 0; i < rgba.size(); ++i) ASSERT_EQ(rgba[i], expected[i]) << i;

    vk->set_internal_resolution(2.0f);
    GpuImage* scaled = vk->get_render_target(surface(0x140000, 8, 8, 0x01A), false, true);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->width, 16u);
    EXPECT_EQ(vk->slot().deferred_images.size(), 1u);  // the guest-sized temporary
    vk->set_internal_resolution(0.25f);
    GpuImage* small = vk->get_render_target(surface(0x180000, 2, 2, 0x01A), false, false);
    ASSERT_TRUE(small);
    // 2 x 0.25 is half a pixel; the width is held at 1 because an image cannot be zero wide.
    EXPECT_EQ(small->width, 1u);
    vk->end_frame();
}

TEST_F(RendererWorld, StartUpSwitchesPrintTheirLinesAndEffectsFollowTheRequestsAtTheFrameEnd) {
    ScopedEnv env;
    // The variables have to be set before the renderer is created, as their effect is checked
    // right after creation.
    env.set("TNRX_RENDER_SCALE", "1.5");
    env.set("TNRX_DUMP_TEXTURES", "dumps");
    env.set("TNRX_VIGNETTE", "1");
    env.set("TNRX_RENDER_DEBUG", "0x3");
    std::unique_ptr<Renderer> second;
    create_vk_renderer(second, *presenter.vulkan_context(), guest.data(), folder / "shaders", nullptr);
    ASSERT_TRUE(second);
    auto* r = static_cast<VkRenderer*>(second.get());
    EXPECT_EQ(r->internal_resolution(), 1.5f);
    EXPECT_EQ(r->render_debug(), 3u);
    EXPECT_TRUE(r->effects().requested().vignette);
    // Effects requested at start-up are on at once, unlike those passed to set_effects, which wait
    // for the end of a frame.
    EXPECT_TRUE(r->effects().on().vignette);
    // The single false is the vignette, which was on until now; the other four switches are turned
    // on.
    r->set_effects({true, true, true, false, true});
    EXPECT_TRUE(r->effects().on().vignette &&
                !r->effects().on().ulv_look);  // a change shows from the next frame end
    r->end_frame();
    const EffectSwitches& on = r->effects().on();
    EXPECT_TRUE(on.ulv_look && on.ambient_occlusion && on.depth_of_field && on.global_illumination);
    EXPECT_FALSE(on.vignette);
    // `r` and `on` point into this renderer and must not be used from here on.
    second.reset();
    const std::string out = capture.text();
    EXPECT_NE(out.find("renderer: dumping textures to dumps\nrenderer: internal resolution 1.50x\n"),
              std::string::npos)
        << out;
}
