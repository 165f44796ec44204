// The renderer's frame composition and effects: the effect shaders made at start-up (and
// what a failing one switches off), the vignette and the GamePad inset in the presented
// picture, read back through the renderer on lavapipe with the validation layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "gfx/renderer/effects/frame_layout.h"
#include "tests/fixtures/scene_effects_reference.h"
#include "tests/gfx/renderer/renderer_fixture.h"

using namespace tnrx::gfx;
using tnrx::test::RendererWorld;

namespace {

struct Pixel {
    int r, g, b, a;
};

Pixel at(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t x, uint32_t y) {
    const size_t i = (size_t(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

// The effect shaders with one of them made uncompilable.
std::vector<EffectShaderSource> sources_breaking(const std::string& name) {
    std::vector<EffectShaderSource> sources = effect_shader_sources();
    for (EffectShaderSource& s : sources)
        if (name == s.name) s.glsl += "\nthis is not glsl;\n";
    return sources;
}

}  // namespace

TEST_F(RendererWorld, EffectShadersAreMadeAtStartUpAndRequestedEffectsSayTheyAreOn) {
    EXPECT_NE(vk->effect_objects().vignette, VK_NULL_HANDLE);
    for (VkShaderModule m : {vk->effect_objects().ulv, vk->effect_objects().gi, vk->effect_objects().gi_apply,
                             vk->effect_objects().ao, vk->effect_objects().ao_apply,
                             vk->effect_objects().focus, vk->effect_objects().dof})
        EXPECT_NE(m, VK_NULL_HANDLE);
    const EffectSwitches& on = vk->effects().on();
    EXPECT_FALSE(on.ulv_look || on.ambient_occlusion || on.depth_of_field || on.vignette ||
                 on.global_illumination);

    setenv("TNRX_LOOK", "ulv", 1);
    setenv("TNRX_AO", "2", 1);
    setenv("TNRX_GI", "1", 1);
    setenv("TNRX_DOF", "1", 1);
    setenv("TNRX_DOF_RADIUS", "7.5", 1);
    std::unique_ptr<Renderer> second;
    create_vk_renderer(second, *presenter.vulkan_context(), guest.data(), folder / "shaders", nullptr);
    ASSERT_TRUE(second);
    auto* r = static_cast<VkRenderer*>(second.get());
    const EffectSwitches& second_on = r->effects().on();
    EXPECT_TRUE(second_on.ulv_look && second_on.ambient_occlusion && second_on.global_illumination &&
                second_on.depth_of_field);
    EXPECT_FALSE(second_on.vignette);
    second.reset();
    for (const char* v : {"TNRX_LOOK", "TNRX_AO", "TNRX_GI", "TNRX_DOF", "TNRX_DOF_RADIUS"}) unsetenv(v);
    const std::string out = capture.text();
    EXPECT_NE(out.find("renderer: look \"ulv\" on\n"
                       "renderer: global illumination on (radius 600, strength 0.6)\n"
                       "renderer: ambient occlusion on (radius 200, strength 1.4)\n"
                       "renderer: depth of field on (radius 7.5, start 3, range 12, near 0)\n"),
              std::string::npos)
        << out;
}

TEST_F(RendererWorld, AFailingEffectShaderKeepsItsEffectOffWhateverIsRequested) {
    struct Case {
        const char* broken;
        bool ulv, ao, dof, vignette, gi;
    };
    const Case cases[] = {
        {"ao_apply.frag", true, false, true, true, true},  // the pair fails together
        {"focus.frag", true, true, false, true, true},
        {"gi.frag", true, true, true, true, false},
        {"vignette.frag", true, true, true, false, true},
        {"post.vert", false, false, false, false, false},  // no full-screen triangle: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.broken);
        vk->destroy_effect_objects();
        testing::internal::CaptureStderr();
        vk->compile_effects(compile_effect_sources(sources_breaking(c.broken)));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind(std::string("renderer: ") + c.broken + ": ", 0), 0u) << err;
        EXPECT_NE(err.find(" (that effect is off)\n"), std::string::npos) << err;
        vk->set_effects({true, true, true, true, true});
        vk->end_frame();
        EXPECT_EQ(vk->effects().on().ulv_look, c.ulv);
        EXPECT_EQ(vk->effects().on().ambient_occlusion, c.ao);
        EXPECT_EQ(vk->effects().on().depth_of_field, c.dof);
        EXPECT_EQ(vk->effects().on().vignette, c.vignette);
        EXPECT_EQ(vk->effects().on().global_illumination, c.gi);
    }
    vk->destroy_effect_objects();
    testing::internal::CaptureStderr();
    vk->compile_effects(built_effect_shaders());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // all made: nothing to say
}

class VignetteWorld : public RendererWorld {
protected:
    void SetUp() override {
        setenv("TNRX_VIGNETTE", "1", 1);
        RendererWorld::SetUp();
        unsetenv("TNRX_VIGNETTE");
    }
};

TEST_F(VignetteWorld, TheVignetteDarkensTheCornersOfTheTvPictureAndLeavesItsCentre) {
    ASSERT_TRUE(vk->effects().on().vignette);
    constexpr uint32_t kW = 160, kH = 90;
    const float grey[4] = {0.5f, 0.5f, 0.5f, 0.3f};
    const SurfaceDesc tv = surface(0x100000, kW, kH, 0x01A);
    ASSERT_TRUE(vk->clear_color(tv, grey));
    ASSERT_TRUE(vk->scan_out(tv, 0));
    const OutputImage out = vk->end_frame();
    ASSERT_TRUE(vk->effect_objects().vignette_output);
    EXPECT_EQ(out.image, vk->effect_objects().vignette_output->image);
    EXPECT_EQ(out.width, kW);
    std::vector<uint8_t> rgba;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(vk->read_presented_image(rgba, w, h));
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    const int centre = at(rgba, w, kW / 2, kH / 2).r;
    EXPECT_NEAR(centre, 128, 1);
    for (auto [x, y] : {std::pair{0u, 0u}, {kW - 1, 0u}, {0u, kH - 1}, {kW - 1, kH - 1}}) {
        const Pixel p = at(rgba, w, x, y);
        EXPECT_NEAR(p.r, 128 * 0.45, 2.0) << x << "," << y;
        EXPECT_EQ(p.a, 255);
    }
    // Everywhere the picture follows the factor the pass computes.
    for (uint32_t y = 0; y < kH; y += 7)
        for (uint32_t x = 0; x < kW; x += 11) {
            const float f = vignette_factor((x + 0.5f) / kW, (y + 0.5f) / kH);
            ASSERT_NEAR(at(rgba, w, x, y).g, 127.5f * f, 2.0f) << x << "," << y;
        }

    // The GamePad-only view shows the GamePad picture, without the vignette.
    const float blue[4] = {0, 0, 1, 1};
    const SurfaceDesc pad = surface(0x200000, 32, 16, 0x01A);
    ASSERT_TRUE(vk->clear_color(pad, blue));
    ASSERT_TRUE(vk->scan_out(pad, 1));
    vk->set_gamepad_view(2);
    const OutputImage only = vk->end_frame();
    EXPECT_EQ(only.image, vk->scan_out_images().images[1]->image);
    EXPECT_EQ(only.width, 32u);
}

TEST_F(RendererWorld, TheGamePadInsetLandsInTheBottomRightCornerOfTheTvPicture) {
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    const SurfaceDesc tv = surface(0x100000, 1920, 1080, 0x01A),
                      pad = surface(0x100000 + 1920 * 1080 * 4, 854, 480, 0x01A);
    ASSERT_TRUE(vk->clear_color(tv, red));
    ASSERT_TRUE(vk->clear_color(pad, blue));
    ASSERT_TRUE(vk->scan_out(tv, 0));
    ASSERT_TRUE(vk->scan_out(pad, 1));
    vk->end_frame();  // view mode 0: the TV picture alone
    std::vector<uint8_t> rgba;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(vk->read_presented_image(rgba, w, h));
    EXPECT_EQ(at(rgba, w, 1600, 900).r, 255);

    vk->set_gamepad_view(1);
    ASSERT_TRUE(vk->scan_out(tv, 0));
    const OutputImage out = vk->end_frame();
    EXPECT_EQ(out.image, vk->scan_out_images().images[0]->image);
    ASSERT_TRUE(vk->read_presented_image(rgba, w, h));
    ASSERT_EQ(w, 1920u);
    // Inside (1314,727)-(1890,1050) the GamePad's blue, around it the TV's red.
    for (auto [x, y] : {std::pair{1314u, 727u}, {1889u, 727u}, {1314u, 1049u}, {1889u, 1049u}, {1600u, 900u}})
        EXPECT_EQ(at(rgba, w, x, y).b, 255) << x << "," << y;
    for (auto [x, y] : {std::pair{1313u, 800u}, {1890u, 800u}, {1600u, 726u}, {1600u, 1050u}, {100u, 100u}}) {
        const Pixel p = at(rgba, w, x, y);
        EXPECT_EQ(p.r, 255) << x << "," << y;
        EXPECT_EQ(p.b, 0) << x << "," << y;
    }
}

// The scene-effect passes checked with the validation layer on, whatever the environment.
class ValidatedWorld : public RendererWorld {
protected:
    void SetUp() override {
        setenv("TNRX_VK_VALIDATION", "1", 1);
        scene_effects_line_said = false;  // each test stands for a fresh process
        RendererWorld::SetUp();
        unsetenv("TNRX_VK_VALIDATION");
    }
};

namespace {

float lin(float d) { return tnrx::test::eye_depth(d); }

// The look on a flat colour (below the glow's threshold) over a flat depth: haze, grade;
// the shared reference on a small flat picture.
std::array<float, 3> ulv_reference(std::array<float, 3> c, float d, const EffectSettings& p) {
    tnrx::test::SceneEffectParams params;
    params.ulv_glow_radius = p.ulv_glow_radius, params.ulv_glow = p.ulv_glow, params.ulv_haze = p.ulv_haze;
    params.ulv_haze_start = p.ulv_haze_start, params.ulv_haze_falloff = p.ulv_haze_falloff;
    const tnrx::test::ColorPicture color{4, 4, std::vector<tnrx::test::Rgba>(16, {c[0], c[1], c[2], 1.0f})};
    const tnrx::test::DepthPicture depth{4, 4, std::vector<float>(16, d)};
    const tnrx::test::Rgba out = tnrx::test::ulv_look(color, depth, params).at(1, 1);
    return {out[0], out[1], out[2]};
}

}  // namespace

// A scene of one flat colour at one depth: global illumination and ambient occlusion find
// no relief and leave it, the look hazes and grades it; depth of field in its debug view
// shows the depth and the focus the focus pass found (10 % of the way from 50). The scene
// can end before anything else of its frame was recorded (its draws were all skipped):
// the passes then go into that frame's command buffer all the same.
TEST_F(ValidatedWorld, SceneEffectsOnAColourAndDepthTargetPairMatchTheirReference) {
    constexpr uint32_t kW = 96, kH = 54;
    struct Case {
        const char* name;
        bool ulv, ao, dof, gi;
        float depth;
        bool first_in_frame;
    };
    const Case cases[] = {{"gi, ao and the look", true, true, false, true, 0.9999f, false},
                          {"depth of field, debug view", false, false, true, false, 0.9995f, false},
                          {"gi, ao and the look first in a frame", true, true, false, true, 0.9999f, true},
                          {"depth of field first in a frame", false, false, true, false, 0.9995f, true}};
    uint32_t address = 0x100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vk->set_effects({c.ulv, c.ao, c.dof, false, c.gi});
        vk->mutable_effect_objects().params.fx_debug = c.dof ? 1.0f : 0.0f;
        vk->retire_image(
            std::move(vk->mutable_effect_objects().focus_image));  // each case's focus starts at 50
        vk->end_frame();
        const float color[4] = {0.4f, 0.3f, 0.2f, 1.0f};
        const SurfaceDesc cs = surface(address, kW, kH, 0x01A),
                          ds = surface(address + 0x10000, kW, kH, 0x806);
        address += 0x20000;
        ASSERT_TRUE(vk->clear_color(cs, color));
        ASSERT_TRUE(vk->clear_depth_stencil(ds, c.depth, 0, 1));
        if (c.first_in_frame) vk->end_frame();
        GpuImage& ct = *vk->target_map().at(cs.image);
        GpuImage& dt = *vk->target_map().at(ds.image);
        vk->run_scene_effects(ct, dt);
        std::vector<uint8_t> rgba;
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(vk->read_render_target(cs.image, rgba, w, h));
        ASSERT_EQ(w, kW);
        std::array<float, 4> want;
        if (c.dof) {
            const float zc = lin(c.depth), zf = 50.0f * 0.9f + zc * 0.1f;
            want = {std::log2(zc) / 16.0f, (1.0f - c.depth) * 1000.0f,
                    std::fabs(std::log2(zc) - std::log2(zf)) < 0.05f ? 1.0f : 0.0f, 1.0f};
        } else {
            const std::array<float, 3> rgb =
                ulv_reference({102 / 255.0f, 77 / 255.0f, 51 / 255.0f}, c.depth, vk->effect_objects().params);
            want = {rgb[0], rgb[1], rgb[2], 1.0f};
        }
        for (uint32_t y = 0; y < kH; y += 13)
            for (uint32_t x = 0; x < kW; x += 17) {
                const Pixel p = at(rgba, w, x, y);
                ASSERT_NEAR(p.r, want[0] * 255, 2.5) << x << "," << y;
                ASSERT_NEAR(p.g, want[1] * 255, 2.5) << x << "," << y;
                ASSERT_NEAR(p.b, want[2] * 255, 2.5) << x << "," << y;
            }
    }
    ASSERT_TRUE(vk->effect_objects().gi_image);
    EXPECT_EQ(vk->effect_objects().gi_image->width, kW / 2);
    ASSERT_TRUE(vk->effect_objects().ao_image);
    EXPECT_EQ(vk->effect_objects().ao_image->width, kW);
    EXPECT_NE(capture.text().find("renderer: scene effects on target 00100000 (96x54), depth 00110000\n"),
              std::string::npos);
}

// Ambient occlusion works at half size on scenes taller than 1440 lines; the images of
// another size are made again and the old ones destroyed with the frame slot that used
// them, also when the scene effects are the first thing of the next frame.
TEST_F(ValidatedWorld, TheAmbientOcclusionImageIsHalfSizeAboveFourteenFortyLines) {
    vk->set_effects({false, true, false, false, false});
    vk->end_frame();
    const float color[4] = {1, 1, 1, 1};
    const auto sizes = {std::tuple{1442u, 4u, 721u}, {1440u, 8u, 1440u}, {1442u, 4u, 721u}};
    uint32_t address = 0x100000;
    for (auto [height, ao_width, ao_height] : sizes) {
        ASSERT_TRUE(vk->clear_color(surface(address, 8, height, 0x01A), color));
        ASSERT_TRUE(vk->clear_depth_stencil(surface(address + 0x10000, 8, height, 0x806), 0.5f, 0, 1));
        address += 0x20000;
    }
    vk->end_frame();
    address = 0x100000;
    for (auto [height, ao_width, ao_height] : sizes) {
        vk->run_scene_effects(*vk->target_map().at(address), *vk->target_map().at(address + 0x10000));
        address += 0x20000;
        ASSERT_TRUE(vk->effect_objects().ao_image);
        EXPECT_EQ(vk->effect_objects().ao_image->width, ao_width);
        EXPECT_EQ(vk->effect_objects().ao_image->height, ao_height);
        vk->end_frame();
    }
}

// At the end of the scene the effects run on the recorded targets only when both exist
// and the depth one is a depth target.
TEST_F(ValidatedWorld, SceneEffectsRunOnTheRecordedTargetsOnlyWhenBothAreThere) {
    vk->set_effects({true, false, false, false, false});
    vk->end_frame();
    const float color[4] = {0.2f, 0.2f, 0.2f, 1};
    ASSERT_TRUE(vk->clear_color(surface(0x100000, 16, 16, 0x01A), color));
    ASSERT_TRUE(vk->clear_color(surface(0x140000, 16, 16, 0x01A), color));
    ASSERT_TRUE(vk->clear_depth_stencil(surface(0x180000, 16, 16, 0x806), 1.0f, 0, 1));
    for (auto [colour, depth] : {std::pair{0x100000u, 0x1C0000u}, {0x100000u, 0x140000u}}) {
        vk->mutable_scene_state().scene_color = colour;
        vk->mutable_scene_state().scene_depth = depth;
        vk->run_scene_effects_on_recorded_targets();
    }
    EXPECT_EQ(capture.text().find("renderer: scene effects on target"), std::string::npos);
    vk->mutable_scene_state().scene_depth = 0x180000;
    vk->run_scene_effects_on_recorded_targets();
    EXPECT_NE(capture.text().find("renderer: scene effects on target 00100000 (16x16), depth 00180000\n"),
              std::string::npos);
    vk->end_frame();
    EXPECT_EQ(vk->scene_state().scene_color, 0u);  // the frame end forgets the scene

    // The line is the process's: a second renderer's scene effects do not say it again.
    std::unique_ptr<Renderer> second;
    create_vk_renderer(second, *presenter.vulkan_context(), guest.data(), folder / "shaders", nullptr);
    ASSERT_TRUE(second);
    auto* r = static_cast<VkRenderer*>(second.get());
    ASSERT_TRUE(r->clear_color(surface(0x100000, 16, 16, 0x01A), color));
    ASSERT_TRUE(r->clear_depth_stencil(surface(0x180000, 16, 16, 0x806), 1.0f, 0, 1));
    r->run_scene_effects(*r->target_map().at(0x100000), *r->target_map().at(0x180000));
    r->end_frame();
    second.reset();
    EXPECT_EQ(count_of(capture.text(), "renderer: scene effects on target"), 1u);
}
