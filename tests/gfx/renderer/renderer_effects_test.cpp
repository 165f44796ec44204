// Frame composition and scene effects without the GPU: the end-of-scene decision, the
// GamePad inset, the vignette factor and the effect settings from the environment.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gfx/renderer/effects/effect_settings.h"
#include "gfx/renderer/effects/effect_shaders.h"
#include "gfx/renderer/effects/frame_layout.h"
#include "gfx/renderer/effects/scene_detection.h"

using namespace tnrx::gfx;

namespace {

// Drives the effect code with hand-built inputs and compares plain results. Scene detection gets
// DrawState values one at a time, while a SceneEffectState carries the chosen colour and depth
// images from one step to the next, so the order of steps is part of each case. The inset and
// vignette checks are pure arithmetic. The settings test changes the process environment and reads
// it back afresh after each change. The shader tests compile the effect sources on the spot and
// hold the built-in SPIR-V against that result, index by index.
DrawState scene_draw(uint32_t color, uint32_t depth, uint32_t w = 1920, uint32_t h = 1080) {
    DrawState s;
    s.color_valid[0] = true;
    s.color_buffers[0].image = color;
    s.color_buffers[0].width = w;
    s.color_buffers[0].height = h;
    s.depth_valid = true;
    s.depth_test = true;
    s.depth_write = true;
    s.depth_buffer.image = depth;
    return s;
}

// Sets one texture slot and leaves colour and depth targets unset, so a step can react to this
// draw only through what it samples. The default slot 17 shows that detection looks past the first
// few slots.
DrawState sampling(uint32_t image, uint32_t stage = kStagePixel, uint32_t slot = 17) {
    DrawState s;
    s.stages[stage].textures[slot].valid = true;
    s.stages[stage].textures[slot].surface.image = image;
    return s;
}

}  // namespace

TEST(SceneDetection, TheFirstDrawSamplingTheSceneColourEndsTheScene) {
    struct Step {
        DrawState state;
        SceneStep expected;
    };
    // Each of the next two states breaks one condition of a scene draw: this one tests depth
    // without writing it, and the 1280x720 one does not match the 1920x1080 TV size. Neither may
    // be recorded, so sampling 0xA000 afterwards ends nothing and both images stay 0.
    DrawState no_write = scene_draw(0xA000, 0xB000);
    no_write.depth_write = false;
    DrawState small = scene_draw(0xA000, 0xB000, 1280, 720);
    // This draw meets the scene-draw conditions and also samples its own colour target. On the
    // second step 0xC000 is already the recorded scene colour, yet the expected result is still
    // kSceneDraw: a draw that goes on rendering the scene must not end it.
    DrawState scene_sampling_itself = scene_draw(0xC000, 0xD000);
    scene_sampling_itself.stages[kStagePixel].textures[0].valid = true;
    scene_sampling_itself.stages[kStagePixel].textures[0].surface.image = 0xC000;
    DrawState invalid_slot = sampling(0xC000);
    invalid_slot.stages[kStagePixel].textures[17].valid = false;
    // The steps of a case share one state, and color and depth are what it must hold after the
    // last step. In the later-draw case 0xC000 replaces 0xA000, so sampling 0xA000 gives kNothing
    // and only sampling 0xC000 ends the scene. A TV size of 0x0 has to be refused explicitly,
    // since a 0x0 target would otherwise match it.
    struct Case {
        const char* name;
        bool any_effect;
        uint32_t tv_w, tv_h;
        std::vector<Step> steps;
        uint32_t color, depth;
    } cases[] = {
        {"scene then sampled",
         true,
         1920,
         1080,
         {{scene_draw(0xA000, 0xB000), SceneStep::kSceneDraw},
          {sampling(0xA000), SceneStep::kEndOfScene},
          {sampling(0xA000), SceneStep::kNothing},
          {scene_draw(0xA000, 0xB000), SceneStep::kNothing}},
         0xA000,
         0xB000},
        {"before the first TV scan-out",
         true,
         0,
         0,
         {{scene_draw(0xA000, 0xB000, 0, 0), SceneStep::kNothing}, {sampling(0xA000), SceneStep::kNothing}},
         0,
         0},
        {"every effect off",
         false,
         1920,
         1080,
         {{scene_draw(0xA000, 0xB000), SceneStep::kNothing}, {sampling(0xA000), SceneStep::kNothing}},
         0,
         0},
        {"never sampled",
         true,
         1920,
         1080,
         {{scene_draw(0xA000, 0xB000), SceneStep::kSceneDraw},
          {sampling(0x9000), SceneStep::kNothing},
          {invalid_slot, SceneStep::kNothing}},
         0xA000,
         0xB000},
        {"the later scene draw wins",
         true,
         1920,
         1080,
         {{scene_draw(0xA000, 0xB000), SceneStep::kSceneDraw},
          {scene_draw(0xC000, 0xD000), SceneStep::kSceneDraw},
          {sampling(0xA000), SceneStep::kNothing},
          {sampling(0xC000), SceneStep::kEndOfScene}},
         0xC000,
         0xD000},
        {"depth write off, other size",
         true,
         1920,
         1080,
         {{no_write, SceneStep::kNothing},
          {small, SceneStep::kNothing},
          {sampling(0xA000), SceneStep::kNothing}},
         0,
         0},
        {"a scene draw sampling the scene",
         true,
         1920,
         1080,
         {{scene_sampling_itself, SceneStep::kSceneDraw}, {scene_sampling_itself, SceneStep::kSceneDraw}},
         0xC000,
         0xD000},
        {"only pixel-stage textures count",
         true,
         1920,
         1080,
         {{scene_draw(0xA000, 0xB000), SceneStep::kSceneDraw},
          {sampling(0xA000, kStageVertex), SceneStep::kNothing},
          {sampling(0xA000, kStagePixel, 0), SceneStep::kEndOfScene}},
         0xA000,
         0xB000},
    };
    for (const Case& c : cases) {
        // A fresh state for each case, because once a scene has ended, later draws give kNothing
        // until the state is cleared.
        SceneEffectState scene;
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(scene_effect_step(scene, c.steps[i].state, c.any_effect, c.tv_w, c.tv_h),
                      c.steps[i].expected)
                << c.name << " step " << i;
        // The images stay recorded after the end of the scene: the first case still holds 0xA000
        // and 0xB000 two steps later.
        EXPECT_EQ(scene.scene_color, c.color) << c.name;
        EXPECT_EQ(scene.scene_depth, c.depth) << c.name;
        // Clearing drops both the done flag and the recorded colour, so detection can begin again.
        scene.clear();
        EXPECT_FALSE(scene.scene_effects_done);
        EXPECT_EQ(scene.scene_color, 0u);
    }
}

TEST(FrameLayout, TheGamePadInsetSitsInTheBottomRightCorner) {
    // The inset is 30% of the TV width: 1920 gives 576, from 1314 to 1890. Its height keeps the
    // GamePad's shape, 576 * 480 / 854 = 323.7, cut to 323, from 727 to 1050. That leaves 30
    // pixels free at the right and the bottom.
    const InsetRect r = gamepad_inset(1920, 1080, 854, 480);
    EXPECT_EQ(r.x0, 1314);
    EXPECT_EQ(r.y0, 727);
    EXPECT_EQ(r.x1, 1890);
    EXPECT_EQ(r.y1, 1050);
    // The inset width depends on the TV alone, 30% of 1280 = 384, so a zero GamePad width cannot
    // change it; it would only matter as the divisor for the height. The bottom margin shrinks
    // with the screen, to 20 pixels.
    const InsetRect small = gamepad_inset(1280, 720, 0, 480);  // width 0 taken as 1
    EXPECT_EQ(small.x1 - small.x0, 384);
    EXPECT_EQ(small.y1, 700);
}

TEST(FrameLayout, TheVignetteDarkensTheCornersOnly) {
    // Distance is measured from the centre in texture coordinates, so a corner lies about 0.707
    // away, where the factor has dropped to 0.45.
    EXPECT_FLOAT_EQ(vignette_factor(0.5f, 0.5f), 1.0f);
    for (float u : {0.0f, 1.0f})
        for (float v : {0.0f, 1.0f}) EXPECT_NEAR(vignette_factor(u, v), 0.45f, 1e-6f) << u << "," << v;
    // Up to a distance of 0.25 nothing changes; mid-way the factor lies between.
    EXPECT_FLOAT_EQ(vignette_factor(0.5f + 0.2f, 0.5f), 1.0f);
    // This point is 0.4 from the centre, past the 0.25 where darkening begins and short of the
    // corner, so both bounds are strict.
    const float mid = vignette_factor(0.9f, 0.5f);
    EXPECT_GT(mid, 0.45f);
    EXPECT_LT(mid, 1.0f);
}

TEST(EffectSettings, DefaultsAndTheEnvironment) {
    // Values inherited from the shell that runs the tests would hide the defaults checked below.
    for (const char* v : {"TNRX_LOOK", "TNRX_VIGNETTE", "TNRX_AO", "TNRX_DOF", "TNRX_GI", "TNRX_AO_RADIUS",
                          "TNRX_FX_DEBUG", "TNRX_ULV_HAZE_START", "TNRX_GI_STRENGTH"})
        unsetenv(v);
    EffectSettings s = read_effect_settings();
    EXPECT_FALSE(s.ulv_look || s.vignette || s.ambient_occlusion || s.depth_of_field ||
                 s.global_illumination);
    EXPECT_EQ(s.gi_radius, 600.0f);
    EXPECT_EQ(s.gi_strength, 0.6f);
    EXPECT_EQ(s.ao_radius, 200.0f);
    EXPECT_EQ(s.ao_strength, 1.4f);
    EXPECT_EQ(s.dof_radius, 5.0f);
    EXPECT_EQ(s.dof_start, 3.0f);
    EXPECT_EQ(s.dof_range, 12.0f);
    EXPECT_EQ(s.dof_near, 0.0f);
    EXPECT_EQ(s.ulv_glow_radius, 18.0f);
    EXPECT_EQ(s.ulv_glow, 0.16f);
    EXPECT_EQ(s.ulv_haze, 0.3f);
    EXPECT_EQ(s.ulv_haze_start, 3000.0f);
    EXPECT_EQ(s.ulv_haze_falloff, 0.00004f);
    EXPECT_EQ(s.fx_debug, 0.0f);

    // The look is matched with exact case, so the upper-case spelling leaves it off.
    setenv("TNRX_LOOK", "ULV", 1);
    setenv("TNRX_VIGNETTE", "1", 1);
    // Switches are read as numbers, not as words: "0.0" is off, "2" is on, and "yes" has no
    // leading number, so it counts as 0 and is off.
    setenv("TNRX_AO", "0.0", 1);
    setenv("TNRX_DOF", "yes", 1);
    setenv("TNRX_GI", "2", 1);
    // Numbers are passed on as given, with no clamping: a negative radius reaches the settings as
    // -50.
    setenv("TNRX_AO_RADIUS", "-50", 1);
    setenv("TNRX_FX_DEBUG", "1.5", 1);
    setenv("TNRX_GI_STRENGTH", "", 1);
    // Text that is not a number gives 0, not the default of 3000; the default stands for a
    // variable that is not set.
    setenv("TNRX_ULV_HAZE_START", "abc", 1);
    s = read_effect_settings();
    EXPECT_FALSE(s.ulv_look);
    EXPECT_TRUE(s.vignette);
    EXPECT_FALSE(s.ambient_occlusion);
    EXPECT_FALSE(s.depth_of_field);
    EXPECT_TRUE(s.global_illumination);
    EXPECT_EQ(s.ao_radius, -50.0f);
    EXPECT_EQ(s.fx_debug, 1.5f);
    EXPECT_EQ(s.gi_strength, 0.6f);
    EXPECT_EQ(s.ulv_haze_start, 0.0f);
    setenv("TNRX_LOOK", "ulv", 1);
    EXPECT_TRUE(read_effect_settings().ulv_look);
    // The whole value has to match, so a longer word that merely begins with the look's name does
    // not turn it on.
    setenv("TNRX_LOOK", "ulv2", 1);
    EXPECT_FALSE(read_effect_settings().ulv_look);
}

TEST(EffectShaders, EveryPassCompilesToSpirvInTheRenderersOrder) {
    const std::vector<EffectShaderSource>& all = effect_shader_sources();
    std::vector<std::string> names;
    for (const EffectShaderSource& s : all) names.push_back(s.name);
    // Compared as one ordered list, so adding, removing or moving a pass needs the same change
    // here.
    EXPECT_EQ(names,
              (std::vector<std::string>{"post.vert", "vignette.frag", "ulv.frag", "gi.frag", "gi_apply.frag",
                                        "ao.frag", "ao_apply.frag", "focus.frag", "dof.frag"}));
    ASSERT_NE(find_effect_shader("dof.frag"), nullptr);
    // An unknown name gives a null pointer, so a result has to be checked before it is
    // dereferenced.
    EXPECT_EQ(find_effect_shader("none.frag"), nullptr);

    // What the program starts with is what compiling the sources gives now, word for word:
    // a stale or reordered build-time set would draw other effects than the sources say.
    const std::vector<EffectShaderSpirv> now = compile_effect_sources(all);
    const std::vector<EffectShaderSpirv>& built = built_effect_shaders();
    // Stops the test on a size mismatch, since the loop indexes both lists with the same i.
    ASSERT_EQ(built.size(), now.size());
    for (size_t i = 0; i < now.size(); ++i) {
        SCOPED_TRACE(now[i].name);
        EXPECT_EQ(now[i].error, "");
        EXPECT_FALSE(now[i].words.empty());
        EXPECT_EQ(built[i].name, now[i].name);
        EXPECT_EQ(built[i].vertex, now[i].vertex);
        EXPECT_EQ(built[i].words, now[i].words);
        EXPECT_EQ(built[i].error, "");
    }
}

// A shader that does not compile keeps no words and names itself before the compiler's text,
// which is what the renderer's "(that effect is off)" line prints.
TEST(EffectShaders, AShaderThatDoesNotCompileGivesItsNameAndTheCompilersMessage) {
    // The broken shader comes first, so the good one after it shows that compiling carries on past
    // a failure and that results keep the order of the input.
    const std::vector<EffectShaderSpirv> out = compile_effect_sources(
        {{"bad.frag", false, "#version 450\nvoid main() { nonsense; }"}, *find_effect_shader("post.vert")});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].words.empty());
    // A result of 0 from rfind with start position 0 means the text begins with this prefix.
    EXPECT_EQ(out[0].error.rfind("bad.frag: ", 0), 0u) << out[0].error;
    // The bad identifier is not part of the prefix, so finding it shows that the compiler's own
    // message was kept.
    EXPECT_NE(out[0].error.find("nonsense"), std::string::npos) << out[0].error;
    EXPECT_FALSE(out[1].words.empty()) << "one failure leaves the others compiled";
    EXPECT_EQ(out[1].error, "");
}
