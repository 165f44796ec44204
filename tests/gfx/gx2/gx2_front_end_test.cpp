// The GX2 front end: the registrations, the set-up's switches, the small handlers and
// sampler words, and the draw-state setters' edge cases.
#include <bit>
#include <cmath>
#include <functional>
#include <memory>

#include "gfx/present/gamepad_view.h"
#include "platform/env_vars.h"
#include "tests/gfx/gx2_fixture.h"

using namespace tnrx;

namespace {

using namespace tnrx::test;
using tnrx::gfx::gx2;
using tnrx::gfx::gx2_bound;
using tnrx::gfx::gx2_draw_state;

// Addresses inside guest memory. The log lines expected further down print kSurface as 10000400,
// which puts kData at 0x10000000.
constexpr uint32_t kOut = kData + 0x100;
constexpr uint32_t kSampler = kData + 0x200;
constexpr uint32_t kSurface = kData + 0x400;

TEST(Gx2Setup, RegistersEveryHandlerOnceButTheTilingOnes) {
    const auto table = tnrx::gfx::gx2_handler_table();
    std::set<std::string> names;
    for (const auto& row : table) names.insert(row.name);
    // A handler added to the table or taken out of it changes this count.
    EXPECT_EQ(table.size(), 92u);
    // The set drops repeated names, so equal sizes mean that no name is registered twice.
    EXPECT_EQ(names.size(), table.size());
    tnrx::gfx::gx2_setup(*hle_state());
    // find_hle() takes the name with its module prefix, while the fixture's call() is given the
    // bare name.
    for (const char* name :
         {"gx2.GX2SwapScanBuffers", "gx2.GX2DrawEx", "gx2.GX2SetStencilMask", "gx2.GX2GPUTimeToCPUTime",
          "gx2.GX2ClearColor", "gx2.GX2CopyColorBufferToScanBuffer"})
        EXPECT_NE(find_hle(name), nullptr) << name;
    EXPECT_EQ(find_hle("gx2.GX2CallDisplayList"), nullptr);
}

TEST(Gx2Setup, ParsesTheSwitches) {
    std::set<uint32_t> frames;
    // Commas and spaces both separate frames.
    tnrx::gfx::parse_frame_dump_list("120,240 360", frames);
    EXPECT_EQ(frames, (std::set<uint32_t>{120, 240, 360}));
    frames.clear();
    tnrx::gfx::parse_frame_dump_list("5,,6", frames);
    // The empty field between the two commas ends the parse, so 5 is kept and 6 is never reached.
    EXPECT_EQ(frames, (std::set<uint32_t>{5}));
    frames.clear();
    // Past 32 bits a frame saturates: 4294967297 is no request for frame 1.
    tnrx::gfx::parse_frame_dump_list("4294967297,2", frames);
    // The number that saturates does not stop the parse: the 2 after it is still taken.
    EXPECT_EQ(frames, (std::set<uint32_t>{2, 4294967295u}));
    // A negative result means unlimited, 0 means the game's swap interval, and a positive one is
    // the rate in frames per second.
    EXPECT_EQ(tnrx::gfx::parse_frame_pacing("max"), -1);
    EXPECT_EQ(tnrx::gfx::parse_frame_pacing("game"), 0);
    EXPECT_EQ(tnrx::gfx::parse_frame_pacing("144"), 144);
    // A rate of 0 becomes unlimited, since 0 as a result already stands for pacing by the swap
    // interval. Text that is no number ends up the same way.
    EXPECT_EQ(tnrx::gfx::parse_frame_pacing("0"), -1);
    EXPECT_EQ(tnrx::gfx::parse_frame_pacing("fast"), -1);
    EXPECT_EQ(tnrx::gfx::parse_gamepad_view("only"), 2u);
    EXPECT_EQ(tnrx::gfx::parse_gamepad_view("pip"), 1u);
    // The match is case-sensitive, and a word that is not recognised leaves the view at 0.
    EXPECT_EQ(tnrx::gfx::parse_gamepad_view("PIP"), 0u);
}

TEST(Gx2Setup, HeadlessWithoutFpsPacesBySwapIntervalAndReadsTheView) {
    // The environment belongs to the whole process, so a rate set by another test must be removed
    // before the default can be seen.
    unsetenv("TNRX_FPS");
    setenv("TNRX_GAMEPAD_VIEW", "only", 1);
    // The pacing line is printed during gx2_setup(), so the capture has to start before it.
    testing::internal::CaptureStdout();
    tnrx::gfx::gx2_setup(*hle_state());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("frame pacing: game (swap interval)\n"),
              std::string::npos);
    EXPECT_EQ(gx2().frame_pacing, 0);
    EXPECT_EQ(tnrx::gfx::gx2_gamepad_view(), 2u);
}

// The rate printed is the rate paced at, fractions included.
TEST(Gx2Setup, PrintsTheFrameRateAsItIsUsed) {
    const struct {
        const char *fps, *line;
    } cases[] = {{"0.2", "frame pacing: 0.2 FPS (TNRX_FPS)\n"},
                 {"59.94", "frame pacing: 59.94 FPS (TNRX_FPS)\n"},
                 {"60", "frame pacing: 60 FPS (TNRX_FPS)\n"}};
    for (const auto& c : cases) {
        setenv("TNRX_FPS", c.fps, 1);
        testing::internal::CaptureStdout();
        tnrx::gfx::gx2_setup(*hle_state());
        EXPECT_NE(testing::internal::GetCapturedStdout().find(c.line), std::string::npos) << c.fps;
        // The stored rate is compared as a double: a parse to whole numbers would turn 0.2 into 0
        // and 59.94 into 59.
        EXPECT_DOUBLE_EQ(gx2().frame_pacing, std::strtod(c.fps, nullptr)) << c.fps;
    }
    unsetenv("TNRX_FPS");
}

TEST(Gx2Setup, MaxPrintsUnlimited) {
    setenv("TNRX_FPS", "max", 1);
    testing::internal::CaptureStdout();
    tnrx::gfx::gx2_setup(*hle_state());
    // With no source set for the value, the line names the environment variable itself.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("frame pacing: unlimited (TNRX_FPS)\n"),
              std::string::npos);
    unsetenv("TNRX_FPS");
}

// A rate the program exported from config.ini is named by its setting.
TEST(Gx2Setup, ARateFromConfigIniNamesTheSetting) {
    const struct {
        const char *fps, *line;
    } cases[] = {{"30", "frame pacing: 30 FPS (config.ini fps_limit)\n"},
                 {"max", "frame pacing: unlimited (config.ini fps_limit)\n"}};
    for (const auto& c : cases) {
        setenv("TNRX_FPS", c.fps, 1);
        // The rate still arrives through TNRX_FPS; only the name printed after it changes.
        tnrx::env::set_value_source(tnrx::env::Var::fps, "config.ini fps_limit");
        testing::internal::CaptureStdout();
        tnrx::gfx::gx2_setup(*hle_state());
        EXPECT_NE(testing::internal::GetCapturedStdout().find(c.line), std::string::npos) << c.fps;
    }
    // The source name outlives this test like the variable does. Both are taken back, as other
    // tests expect the line to end in (TNRX_FPS).
    tnrx::env::set_value_source(tnrx::env::Var::fps, nullptr);
    unsetenv("TNRX_FPS");
}

// Handlers are called by name, and their effects are read where they land: guest memory through
// word(), the draw state, the counters in gx2(), or the calls, parameters and states kept by the
// recording renderer that setup_gx2() installs.
class FrontEnd : public Gx2World {
protected:
    void SetUp() override {
        Gx2World::SetUp();
        setup_gx2();
    }
};

TEST_F(FrontEnd, TvAndGamePadSizes) {
    struct Case {
        uint32_t mode, format, buffering, expected;
    };
    // With mode 3 and format 0x1A one buffer takes 3686400 bytes. Buffering 2 doubles that, and
    // buffering 4 gives 11059200, three buffers and no more. Buffering 0 still gives a size above
    // zero, and modes 0 and 6 come out the same as mode 3.
    for (const Case c : {Case{3, 0x1A, 2, 7372800}, Case{3, 0x1A, 4, 11059200}, Case{0, 0x1A, 1, 3686400},
                         Case{6, 0x1A, 1, 3686400}, Case{1, 0x1A, 0, 1228800}, Case{5, 0x1F, 1, 16711680}}) {
        // Filled with ones first, so that the 0 expected below proves the handler wrote the second
        // result.
        set_word(kOut + 4, 0xFFFFFFFF);
        call("GX2CalcTVSize", ctx({c.mode, c.format, c.buffering, kOut, kOut + 4}));
        EXPECT_EQ(word(kOut), c.expected) << c.mode << " " << c.buffering;
        EXPECT_EQ(word(kOut + 4), 0u);
    }
    // The last argument is a null address: the second result is then left out, and the size is
    // still written. The final factor 2 in the expected value is the buffering.
    call("GX2CalcDRCSize", ctx({9, 0x1A, 2, kOut, 0}));
    EXPECT_EQ(word(kOut), 414720u * 4 * 2);
}

TEST_F(FrontEnd, SamplerWords) {
    call("GX2InitSampler", ctx({kSampler, 2, 1}));
    // The clamp mode 2 goes into three fields of three bits, at bits 0, 3 and 6. The filter 1 sets
    // bits 14, 15 and 16.
    EXPECT_EQ(word(kSampler), 2u | 2u << 3 | 2u << 6 | 1u << 14 | 1u << 15 | 1u << 16);
    // The low half holds a limit in 1/256 steps: 0xD00 is 13 * 256.
    EXPECT_EQ(word(kSampler + 4), 0xD00u);
    call("GX2InitSamplerClamping", ctx({kSampler, 0, 1, 2}));
    // Only the three clamp fields change; the filter bits written by GX2InitSampler stay.
    EXPECT_EQ(word(kSampler), 0u | 1u << 3 | 2u << 6 | 1u << 14 | 1u << 15 | 1u << 16);
    call("GX2InitSamplerXYFilter", ctx({kSampler, 0, 1, 0xF}));
    call("GX2InitSamplerZMFilter", ctx({kSampler, 1, 2}));
    call("GX2InitSamplerBorderType", ctx({kSampler, 7}));
    call("GX2InitSamplerDepthCompare", ctx({kSampler, 5}));
    // Each setter replaces its own bits and keeps the others, so the clamp modes 0, 1 and 2 are
    // still there after four more calls. 0xF is wider than its field and is cut to fit, without
    // spilling into the bits next to it. The comparison 5 sits at bit 11.
    EXPECT_EQ(word(kSampler), 0u | 1u << 3 | 2u << 6 | 3u << 9 | 5u << 11 | 1u << 15 | 2u << 16 | 7u << 18);
    GuestContext lod = ctx({kSampler});
    lod.f[1].ps0 = 300.0;
    lod.f[2].ps0 = -1.0;
    lod.f[3].ps0 = 0.5;
    call("GX2InitSamplerLOD", lod);
    // The first value goes into the high half and the second into the low half, both in 1/256
    // steps. 300 is held to 255, which gives 0xFF00, and -1 is held to 0.
    EXPECT_EQ(word(kSampler + 4), 0xFF000000u);
    // The third value is stored as the bits of a float, not in 1/256 steps.
    EXPECT_EQ(word(kSampler + 8), std::bit_cast<uint32_t>(0.5f));
    lod.f[1].ps0 = std::nan("");
    lod.f[2].ps0 = 1.5;
    call("GX2InitSamplerLOD", lod);
    // A NaN is stored as 0, which leaves only the low half: 1.5 * 256 = 384.
    EXPECT_EQ(word(kSampler + 4), 384u);
}

TEST_F(FrontEnd, SmallHandlers) {
    // 32 bytes for each attribute and 128 more: 3 * 32 + 128.
    EXPECT_EQ(call_r3("GX2CalcFetchShaderSizeEx", ctx({3})), 224u);
    EXPECT_EQ(call_r3("GX2CalcGeometryShaderOutputRingBufferSize", ctx({2})), 32768u);
    EXPECT_EQ(call_r3("GX2GetGPUTimeout", ctx()), 10000u);
    call("GX2SetSwapInterval", ctx({0}));
    EXPECT_EQ(call_r3("GX2GetSwapInterval", ctx()), 0u);
    EXPECT_EQ(call_r3("GX2DrawDone", ctx()), 1u);
    call("GX2Flush", ctx());
    GuestContext stamp = ctx();
    // The result is 64 bits wide, high word in r3 and low word in r4. call_r3() gives back only
    // r3, so the handler is run directly on a context that can be read afterwards.
    find_hle("gx2.GX2GetLastSubmittedTimeStamp")(&stamp, mem);
    EXPECT_EQ(stamp.r[3], 0u);
    EXPECT_EQ(stamp.r[4], 2u);
    GuestContext time = ctx({0x12345678, 0xABCDEF01});
    find_hle("gx2.GX2GPUTimeToCPUTime")(&time, mem);
    // The time comes back unchanged, both halves in their registers.
    EXPECT_EQ(time.r[3], 0x12345678u);
    EXPECT_EQ(time.r[4], 0xABCDEF01u);
    call("GX2GetSwapStatus", ctx({0, 0, 0, 0}));  // nothing written, no fault
    // A value other than 0 is put there first, so that the check sees the handler write its 0. The
    // second and fourth addresses are null and must be skipped one by one.
    set_word(kOut, 7);
    call("GX2GetSwapStatus", ctx({kOut, 0, kOut + 8, 0}));
    EXPECT_EQ(word(kOut), 0u);
    EXPECT_LT(tnrx::ops::load_u64_words(mem, kOut + 8), 62156250ull * 3600);
}

TEST_F(FrontEnd, FetchShaderRecordsAreCopiedAndReadBack) {
    constexpr uint32_t kShader = kData + 0x800, kProgram = kData + 0x1000, kAttribs = kData + 0x3000;
    // 40 records of 8 words, each word holding its own index, so a copied word tells which record
    // and which place it came from.
    for (uint32_t i = 0; i < 40 * 8; ++i) set_word(kAttribs + i * 4, i);
    call("GX2InitFetchShaderEx", ctx({kShader, kProgram, 40, kAttribs}));
    // The size for 40 attributes: 40 * 32 + 128 = 1408 bytes. The program therefore ends well
    // before kAttribs, and the copy cannot overwrite its own source.
    EXPECT_EQ(word(kShader + 8), 40u * 32 + 128);
    // The first word of the last record, 39 * 8 = 312, shows that all 40 are copied into the
    // program.
    EXPECT_EQ(word(kProgram + 39 * 32), 39u * 8);
    call("GX2SetFetchShader", ctx({kShader}));
    // The draw state holds at most 32 attributes, so the last 8 of the program are not read back.
    // The last word kept is 31 * 8 + 7 = 255.
    ASSERT_EQ(gx2_draw_state().attribs.size(), 32u);
    EXPECT_EQ(gx2_draw_state().attribs[31].words[7], 31u * 8 + 7);
    call("GX2SetFetchShader", ctx({0}));
    EXPECT_TRUE(gx2_draw_state().attribs.empty());
}

TEST_F(FrontEnd, SetterEdgeCases) {
    set_word(kSurface + 4, 640);
    set_word(kSurface + 132, 0x03020100);
    call("GX2SetColorBuffer", ctx({kSurface, 8}));
    // Slot 8 is past the end. The write must be dropped, not moved to the last slot.
    EXPECT_FALSE(gx2_draw_state().color_valid[7]);
    call("GX2SetColorBuffer", ctx({kSurface, 1}));
    EXPECT_EQ(gx2_draw_state().color_buffers[1].width, 640u);
    call("GX2SetColorBuffer", ctx({0, 1}));
    EXPECT_FALSE(gx2_draw_state().color_valid[1]);
    // A null buffer puts the slot back to its default contents, in which dim is 1 and not 0,
    // besides marking it not valid.
    EXPECT_EQ(gx2_draw_state().color_buffers[1].dim, 1u);
    EXPECT_EQ(gx2_draw_state().color_buffers[1].width, 0u);

    call("GX2SetPixelTexture", ctx({kSurface, 17}));
    // A reference into the live draw state, so the checks after later calls see their effect
    // without fetching it again.
    const auto& textures = gx2_draw_state().stages[tnrx::gfx::kStagePixel].textures;
    EXPECT_TRUE(textures[17].valid);
    EXPECT_EQ(textures[17].comp_sel, 0x03020100u);
    call("GX2SetPixelTexture", ctx({0, 17}));
    EXPECT_FALSE(textures[17].valid);
    EXPECT_EQ(textures[17].comp_sel, 0x03020100u) << "a null texture keeps comp_sel";
    call("GX2SetPixelTexture", ctx({kSurface, 18}));
    // Unit 17 was given up by the null texture and unit 18 is past the last one, so no address may
    // be left in the bound table.
    for (uint32_t t : gx2_bound().textures) EXPECT_EQ(t, 0u);

    call("GX2InitSampler", ctx({kSampler, 1, 1}));
    call("GX2SetPixelSampler", ctx({kSampler, 3}));
    call("GX2SetPixelSampler", ctx({0, 3}));
    // A null sampler is ignored and the earlier one stays, unlike a null texture or colour buffer,
    // which ends the binding.
    EXPECT_TRUE(gx2_draw_state().stages[tnrx::gfx::kStagePixel].samplers[3].valid);

    call("GX2SetAttribBuffer", ctx({20, 64, 16, kData}));
    // The bound table does record index 20, although a write to that index tells the renderer of
    // no group, as the groups test below expects.
    EXPECT_EQ(gx2_bound().attrib_mask, 1u << 20);
    call("GX2SetPixelUniformBlock", ctx({2, 256, kData + 0x40}));
    EXPECT_EQ(gx2_draw_state().stages[tnrx::gfx::kStagePixel].uniform_blocks[2].address, kData + 0x40);
    EXPECT_EQ(gx2_draw_state().stages[tnrx::gfx::kStagePixel].uniform_blocks[2].size, 256u);
}

TEST_F(FrontEnd, GeometryShaderOnlyInGeometryMode) {
    // The shader is set before the mode allows it. The first draw must not carry it, and the
    // second must, without the shader being set again.
    call("GX2SetGeometryShader", ctx({0x5000}));
    call("GX2DrawEx", ctx({4, 3, 0, 1}));
    call("GX2SetShaderModeEx", ctx({2}));
    call("GX2DrawIndexedEx", ctx({4, 3, 1, kData, 7, 2}));
    ASSERT_EQ(renderer->states.size(), 2u);
    EXPECT_EQ(renderer->states[0].gs, 0u);
    EXPECT_EQ(renderer->states[1].gs, 0x5000u);
    const tnrx::gfx::DrawParams& p = renderer->params[1];
    EXPECT_EQ(p.indexed, 1);
    // For an indexed draw the fifth argument, 7, fills both first and base_vertex.
    EXPECT_EQ(p.first, 7u);
    EXPECT_EQ(p.base_vertex, 7u);
    EXPECT_EQ(p.index_buffer, kData);
    EXPECT_EQ(p.instances, 2u);
}

TEST_F(FrontEnd, WithoutRendererDrawsAreStillCounted) {
    // gx2() owns the renderer, so this destroys it. The fixture's renderer pointer is left
    // dangling and must not be used in the rest of this test.
    gx2().renderer.reset();
    call("GX2DrawEx", ctx({4, 3, 0, 1}));
    EXPECT_EQ(gx2().frame_draws.size(), 1u);
    EXPECT_EQ(gx2().draws.load(), 1u);
}

// The frame being built is the one the next swap numbers frame_count + 1.
void dump_this_frame() { gx2().frame_dump_set.insert(hle_state()->frame_count.load() + 1); }

TEST_F(FrontEnd, SurfaceOperationsReachTheRendererUnderTheLock) {
    dump_this_frame();
    // The surface fields used here are width at offset 4, height at 8, image size at 32 and image
    // address at 36.
    set_word(kSurface + 4, 64);
    set_word(kSurface + 8, 64);
    set_word(kSurface + 32, 0x4000);           // image size
    set_word(kSurface + 36, kData + 0x10000);  // image
    call("GX2ClearColor", ctx({kSurface}));
    call("GX2ClearDepthStencilEx", ctx({kSurface, 0, 3}));
    call("GX2CopySurface", ctx({kSurface, 0, 0, kSurface, 0, 0}));
    call("GX2CopyColorBufferToScanBuffer", ctx({kSurface, 1}));
    EXPECT_EQ(renderer->calls,
              (std::vector<std::string>{"clear_color", "clear_depth_stencil", "copy_surface", "scan_out"}));
    EXPECT_FALSE(renderer->unlocked_call);
    // One colour clear and one depth clear were called, and the counter is expected to show one.
    EXPECT_EQ(gx2().clears.load(), 1u);
    EXPECT_EQ(gx2().surface_copies.load(), 1u);
    // Four calls leave three lines, so the scan-out stands at index 2.
    ASSERT_EQ(gx2().frame_log.size(), 3u);
    // rfind() with position 0 can match only at the start, which makes this a test of the line's
    // beginning; whatever follows is left open.
    EXPECT_EQ(gx2().frame_log[2].rfind("scan-out 10000400 (image 10010000) 64x64 fmt 000 (GPU)", 0), 0u);
}

// The frame log feeds only the frame dump: frames not to be dumped format no lines, and the
// dumped frame gets every line in order, the draws' too.
TEST_F(FrontEnd, FrameLogIsWrittenOnlyForAFrameToDump) {
    set_word(kSurface + 4, 64);
    set_word(kSurface + 8, 64);
    set_word(kSurface + 32, 0x4000);
    set_word(kSurface + 36, kData + 0x10000);
    auto frame = [&] {
        call("GX2ClearColor", ctx({kSurface}));
        call("GX2DrawEx", ctx({4, 3, 0, 1}));
        call("GX2CopyColorBufferToScanBuffer", ctx({kSurface, 1}));
    };
    // Draw numbers continue from whatever the list already holds, so the count is taken before the
    // first frame.
    const size_t draws = gx2().frame_draws.size();
    frame();
    EXPECT_TRUE(gx2().frame_log.empty());
    EXPECT_EQ(gx2().frame_draws.size(), draws + 1) << "draws are still summarised";

    // The set is no longer empty, but it names a later frame. The log has to compare the frame
    // number, not merely ask whether a dump is planned.
    gx2().frame_dump_set.insert(hle_state()->frame_count.load() + 2);  // the frame after this one
    frame();
    EXPECT_TRUE(gx2().frame_log.empty());

    dump_this_frame();
    frame();
    ASSERT_EQ(gx2().frame_log.size(), 3u);
    EXPECT_EQ(gx2().frame_log[0].rfind("clear color 10000400 (image 10010000) 64x64", 0), 0u)
        << gx2().frame_log[0];
    // No swap happens in this test, so the draw list keeps growing: the first two frames took
    // numbers draws and draws + 1.
    EXPECT_EQ(gx2().frame_log[1], "draw " + std::to_string(draws + 2));
    EXPECT_EQ(gx2().frame_log[2].rfind("scan-out 10000400 (image 10010000) 64x64 fmt 000 (GPU)", 0), 0u);
}

// Each draw tells the renderer which groups of the draw state were written since the draw
// before: exactly those of the setters called in between, none for a repeat, all for the
// first draw. A write that stores nothing (out of range, a null sampler, an attribute index
// past 15) writes no group, nor do the shaders (the renderer looks them up at every draw).
TEST_F(FrontEnd, EachDrawCarriesTheGroupsWrittenSinceTheDrawBefore) {
    using namespace tnrx::gfx;
    // Runs the setters, draws once, and gives back the mask the renderer was handed for that draw.
    const auto written_by = [&](const std::function<void()>& calls) {
        calls();
        call("GX2DrawEx", ctx({4, 3, 0, 1}));
        return renderer->written.back();
    };
    GuestContext viewport = ctx();
    for (int i = 1; i <= 6; ++i) viewport.f[i].ps0 = i;
    // This draw takes up the mask that starts out full; without it each case below would see every
    // group.
    EXPECT_EQ(written_by([] {}), kAllGroups) << "first draw";
    EXPECT_EQ(written_by([] {}), 0u) << "repeat";
    const struct {
        const char* name;
        std::function<void()> calls;
        // Expected mask. Textures and uniform blocks have one bit per shader stage, reached by
        // shifting the group by the stage number; the other groups are shared by all stages.
        uint32_t groups;
    } cases[] = {
        {"colour buffer",
         [&] {
             call("GX2SetColorBuffer", ctx({kSurface, 1}));
         },
         kGroupTargets},
        {"colour buffer past 7",
         [&] {
             call("GX2SetColorBuffer", ctx({kSurface, 8}));
         },
         0},
        {"depth buffer", [&] { call("GX2SetDepthBuffer", ctx({kSurface})); }, kGroupTargets},
        {"vertex shader, looked up at every draw", [&] { call("GX2SetVertexShader", ctx({kData + 0x800})); },
         0},
        {"pixel shader, looked up at every draw", [&] { call("GX2SetPixelShader", ctx({kData + 0x900})); },
         0},
        {"fetch shader", [&] { call("GX2SetFetchShader", ctx({0})); }, kGroupVertexInputs},
        {"attribute buffer",
         [&] {
             call("GX2SetAttribBuffer", ctx({3, 64, 16, kData}));
         },
         kGroupVertexInputs},
        {"attribute index 20",
         [&] {
             call("GX2SetAttribBuffer", ctx({20, 64, 16, kData}));
         },
         0},
        {"pixel texture",
         [&] {
             call("GX2SetPixelTexture", ctx({kSurface, 17}));
         },
         kGroupTextures << kStagePixel},
        {"pixel sampler",
         [&] {
             call("GX2SetPixelSampler", ctx({kSampler, 3}));
         },
         kGroupTextures << kStagePixel},
        {"null sampler",
         [&] {
             call("GX2SetPixelSampler", ctx({0, 3}));
         },
         0},
        {"vertex uniforms",
         [&] {
             call("GX2SetVertexUniformBlock", ctx({1, 16, kData}));
         },
         kGroupUniformBlocks << kStageVertex},
        {"pixel uniforms",
         [&] {
             call("GX2SetPixelUniformBlock", ctx({1, 16, kData}));
         },
         kGroupUniformBlocks << kStagePixel},
        {"geometry uniforms",
         [&] {
             call("GX2SetGeometryUniformBlock", ctx({1, 16, kData}));
         },
         kGroupUniformBlocks << kStageGeometry},
        {"uniform location 16",
         [&] {
             call("GX2SetPixelUniformBlock", ctx({16, 16, kData}));
         },
         0},
        {"viewport", [&] { call("GX2SetViewport", viewport); }, kGroupFixed},
        {"alpha test",
         [&] {
             call("GX2SetAlphaTest", ctx({1, 3}));
         },
         kGroupFixed},
        {"polygon control",
         [&] {
             call("GX2SetPolygonControl", ctx({1, 0, 1, 0, 0, 0, 1, 0}));
         },
         kGroupFixed},
        {"depth stencil",
         [&] {
             call("GX2SetDepthStencilControl", ctx({1, 1, 3, 0, 0, 7, 0, 0}));
         },
         kGroupFixed},
        {"geometry shader, not in use", [&] { call("GX2SetGeometryShader", ctx({0x5000})); }, 0},
        {"geometry mode: the shader reaches the state, no group",
         [&] { call("GX2SetShaderModeEx", ctx({2})); }, 0},
        {"a texture and a uniform block",
         [&] {
             // Two setters before one draw: their bits are joined in a single mask.
             call("GX2SetPixelTexture", ctx({kSurface, 0}));
             call("GX2SetPixelUniformBlock", ctx({0, 16, kData}));
         },
         (kGroupTextures | kGroupUniformBlocks) << kStagePixel},
    };
    // The cases share one draw state and run in order. The geometry mode case needs the shader
    // that the case before it set.
    for (const auto& c : cases) {
        EXPECT_EQ(written_by(c.calls), c.groups) << c.name;
        // An empty draw after each case shows that the mask is used up by one draw, and leaves
        // nothing over for the next case.
        EXPECT_EQ(written_by([] {}), 0u) << "the draw after " << c.name;
    }
    EXPECT_FALSE(renderer->unlocked_call);
}

// A write after many identical draws is seen by the next draw; writes made while no renderer
// draws wait for the renderer's next draw.
TEST_F(FrontEnd, AWriteAfterRepeatedDrawsOrWithoutARendererReachesTheNextDraw) {
    using namespace tnrx::gfx;
    for (int i = 0; i < 10; ++i) call("GX2DrawEx", ctx({4, 3, 0, 1}));
    EXPECT_EQ(renderer->written[9], 0u);
    call("GX2SetPixelTexture", ctx({kSurface, 2}));
    call("GX2DrawEx", ctx({4, 3, 0, 1}));
    EXPECT_EQ(renderer->written.back(), kGroupTextures << kStagePixel);
    // Moving the owner keeps the object alive, so the fixture's renderer pointer stays good while
    // no renderer is installed.
    std::unique_ptr<Renderer> held = std::move(gx2().renderer);
    call("GX2SetDepthBuffer", ctx({kSurface}));
    // This draw reaches no renderer, so it must not use up the group that GX2SetDepthBuffer wrote.
    call("GX2DrawEx", ctx({4, 3, 0, 1}));
    gx2().renderer = std::move(held);
    call("GX2DrawEx", ctx({4, 3, 0, 1}));
    EXPECT_EQ(renderer->written.back(), kGroupTargets);
}

// A renderer put back after another one drew sees every group written since its own last
// draw, also those the other renderer already drew with; the other one, put back in turn,
// sees the writes made while it was away.
TEST_F(FrontEnd, ARendererThatComesBackSeesWhatWasWrittenWhileAnotherDrew) {
    using namespace tnrx::gfx;
    const struct {
        const char* name;
        std::function<void()> write;
        uint32_t group;
    } cases[] = {
        {"pixel texture",
         [&] {
             call("GX2SetPixelTexture", ctx({kSurface, 0}));
         },
         kGroupTextures << kStagePixel},
        {"pixel uniforms",
         [&] {
             call("GX2SetPixelUniformBlock", ctx({0, 16, kData}));
         },
         kGroupUniformBlocks << kStagePixel},
        {"attribute buffer",
         [&] {
             call("GX2SetAttribBuffer", ctx({0, 64, 16, kData}));
         },
         kGroupVertexInputs},
        {"colour buffer",
         [&] {
             call("GX2SetColorBuffer", ctx({kSurface, 0}));
         },
         kGroupTargets},
        {"depth control",
         [&] {
             call("GX2SetDepthOnlyControl", ctx({1, 1, 3}));
         },
         kGroupFixed},
    };
    // The plain pointers name the two renderers for the whole test. Swapping moves only the
    // ownership between gx2() and away, so both stay valid.
    RecordingRenderer* first = renderer;
    std::unique_ptr<Renderer> away = std::make_unique<RecordingRenderer>();
    auto* second = static_cast<RecordingRenderer*>(away.get());
    const auto swap_renderers = [&] { std::swap(away, gx2().renderer); };
    const auto draw = [&] { call("GX2DrawEx", ctx({4, 3, 0, 1})); };
    draw();
    swap_renderers();
    draw();  // each renderer's first draw: all written
    // Each round starts and ends with the second renderer installed. One shared mask cleared by
    // every draw would fail here, since the draw of one renderer would hide the write from the
    // other.
    for (const auto& c : cases) {
        swap_renderers();  // the first one back
        draw();
        // Nothing was written since this renderer's last draw, so coming back is no reason by
        // itself to be told of a group.
        EXPECT_EQ(first->written.back(), 0u) << c.name;
        swap_renderers();
        c.write();
        draw();
        EXPECT_EQ(second->written.back(), c.group) << c.name;
        swap_renderers();
        draw();
        // The second renderer has already drawn with this write, yet the first one has not seen
        // it.
        EXPECT_EQ(first->written.back(), c.group) << c.name << ": the first renderer back";
        draw();
        EXPECT_EQ(first->written.back(), 0u) << c.name;
        // The same check the other way round: written and drawn while the first is installed, then
        // seen by the second.
        c.write();
        draw();
        swap_renderers();
        draw();
        EXPECT_EQ(second->written.back(), c.group) << c.name << ": the second renderer back";
        EXPECT_EQ(first->written.back(), c.group) << c.name;
    }
    // Puts the fixture's own renderer back. What is left in away is destroyed at the end of the
    // test, and that must be the second one.
    swap_renderers();
    EXPECT_EQ(gx2().renderer.get(), first);
}

// The report is made at an exit limit while guest threads may still draw: the renderer's
// counters and the frame lists are read under the GX2 lock.
TEST_F(FrontEnd, StatisticsLines) {
    call("GX2DrawEx", ctx({4, 3, 0, 1}));
    testing::internal::CaptureStdout();
    tnrx::gfx::gx2_print_statistics();
    const std::string out = testing::internal::GetCapturedStdout();
    // The two literals join into one string, so the lines have to follow each other directly. The
    // draw counts in the total, but no swap has ended its frame, so the last frame still shows 0
    // draws.
    EXPECT_NE(
        out.find("renderer: recorded\ngx2: 1 draws, 0 clears, 0 surface copies, 0 display-list commands "
                 "replayed; last frame 0 draws, TV image 0x0\ngx2: CPU surface work"),
        std::string::npos)
        << out;
    EXPECT_EQ(renderer->calls.back(), "statistics");
    // The renderer notes a call made without the lock, so this covers its statistics call as well
    // as the draw.
    EXPECT_FALSE(renderer->unlocked_call);
}

}  // namespace
