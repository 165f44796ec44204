// Draws on lavapipe: a textured triangle read back from its colour target, the skip
// reasons with their counts, the rendering scope kept across draws, and texture binding
// (placeholders, render targets as textures, snapshots, freshness, view mappings, samplers).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

#include "gfx/gx2/draw_state_internal.h"
#include "gfx/gx2/gx2_handlers.h"
#include "gfx/gx2/gx2_state.h"
#include "gfx/renderer/draw/pipeline_selection.h"
#include "gfx/renderer/draw/recorded_bindings.h"
#include "gfx/renderer/draw/rendering_scope.h"
#include "gfx/renderer/draw/stage_sets.h"
#include "gfx/renderer/draw/texture_binding.h"
#include "latte/cache/shader_cache.h"
#include "latte/compile/glsl_compile.h"
#include "runtime/memory/guest_memory.h"
#include "tests/gfx/renderer/renderer_fixture.h"

using namespace tnrx;

using namespace tnrx::gfx;
using tnrx::test::RendererWorld;

namespace {

const char* kVertex = R"(#version 450
layout(location = 0) in uvec4 a0;
void main() { gl_Position = vec4(uintBitsToFloat(a0.xy), 0.0, 1.0); }
)";

const char* kPixel = R"(#version 450
layout(set = 1, binding = 0) uniform U0 { vec4 colour; } u0;
layout(set = 1, binding = 32) uniform sampler2D s0;
layout(location = 0) out vec4 o;
void main() { o = u0.colour * texture(s0, vec2(0.5)); }
)";

std::vector<uint8_t> spirv_bytes(const std::string& glsl, int stage) {
    std::string error;
    const std::vector<uint32_t> words =
        tnrx::latte::compile_glsl_to_spirv(glsl, stage, "test", false, &error);
    EXPECT_FALSE(words.empty()) << error;
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

constexpr uint32_t kVsObject = 0x1000, kPsObject = 0x2000, kVsProgram = 0x3000, kPsProgram = 0x3100;
constexpr uint32_t kVertices = 0x4000, kUniforms = 0x5000, kTarget = 0x100000, kTexture = 0x200000;
constexpr uint32_t kRegisterBytes[2] = {208, 164};

void put_be32(uint8_t* p, uint32_t v) {
    for (int b = 0; b < 4; ++b) p[b] = uint8_t(v >> (24 - 8 * b));
}

uint32_t float_bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

}  // namespace

class DrawWorld : public RendererWorld {
protected:
    DrawState state;
    DrawParams params;
    GroupWrites history;  // what a front end would note of the writes to the draws' state
    uint64_t vs_key = 0, ps_key = 0;

    void SetUp() override {
        RendererWorld::SetUp();
        if (!vk) return;
        vs_key = place_object(0, kVsObject, kVsProgram, 0);
        ps_key = place_object(1, kPsObject, kPsProgram, 0x1);
        put(vs_key, 0, kVertex, "input 0\n");
        put(ps_key, 1, kPixel, "ubo 0 1\nsampler 0 1\n");
        // Three corners around the centre, none near the corners of the target.
        const float corners[6] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.0f, 0.6f};
        for (int i = 0; i < 6; ++i) put_be32(&guest[kVertices + 4 * i], float_bits(corners[i]));
        // Uniform blocks hold host-order words.
        const float colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
        std::memcpy(&guest[kUniforms], colour, 16);
        // A tiled 4x4 texture of one colour (texel order does not matter for it).
        const SurfaceDesc tex = laid_out(kTexture, 4, 4, 0x1A, 4);
        for (uint32_t i = 0; i < tex.image_size; i += 4) {
            guest[kTexture + i] = 0xFF, guest[kTexture + i + 1] = 0xFF, guest[kTexture + i + 2] = 0x80;
            guest[kTexture + i + 3] = 0xFF;
        }
        state.vs = kVsObject, state.ps = kPsObject;
        state.attribs.push_back({{0, 0, 0, 0x0D, 0, 0, 0x00010203, 2}});
        state.vertex_buffers[0] = {kVertices, 24, 8};
        state.stages[1].uniform_blocks[0] = {kUniforms, 16};
        state.stages[1].textures[0] = {tex, 0x00010203, true};
        state.stages[1].samplers[0].valid = true;
        state.color_buffers[0] = target(kTarget, 64, 64);
        state.color_valid[0] = true;
        float vp[6] = {0, 0, 64, 64, 0, 1};
        std::memcpy(state.viewport, vp, sizeof vp);
        params.mode = 4, params.count = 3;
        const float clear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        ASSERT_TRUE(vk->clear_color(state.color_buffers[0], clear));
    }

    static SurfaceDesc target(uint32_t image, uint32_t w, uint32_t h) {
        return laid_out(image, w, h, 0x1A, 4);
    }

    uint64_t place_object(uint32_t stage, uint32_t object, uint32_t program, uint32_t output_mask) {
        const uint32_t r = kRegisterBytes[stage];
        for (uint32_t i = 0; i < r; ++i) guest[object + i] = uint8_t(i * 7 + stage + 1);
        if (stage == 1) put_be32(&guest[object + 148], output_mask);
        put_be32(&guest[object + r], 16);
        put_be32(&guest[object + r + 4], program);
        for (uint32_t i = 0; i < 16; ++i) guest[program + i] = uint8_t(0x40 + i + stage);
        const uint64_t key =
            tnrx::latte::shader_key_update(tnrx::latte::kShaderKeyBasis, guest.data() + object, r);
        return tnrx::latte::shader_key_update(key, guest.data() + program, 16);
    }

    void put(uint64_t key, uint32_t stage, const std::string& glsl, const std::string& meta) {
        const std::string name = tnrx::latte::shader_cache_name(key, stage);
        const std::vector<uint8_t> spv = spirv_bytes(glsl, int(stage));
        std::ofstream(folder / "shaders" / (name + ".spv"), std::ios::binary)
            .write(reinterpret_cast<const char*>(spv.data()), std::streamsize(spv.size()));
        std::ofstream(folder / "shaders" / (name + ".meta")) << meta;
    }

    std::vector<uint8_t> pixels(uint32_t address, uint32_t& w) {
        std::vector<uint8_t> rgba;
        uint32_t h = 0;
        EXPECT_TRUE(vk->read_render_target(address, rgba, w, h));
        return rgba;
    }
    static std::vector<int> at(const std::vector<uint8_t>& rgba, uint32_t w, uint32_t x, uint32_t y) {
        const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
        return {p[0], p[1], p[2]};
    }
    std::vector<int> centre_of_target() {
        uint32_t w = 0;
        const std::vector<uint8_t> rgba = pixels(kTarget, w);
        return at(rgba, w, 32, 32);
    }
};

TEST_F(DrawWorld, ATexturedTriangleLandsInItsTarget) {
    vk->draw(state, params);
    EXPECT_EQ(vk->counters().draws(), 1u);
    EXPECT_EQ(vk->counters().skipped(), 0u);
    uint32_t w = 0;
    const std::vector<uint8_t> rgba = pixels(kTarget, w);
    ASSERT_EQ(w, 64u);
    // uniform (1, 0.5, 0.25) x texel (1, 1, 0.5)
    EXPECT_EQ(at(rgba, w, 32, 32), (std::vector<int>{255, 128, 32}));
    for (auto [x, y] : {std::pair{0u, 0u}, {63u, 0u}, {0u, 63u}, {63u, 63u}})
        EXPECT_EQ(at(rgba, w, x, y), (std::vector<int>{64, 128, 191})) << x << "," << y;
    EXPECT_NE(vk->statistics().find("1 draws, 0 skipped"), std::string::npos) << vk->statistics();
}

TEST_F(DrawWorld, SkippedDrawsAreCountedByReason) {
    struct Case {
        const char* reason;
        std::function<void(DrawState&, DrawParams&, VkRenderer&)> change;
    };
    const std::vector<Case> cases = {
        {"shader missing", [](DrawState& s, DrawParams&, VkRenderer&) { s.ps = 0x7000; }},
        {"shader missing", [](DrawState& s, DrawParams&, VkRenderer&) { s.gs = 0x7000; }},
        {"TNRX_RENDER_DEBUG: non-GS draw",
         [](DrawState&, DrawParams&, VkRenderer& r) { r.set_render_debug(8); }},
        {"vertex range too large", [](DrawState&, DrawParams& p, VkRenderer&) { p.count = 0x400002; }},
        {"no render target",
         [](DrawState& s, DrawParams&, VkRenderer&) {
             s.color_valid[0] = false;
             s.depth_valid = true;
             s.depth_buffer = laid_out(0x300000, 64, 64, 0x11, 4);
         }},
    };
    for (const Case& c : cases) {
        DrawState s = state;
        DrawParams p = params;
        vk->set_render_debug(0);
        const uint64_t before = vk->counters().skips(c.reason);
        c.change(s, p, *vk);
        vk->draw(s, p);
        EXPECT_EQ(vk->counters().skips(c.reason), before + 1) << c.reason;
    }
    EXPECT_EQ(vk->counters().draws(), 0u);
    EXPECT_EQ(vk->counters().skipped(), cases.size());
    // Two 32-bit indices 5 and 5 + 0x400001 span too many vertices although only two are drawn.
    put_be32(&guest[0x6000], 5);
    put_be32(&guest[0x6004], 5 + 0x400001);
    DrawParams indexed = params;
    indexed.indexed = 1, indexed.index_type = 9, indexed.index_buffer = 0x6000, indexed.count = 2,
    indexed.mode = 2;
    const uint64_t too_large = vk->counters().skips("vertex range too large");
    vk->draw(state, indexed);
    EXPECT_EQ(vk->counters().skips("vertex range too large"), too_large + 1);
    // Count or instances 0 record nothing and are not counted.
    DrawParams none = params;
    none.count = 0;
    vk->draw(state, none);
    none = params;
    none.instances = 0;
    vk->draw(state, none);
    EXPECT_EQ(vk->counters().draws() + vk->counters().skipped(), cases.size() + 1);
}

namespace {

// The renderer's placement, failing from its allow-th call on.
class FailingPlacement final : public GpuPlacement {
public:
    FailingPlacement(GpuPlacement& real, int allow) : real_(real), allow_(allow) {}
    StreamSpan stream_alloc(uint64_t size, uint64_t alignment) override {
        return allow_-- > 0 ? real_.stream_alloc(size, alignment) : StreamSpan{};
    }
    StreamSpan arena_alloc(const void* data, uint64_t size, VkPipelineStageFlags2 stage,
                           VkAccessFlags2 access) override {
        return allow_-- > 0 ? real_.arena_alloc(data, size, stage, access) : StreamSpan{};
    }
    uint64_t frame_counter() const override { return real_.frame_counter(); }

private:
    GpuPlacement& real_;
    int allow_;
};

}  // namespace

// Draws abandoned past the shader lookup are counted under their reason, reported, and
// numbered in the draw dump as every other counted draw.
TEST_F(DrawWorld, DrawsAbandonedForMemoryOrIndicesAreCountedAndNumbered) {
    // 32-bit big-endian indices 0, 1, 2 (a triangle list).
    for (uint32_t i = 0; i < 3; ++i) put_be32(&guest[0x6000 + 4 * i], i);
    DrawParams indexed = params;
    indexed.indexed = 1, indexed.index_type = 9, indexed.index_buffer = 0x6000;
    DrawParams outside = indexed;
    outside.index_buffer = 0xFFFFFFF8u;
    DrawParams rectangles = params;
    rectangles.mode = 0x11;
    DrawParams many = params;
    many.instances = 0x400002;
    DrawState per_instance = state;
    per_instance.attribs[0].words[4] = 1;
    struct Case {
        const char* reason;  // null: drawn
        const DrawState* state;
        const DrawParams* params;
        int allow;  // placements that succeed
    };
    const Case cases[] = {
        {nullptr, &state, &params, 100},
        {"indices outside guest memory", &state, &outside, 100},
        {"vertex stream not placed", &state, &params, 0},
        {"rectangle expansion not placed", &state, &rectangles, 1},
        {"instance count too large", &per_instance, &many, 100},
        {"instance stream not placed", &per_instance, &params, 0},
        {"index buffer not placed", &state, &indexed, 1},
        {nullptr, &state, &indexed, 100},
    };
    vk->set_draw_dump(true);
    uint64_t number = 0;
    for (const Case& c : cases) {
        vk->flush_draw_caches();  // every case converts and places its data again
        FailingPlacement failing(vk->placement(), c.allow);
        vk->set_draw_placement(&failing);
        vk->draw(*c.state, *c.params);
        vk->set_draw_placement(nullptr);
        ++number;
        EXPECT_EQ(vk->counters().draws() + vk->counters().skipped(), number)
            << (c.reason ? c.reason : "drawn");
        if (c.reason) {
            EXPECT_EQ(vk->counters().skips(c.reason), 1u) << c.reason;
        }
    }
    EXPECT_EQ(vk->counters().draws(), 2u);
    const std::string report = vk->statistics();
    for (const Case& c : cases)
        if (c.reason) {
            EXPECT_NE(report.find(std::string("\n  skipped 1: ") + c.reason), std::string::npos) << report;
        }
    // Blocks for the draws that got past their vertex stream, under their count so far.
    const std::string dump = vk->take_draw_dump();
    std::vector<std::string> numbers;
    for (size_t at = dump.find("draw "); at != std::string::npos; at = dump.find("\ndraw ", at + 1))
        numbers.push_back(dump.substr(dump[at] == '\n' ? at + 6 : at + 5, 1));
    EXPECT_EQ(numbers, (std::vector<std::string>{"0", "4", "5", "6", "7"})) << dump;
    vk->end_frame();
}

TEST_F(DrawWorld, TooManyInputsAreSkippedAfterTheirSets) {
    std::string vs = "#version 450\n", meta;
    for (int i = 0; i < 33; ++i) {
        vs += "layout(location = " + std::to_string(i) + ") in uvec4 a" + std::to_string(i) + ";\n";
        meta += "input " + std::to_string(i) + "\n";
    }
    vs += "void main() { gl_Position = vec4(0";
    for (int i = 0; i < 33; ++i) vs += " + float(a" + std::to_string(i) + ".x)";
    vs += "); }\n";
    put(place_object(0, 0x7000, 0x7400, 0), 0, vs, meta);
    state.vs = 0x7000;
    vk->draw(state, params);
    EXPECT_EQ(vk->counters().skips("too many attributes"), 1u);
}

TEST_F(DrawWorld, OnlyWrittenTargetsAreAttachedAndScopesAreShared) {
    // Output mask of target 2 only: slots 0 and 1 stay empty below it.
    put(place_object(1, kPsObject, kPsProgram, 0x100), 1, kPixel, "ubo 0 1\nsampler 0 1\n");
    for (int i = 1; i < 3; ++i) {
        state.color_buffers[i] = target(kTarget + 0x10000 * uint32_t(i + 1), 64, 64);
        state.color_valid[i] = true;
    }
    vk->draw(state, params);
    EXPECT_EQ(vk->counters().draws(), 1u);
    EXPECT_EQ(vk->pipeline_selection().key().color_count, 3u);
    EXPECT_EQ(vk->pipeline_selection().key().color_formats[0], 0u);
    EXPECT_EQ(vk->pipeline_selection().key().color_formats[1], 0u);
    EXPECT_NE(vk->pipeline_selection().key().color_formats[2], 0u);
    // A second identical draw continues the same rendering: no barrier, no new pass.
    const uint64_t barriers = vk->counters().barriers();
    vk->draw(state, params);
    EXPECT_EQ(vk->counters().draws(), 2u);
    EXPECT_EQ(vk->counters().barriers(), barriers);
    EXPECT_TRUE(vk->scope().is_open());
    EXPECT_EQ(vk->pipeline_map().size(), 1u);
    vk->end_frame();
}

TEST_F(DrawWorld, UniformBlocksOutsideGuestMemoryStayZero) {
    // The block's range crosses the 4 GB end: not read (the host buffer is far smaller).
    state.stages[1].uniform_blocks[0] = {0xFFFFFFF8u, 16};
    vk->draw(state, params);
    uint32_t w = 0;
    const std::vector<uint8_t> rgba = pixels(kTarget, w);
    EXPECT_EQ(at(rgba, w, 32, 32), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(vk->counters().draws(), 1u);
}

TEST_F(DrawWorld, TheDrawDumpDescribesTheDraw) {
    vk->set_draw_dump(true);
    vk->draw(state, params);
    const std::string text = vk->take_draw_dump();
    EXPECT_EQ(text.rfind("draw 0: mode 4 count 3", 0), 0u) << text;
    EXPECT_TRUE(vk->take_draw_dump().empty());
}

TEST_F(DrawWorld, TexturesAreHashedEachFrameAndUploadedOnlyWhenChanged) {
    vk->draw(state, params);
    EXPECT_EQ(vk->counters().uploads(), 1u);
    EXPECT_EQ(vk->texture_images().images().size(), 1u);
    vk->end_frame();
    // Same bytes written again: hashed in the next frame, not uploaded.
    vk->draw(state, params);
    EXPECT_EQ(vk->counters().texture_hashes(), 2u);
    EXPECT_EQ(vk->counters().uploads(), 1u);
    // Only once per frame.
    vk->draw(state, params);
    EXPECT_EQ(vk->counters().texture_hashes(), 2u);
    vk->end_frame();
    guest[kTexture] = 0x10;
    vk->draw(state, params);
    EXPECT_EQ(vk->counters().uploads(), 2u);
    vk->end_frame();
}

// Dumping switched on while a texture is in use dumps it once in the following frames,
// also when the write watch sees none of its pages written; otherwise the watch still
// spares the hash.
TEST_F(DrawWorld, SwitchingDumpsOnDumpsTexturesInUseOnce) {
    for (const bool watched : {false, true}) {
        std::optional<GuestMemory> memory;  // outlives the renderer made over it
        std::unique_ptr<Renderer> watched_owner;
        VkRenderer* r = vk;
        if (watched) {
            memory.emplace();
            ASSERT_TRUE(memory->commit_guest_range(0, uint32_t(guest.size())));
            std::memcpy(memory->base, guest.data(), guest.size());
            std::string error;
            create_vk_renderer(watched_owner, *presenter.vulkan_context(), memory->base, folder / "shaders",
                               &error);
            ASSERT_TRUE(watched_owner) << error;
            r = static_cast<VkRenderer*>(watched_owner.get());
        }
        r->mutable_texture_packs().start(
            TexturePackSettings{{}, true, false, folder / (watched ? "watched" : "plain")});
        for (int frame = 0; frame < 3; ++frame) r->draw(state, params), r->end_frame();
        if (watched) {
            // The copy into guest memory may still be reported: two more passes of the
            // watch, and one frame that takes it in.
            const uint64_t passes = memory->watch_passes.load() + 2;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (memory->watch_passes.load() < passes && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_GE(memory->watch_passes.load(), passes) << "write watch stalled";
            r->draw(state, params), r->end_frame();
        }
        const uint64_t hashes = r->counters().texture_hashes(), uploads = r->counters().uploads();
        r->set_texture_dumping(true);
        for (int frame = 0; frame < 4; ++frame) r->draw(state, params), r->end_frame();
        EXPECT_EQ(r->dumped_textures(), 1u) << (watched ? "with" : "without") << " the write watch";
        EXPECT_EQ(r->counters().uploads() - uploads, 1u);
        EXPECT_EQ(r->counters().texture_hashes() - hashes, watched ? 1u : 4u);
    }
}

// A texture the device cannot make binds the placeholder and leaves nothing in the cache:
// the write watch, rebuilt when the next texture comes, reads every cached image.
TEST_F(DrawWorld, ATextureTooLargeToMakeLeavesTheWriteWatchWhole) {
    GuestMemory memory;  // outlives the renderer made over it
    ASSERT_TRUE(memory.commit_guest_range(0, uint32_t(guest.size())));
    std::memcpy(memory.base, guest.data(), guest.size());
    std::unique_ptr<Renderer> owner;
    std::string error;
    create_vk_renderer(owner, *presenter.vulkan_context(), memory.base, folder / "shaders", &error);
    ASSERT_TRUE(owner) << error;
    auto* r = static_cast<VkRenderer*>(owner.get());
    DrawState huge = state;
    huge.stages[1].textures[0].surface.width = 1u << 20;
    r->draw(huge, params);
    EXPECT_TRUE(r->texture_images().images().empty());
    r->draw(state, params), r->end_frame();
    r->draw(state, params), r->end_frame();
    EXPECT_EQ(r->texture_images().images().size(), 1u);
    EXPECT_EQ(r->counters().draws(), 3u);
}

// Draws that go back and forth between textures that differ in one field of their
// description, and between blend states, each get their own image and pipeline again.
TEST_F(DrawWorld, AlternatingTexturesAndPipelinesBindTheirOwn) {
    const auto variant = [&](int i) {
        DrawState s = state;
        TextureSlot& t = s.stages[1].textures[0];
        if (i == 1) t.surface.swizzle ^= 0x100;
        if (i == 2) t.surface.pitch += 32, t.surface.image_size += 32 * t.surface.height * 4;
        if (i == 3) t.surface.image += 0x1000;
        s.blend_enable_mask = i & 1;
        s.blend[0].color_dst = uint32_t(i / 2);
        return s;
    };
    VkDescriptorImageInfo first[4] = {};
    VkPipeline pipelines[4] = {};
    for (int round = 0; round < 3; ++round)
        for (int i : {0, 1, 2, 3, 2, 0, 3, 1}) {
            const DrawState s = variant(i);
            vk->draw(s, params);
            VkDescriptorImageInfo image{};
            ASSERT_TRUE(vk->describe_sampler(s.stages[1], 0, 1, image));
            if (!first[i].imageView) first[i] = image, pipelines[i] = vk->recorded().bound_pipeline();
            EXPECT_EQ(image.imageView, first[i].imageView) << "variant " << i << " round " << round;
            EXPECT_EQ(vk->recorded().bound_pipeline(), pipelines[i]) << "variant " << i << " round " << round;
        }
    EXPECT_EQ(vk->texture_images().images().size(), 4u);
    EXPECT_EQ(vk->pipeline_map().size(), 4u);
    for (int i = 1; i < 4; ++i) EXPECT_NE(pipelines[i], pipelines[0]);
    vk->end_frame();
}

TEST_F(DrawWorld, SlotsWithoutTexturesAndRenderTargetsBindTheRightImage) {
    // Width 0: the 2-D placeholder; no texture image is made.
    DrawState s = state;
    s.stages[1].textures[0].surface.width = 0;
    vk->draw(s, params);
    EXPECT_EQ(vk->texture_images().images().size(), 0u);
    uint32_t w = 0;
    std::vector<uint8_t> rgba = pixels(kTarget, w);
    EXPECT_EQ(at(rgba, w, 32, 32), (std::vector<int>{0, 0, 0}));  // the placeholder is black
    // A render target at the texture's address is sampled directly in a later draw...
    const float red[4] = {1, 0, 0, 1};
    const SurfaceDesc other = target(0x400000, 16, 16);
    ASSERT_TRUE(vk->clear_color(other, red));
    s = state;
    s.stages[1].textures[0].surface = other;
    vk->draw(s, params);
    EXPECT_EQ(vk->texture_images().images().size(), 0u);
    rgba = pixels(kTarget, w);
    EXPECT_EQ(at(rgba, w, 32, 32), (std::vector<int>{255, 0, 0}));
    // ...and through a snapshot when the same draw renders into it.
    s.stages[1].textures[0].surface = state.color_buffers[0];
    vk->draw(s, params);
    EXPECT_NE(vk->target_map().at(kTarget)->snapshot, nullptr);
    EXPECT_EQ(vk->counters().draws(), 3u);
}

TEST(TextureMapping, SelectorsComposeWithTheFormatSwizzle) {
    const VkComponentMapping identity{};
    const VkComponentMapping m = texture_component_mapping(0x03020100, identity);
    EXPECT_EQ(m.r, VK_COMPONENT_SWIZZLE_A);
    EXPECT_EQ(m.g, VK_COMPONENT_SWIZZLE_B);
    EXPECT_EQ(m.b, VK_COMPONENT_SWIZZLE_G);
    EXPECT_EQ(m.a, VK_COMPONENT_SWIZZLE_R);
    const VkComponentMapping z = texture_component_mapping(0x04040405, identity);
    EXPECT_EQ(z.r, VK_COMPONENT_SWIZZLE_ZERO);
    EXPECT_EQ(z.b, VK_COMPONENT_SWIZZLE_ZERO);
    EXPECT_EQ(z.a, VK_COMPONENT_SWIZZLE_ONE);
    EXPECT_EQ(texture_component_mapping(0x00090203, identity).g, VK_COMPONENT_SWIZZLE_G);
    // Through a format that reads its red from blue.
    const VkComponentMapping bgra{VK_COMPONENT_SWIZZLE_B, VK_COMPONENT_SWIZZLE_IDENTITY,
                                  VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_IDENTITY};
    const VkComponentMapping f = texture_component_mapping(0x00010203, bgra);
    EXPECT_EQ(f.r, VK_COMPONENT_SWIZZLE_B);
    EXPECT_EQ(f.g, VK_COMPONENT_SWIZZLE_G);
    EXPECT_EQ(f.b, VK_COMPONENT_SWIZZLE_R);
}

TEST_F(DrawWorld, SamplersOfUnfilterableFormatsAreNearest) {
    const uint32_t linear[3] = {(1u << 14) | (1u << 15) | (2u << 16), 0x0000FF00, 0};
    ASSERT_NE(vk->get_sampler(linear, false, VK_FORMAT_R32_UINT), VK_NULL_HANDLE);
    EXPECT_EQ(vk->texture_images().samplers().count({1u << 16, 0x0000FF00u, 0u, false}), 1u);
    ASSERT_NE(vk->get_sampler(linear, false, VK_FORMAT_R8G8B8A8_UNORM), VK_NULL_HANDLE);
    EXPECT_EQ(vk->texture_images().samplers().count({linear[0], 0x0000FF00u, 0u, false}), 1u);
}

TEST_F(DrawWorld, ShadowSamplingOfAColourTargetReadsADepthCopy) {
    const char* shadow = R"(#version 450
layout(set = 1, binding = 32) uniform sampler2DShadow s0;
layout(location = 0) out vec4 o;
void main() { o = vec4(texture(s0, vec3(0.5, 0.5, 0.5))); }
)";
    put(place_object(1, 0x7000, 0x7400, 0x1), 1, shadow, "sampler 0 6\n");
    const float zero[4] = {0, 0, 0, 0};
    const SurfaceDesc other = target(0x400000, 16, 16);
    ASSERT_TRUE(vk->clear_color(other, zero));
    state.ps = 0x7000;
    state.stages[1].textures[0].surface = other;
    vk->draw(state, params);
    GpuImage& rt = *vk->target_map().at(0x400000);
    ASSERT_NE(rt.depth_copy, nullptr);
    EXPECT_EQ(rt.write_count_seen, rt.write_count);
    // Not written since: the copy is not refreshed (no copy command, so no barrier on it).
    const uint32_t layout = rt.layout;
    vk->draw(state, params);
    EXPECT_EQ(rt.layout, layout);
    // Written again (cleared): refreshed.
    ASSERT_TRUE(vk->clear_color(other, zero));
    EXPECT_NE(rt.write_count_seen, rt.write_count);
    vk->draw(state, params);
    EXPECT_EQ(rt.write_count_seen, rt.write_count);
    EXPECT_EQ(vk->counters().draws(), 3u);
}

TEST_F(DrawWorld, DrawsOfOneFrameKeepTheirOwnUniformsViewportsAndTextures) {
    // Three draws into three columns of the target. The second rewrites the uniform block at
    // the same address (a set kept from the first draw would show the old colour); the third
    // follows a clear of another target recorded in between, with the old bytes back and a
    // second texture of another colour.
    const SurfaceDesc other = target(0x180000, 16, 16);
    const float clear[4] = {0, 0, 0, 1};
    const float first[4] = {1.0f, 0.5f, 0.25f, 1.0f}, second[4] = {0.5f, 1.0f, 1.0f, 1.0f};
    const SurfaceDesc grey = laid_out(0x220000, 4, 4, 0x1A, 4);
    std::memset(&guest[grey.image], 0x80, grey.image_size);
    auto column = [&](int c) {
        const float vp[6] = {float(c) * 21.0f, 0, 21, 64, 0, 1};
        std::memcpy(state.viewport, vp, sizeof vp);
    };
    column(0);
    vk->draw(state, params);
    std::memcpy(&guest[kUniforms], second, 16);
    column(1);
    vk->draw(state, params);
    ASSERT_TRUE(vk->clear_color(other, clear));
    std::memcpy(&guest[kUniforms], first, 16);
    state.stages[1].textures[0] = {grey, 0x00010203, true};
    column(2);
    vk->draw(state, params);
    EXPECT_EQ(vk->counters().draws(), 3u);
    uint32_t w = 0;
    const std::vector<uint8_t> rgba = pixels(kTarget, w);
    ASSERT_EQ(w, 64u);
    EXPECT_EQ(at(rgba, w, 10, 32), (std::vector<int>{255, 128, 32}));   // first x texel (1, 1, 0.5)
    EXPECT_EQ(at(rgba, w, 31, 32), (std::vector<int>{128, 255, 128}));  // second x texel (1, 1, 0.5)
    EXPECT_EQ(at(rgba, w, 52, 32), (std::vector<int>{128, 64, 32}));    // first x grey (0.5)
}

// Draws alternating between two uniform blocks write one set for each within a frame and
// use it again; a block rewritten in place gets a new set, and the next frame writes its
// sets anew. Each column shows the colour its draw was given.
TEST_F(DrawWorld, AlternatingUniformBlocksWriteEachSetOncePerFrame) {
    constexpr uint32_t kOther = kUniforms + 0x100;
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
    std::memcpy(&guest[kUniforms], red, 16);
    std::memcpy(&guest[kOther], green, 16);
    const auto streamed = [&] { return vk->stage_sets().uniform_bytes_streamed(); };
    const auto draw_column = [&](int c, uint32_t block) {
        const float vp[6] = {float(c) * 12.0f, 0, 12, 64, 0, 1};
        std::memcpy(state.viewport, vp, sizeof vp);
        state.stages[1].uniform_blocks[0] = {block, 16};
        vk->draw(state, params);
    };
    const uint64_t before = streamed();
    for (int c = 0; c < 4; ++c) draw_column(c, c % 2 ? kOther : kUniforms);
    EXPECT_EQ(streamed() - before, 2u * 16) << "one set per block";
    std::memcpy(&guest[kUniforms], blue, 16);
    draw_column(4, kUniforms);
    EXPECT_EQ(streamed() - before, 3u * 16) << "rewritten bytes need their own set";
    uint32_t w = 0;
    const std::vector<uint8_t> rgba = pixels(kTarget, w);
    // The colours times the texture's (1, 1, 0.5).
    const std::vector<int> colours[5] = {{255, 0, 0}, {0, 255, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 128}};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(at(rgba, w, uint32_t(c) * 12 + 6, 32), colours[c]) << "column " << c;
    const uint64_t next = streamed();
    draw_column(0, kUniforms);
    draw_column(1, kOther);
    EXPECT_EQ(streamed() - next, 2u * 16) << "sets do not outlive their frame";
}

// A draw repeated with nothing changed records its dynamic state again once the command
// buffer no longer holds it: in the next frame's buffer, and after another command.
TEST_F(DrawWorld, RepeatedDrawsInANewBufferRecordTheirStateAgain) {
    vk->draw(state, params);
    vk->end_frame();
    const float black[4] = {0, 0, 0, 1};
    ASSERT_TRUE(vk->clear_color(state.color_buffers[0], black));
    vk->draw(state, params);
    EXPECT_EQ(centre_of_target(), (std::vector<int>{255, 128, 32}));
    ASSERT_TRUE(vk->clear_color(state.color_buffers[0], black));
    vk->draw(state, params);
    vk->draw(state, params);
    EXPECT_EQ(centre_of_target(), (std::vector<int>{255, 128, 32}));
    EXPECT_EQ(vk->counters().draws(), 4u);
}

// A shader object whose program address or size words change between draws is another
// shader: here one that is not in the cache, so the draw is skipped rather than drawn with
// the shader found before. With the words back, the first shader draws again.
TEST_F(DrawWorld, ShaderObjectsRewrittenBetweenDrawsAreLookedUpAgain) {
    vk->draw(state, params);
    ASSERT_EQ(vk->counters().draws(), 1u);
    const struct {
        const char* word;
        uint32_t offset, value;
    } cases[] = {{"program", kRegisterBytes[1] + 4, 0x3800}, {"size", kRegisterBytes[1], 32}};
    for (const auto& c : cases) {
        uint8_t saved[4];
        std::memcpy(saved, &guest[kPsObject + c.offset], 4);
        put_be32(&guest[kPsObject + c.offset], c.value);
        const uint64_t missing = vk->counters().skips("shader missing");
        vk->draw(state, params);
        EXPECT_EQ(vk->counters().skips("shader missing"), missing + 1) << c.word;
        std::memcpy(&guest[kPsObject + c.offset], saved, 4);
        const uint64_t drawn = vk->counters().draws();
        vk->draw(state, params);
        EXPECT_EQ(vk->counters().draws(), drawn + 1) << c.word;
    }
    vk->end_frame();
}

// The target at an address that was replaced (another size) or dropped (the destination of
// a copy the renderer cannot make) between two draws is the map's new one, not the last.
TEST_F(DrawWorld, TargetsReplacedOrDroppedBetweenDrawsAreNotReused) {
    const auto drawn_into = [&](uint32_t width) {
        vk->draw(state, params);
        const GpuImage* current = vk->target_map().at(kTarget);
        EXPECT_EQ(vk->scope().color(0), current);
        EXPECT_EQ(current->width, width);
        return current;
    };
    const GpuImage* first = drawn_into(64);
    state.color_buffers[0] = target(kTarget, 32, 32);
    EXPECT_NE(drawn_into(32), first);
    state.color_buffers[0] = target(kTarget, 64, 64);
    EXPECT_EQ(drawn_into(64), first);  // the retired image comes back
    // Not a target at the source: the destination is dropped and made anew by the next draw.
    EXPECT_FALSE(vk->copy_surface(target(0x900000, 64, 64), 0, state.color_buffers[0], 0));
    EXPECT_EQ(vk->target_map().at(kTarget), nullptr);
    drawn_into(64);
    EXPECT_EQ(vk->counters().draws(), 4u);
    vk->end_frame();
}

// Within one frame, a sampler entry whose component selectors or sampler words differ gets
// its own view or sampler, and a render target made at a texture's address is sampled in
// place of the cached texture from the next draw on.
TEST_F(DrawWorld, SamplingChangesWithinTheFrameBindTheirOwnDescriptor) {
    vk->draw(state, params);
    VkDescriptorImageInfo base{};
    ASSERT_TRUE(vk->describe_sampler(state.stages[1], 0, 1, base));
    const struct {
        const char* change;
        uint32_t comp_sel, word0;
        bool same_view, same_sampler;
    } cases[] = {
        {"selectors", 0x03020100, 0, false, true},
        {"sampler word", 0x00010203, 2u << 16, true, false},
        {"neither", 0x00010203, 0, true, true},
    };
    for (const auto& c : cases) {
        DrawState s = state;
        s.stages[1].textures[0].comp_sel = c.comp_sel;
        s.stages[1].samplers[0].words[0] = c.word0;
        vk->draw(s, params);
        VkDescriptorImageInfo got{};
        ASSERT_TRUE(vk->describe_sampler(s.stages[1], 0, 1, got)) << c.change;
        EXPECT_EQ(got.imageView == base.imageView, c.same_view) << c.change;
        EXPECT_EQ(got.sampler == base.sampler, c.same_sampler) << c.change;
    }
    const float red[4] = {1, 0, 0, 1};
    ASSERT_TRUE(vk->clear_color(state.stages[1].textures[0].surface, red));
    vk->draw(state, params);
    EXPECT_EQ(centre_of_target(), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(vk->counters().draws(), 5u);
}

// A draw with fewer colour targets than the one before has the key (and pipeline) it had
// before that one: nothing of the wider draw's targets stays in its key.
TEST_F(DrawWorld, ADrawAfterOneWithMoreTargetsFindsItsOwnPipeline) {
    for (int i = 1; i < 3; ++i) {
        state.color_buffers[i] = target(kTarget + 0x10000 * uint32_t(i + 1), 64, 64);
        state.color_valid[i] = true;
    }
    put(place_object(1, 0x7000, kPsProgram, 0x111), 1, kPixel, "ubo 0 1\nsampler 0 1\n");
    DrawState wide = state;
    wide.ps = 0x7000;
    vk->draw(state, params);
    const VkPipeline narrow = vk->recorded().bound_pipeline();
    const PipelineKey key = vk->pipeline_selection().key();
    vk->draw(wide, params);
    EXPECT_EQ(vk->pipeline_selection().key().color_count, 3u);
    vk->draw(state, params);
    EXPECT_TRUE(vk->pipeline_selection().key() == key);
    EXPECT_EQ(vk->recorded().bound_pipeline(), narrow);
    EXPECT_EQ(vk->pipeline_map().size(), 2u);
    EXPECT_EQ(vk->counters().draws(), 3u);
    vk->end_frame();
}

TEST_F(DrawWorld, EachPipelineFieldChangedAloneGetsItsOwnPipeline) {
    struct Case {
        const char* name;
        void (*change)(DrawState&, DrawParams&);
    };
    const Case cases[] = {
        {"blend enable", [](DrawState& s, DrawParams&) { s.blend_enable_mask = 1; }},
        {"colour source", [](DrawState& s, DrawParams&) { s.blend[0].color_src = 4; }},
        {"alpha operation", [](DrawState& s, DrawParams&) { s.blend[0].alpha_op = 1; }},
        {"separate alpha", [](DrawState& s, DrawParams&) { s.blend[0].separate_alpha = true; }},
        {"channel mask", [](DrawState& s, DrawParams&) { s.channel_masks[0] = 0x7; }},
        {"colour write", [](DrawState& s, DrawParams&) { s.color_write = false; }},
        {"cull back", [](DrawState& s, DrawParams&) { s.cull_back = true; }},
        {"front face", [](DrawState& s, DrawParams&) { s.front_face = 1; }},
        {"topology", [](DrawState&, DrawParams& p) { p.mode = 6; }},
        {"depth compare", [](DrawState& s, DrawParams&) { s.depth_func = 3; }},
        {"depth write", [](DrawState& s, DrawParams&) { s.depth_write = false; }},
        {"depth bias", [](DrawState& s, DrawParams&) { s.depth_write = false, s.offset_front = true; }},
        {"stencil test", [](DrawState& s, DrawParams&) { s.stencil_test = true; }},
        {"front stencil", [](DrawState& s, DrawParams&) { s.stencil_test = true, s.front.zpass_op = 2; }},
        {"back stencil",
         [](DrawState& s, DrawParams&) { s.stencil_test = s.back_stencil = true, s.back.fail_op = 1; }},
        {"depth target gone", [](DrawState& s, DrawParams&) { s.depth_valid = false; }},
    };
    state.channel_masks[0] = 0xF, state.color_write = true;
    state.depth_valid = state.depth_test = state.depth_write = true;
    state.depth_func = 1;
    state.depth_buffer = laid_out(0x300000, 64, 64, 0x11, 4);
    vk->draw(state, params);
    const VkPipeline base = vk->recorded().bound_pipeline();
    ASSERT_NE(base, VK_NULL_HANDLE);
    size_t made = vk->pipeline_map().size();
    for (const Case& c : cases) {
        DrawState s = state;
        DrawParams p = params;
        c.change(s, p);
        // Twice in a row: the second draw meets the key it left as the last one.
        for (int twice = 0; twice < 2; ++twice) {
            vk->draw(s, p);
            EXPECT_NE(vk->recorded().bound_pipeline(), base) << c.name;
            EXPECT_EQ(vk->pipeline_map().size(), made + 1) << c.name;
        }
        vk->draw(state, params);
        EXPECT_EQ(vk->recorded().bound_pipeline(), base) << c.name;
        made = vk->pipeline_map().size();
    }
    EXPECT_EQ(vk->counters().draws(), 1u + 3u * std::size(cases));
    EXPECT_EQ(vk->counters().skipped(), 0u);
    vk->end_frame();
}

// Draws that report no group written still see what the guest rewrote in the memory the
// state points at, within the frame: uniform bytes, vertex bytes and shader words. Only the
// viewport is written, to give each draw its own column.
TEST_F(DrawWorld, UnwrittenGroupsStillSeeTheGuestMemoryTheyPointAt) {
    const auto column = [&](int c) {
        const float vp[6] = {float(c) * 16.0f, 0, 16, 64, 0, 1};
        std::memcpy(state.viewport, vp, sizeof vp);
    };
    DrawParams p = params;  // all written: the renderer's first draw
    p.writes = &history;
    for (int c = 0; c < 4; ++c) {
        column(0);
        vk->draw(state, p);
    }
    const float green[4] = {0, 1, 0, 1};
    std::memcpy(&guest[kUniforms], green, 16);
    const auto moved = [&](int c) {
        column(c);
        history.note(kGroupFixed);
    };
    moved(1);
    vk->draw(state, p);
    // All three corners at one point: the third column stays as cleared.
    uint8_t corners[24];
    std::memcpy(corners, &guest[kVertices], 24);
    for (int i = 0; i < 6; ++i) put_be32(&guest[kVertices + 4 * i], float_bits(0.9f));
    moved(2);
    vk->draw(state, p);
    std::memcpy(&guest[kVertices], corners, 24);
    // The pixel shader's program word points at a program that is not in the cache.
    put_be32(&guest[kPsObject + kRegisterBytes[1] + 4], 0x3800);
    moved(3);
    vk->draw(state, p);
    EXPECT_EQ(vk->counters().skips("shader missing"), 1u);
    uint32_t w = 0;
    const std::vector<uint8_t> rgba = pixels(kTarget, w);
    EXPECT_EQ(at(rgba, w, 8, 32), (std::vector<int>{255, 128, 32}));
    EXPECT_EQ(at(rgba, w, 24, 32), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(at(rgba, w, 40, 32), (std::vector<int>{64, 128, 191}));
    EXPECT_EQ(at(rgba, w, 56, 32), (std::vector<int>{64, 128, 191}));
    EXPECT_EQ(vk->counters().draws(), 6u);
}

// After repeated draws that wrote nothing, a draw that reports one group written is drawn
// from that group's new values; the same change not reported is not looked at (the draw
// keeps the earlier pipeline), which is what the report saves.
TEST_F(DrawWorld, AGroupWrittenAfterRepeatedDrawsIsSeen) {
    constexpr uint32_t kOtherTarget = 0x180000, kOtherUniforms = kUniforms + 0x100;
    const float green[4] = {0, 1, 0, 1};
    std::memcpy(&guest[kOtherUniforms], green, 16);
    for (int i = 0; i < 6; ++i) put_be32(&guest[kVertices + 0x100 + 4 * i], float_bits(0.9f));
    const SurfaceDesc grey = laid_out(0x220000, 4, 4, 0x1A, 4);
    std::memset(&guest[grey.image], 0x80, grey.image_size);
    const std::vector<int> cleared{64, 128, 191};
    const struct {
        const char* name;
        uint32_t group;
        std::function<void(DrawState&)> change;
        uint32_t x, y;  // a pixel of kTarget (or kOtherTarget for the target case)
        std::vector<int> colour;
        bool other_target;
    } cases[] = {
        {"viewport",
         kGroupFixed,
         [](DrawState& s) {
             const float vp[6] = {0, 0, 32, 32, 0, 1};
             std::memcpy(s.viewport, vp, sizeof vp);
         },
         16,
         16,
         {255, 128, 32},
         false},
        {"viewport, the old centre", kGroupFixed,
         [](DrawState& s) {
             const float vp[6] = {0, 0, 32, 32, 0, 1};
             std::memcpy(s.viewport, vp, sizeof vp);
         },
         32, 32, cleared, false},
        {"texture",
         kGroupTextures << kStagePixel,
         [&](DrawState& s) {
             s.stages[1].textures[0] = {grey, 0x00010203, true};
         },
         32,
         32,
         {128, 64, 32},
         false},
        {"uniform block",
         kGroupUniformBlocks << kStagePixel,
         [](DrawState& s) {
             s.stages[1].uniform_blocks[0] = {kOtherUniforms, 16};
         },
         32,
         32,
         {0, 255, 0},
         false},
        {"vertex buffer", kGroupVertexInputs,
         [](DrawState& s) {
             s.vertex_buffers[0] = {kVertices + 0x100, 24, 8};
         },
         32, 32, cleared, false},
        {"colour target",
         kGroupTargets,
         [](DrawState& s) { s.color_buffers[0] = target(kOtherTarget, 64, 64); },
         32,
         32,
         {255, 128, 32},
         true},
    };
    const float clear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    ASSERT_TRUE(vk->clear_color(target(kOtherTarget, 64, 64), clear));
    for (const auto& c : cases) {
        DrawState s = state;    // another object, maybe at the last one's address
        DrawParams p = params;  // no history: the first draw counts as all written
        for (int i = 0; i < 3; ++i) {
            vk->draw(s, p);
            p.writes = &history;
        }
        ASSERT_TRUE(vk->clear_color(s.color_buffers[0], clear)) << c.name;
        c.change(s);
        history.note(c.group);
        vk->draw(s, p);
        uint32_t w = 0;
        const std::vector<uint8_t> rgba = pixels(c.other_target ? kOtherTarget : kTarget, w);
        EXPECT_EQ(at(rgba, w, c.x, c.y), c.colour) << c.name;
        if (c.other_target) {
            EXPECT_EQ(centre_of_target(), cleared) << c.name;
        }
    }
    EXPECT_EQ(vk->counters().draws(), 4u * std::size(cases));

    DrawParams p = params;
    p.writes = &history;
    vk->draw(state, p);
    const VkPipeline before = vk->recorded().bound_pipeline();
    state.blend_enable_mask = 1;
    vk->draw(state, p);
    EXPECT_EQ(vk->recorded().bound_pipeline(), before) << "not reported";
    history.note(kGroupFixed);
    vk->draw(state, p);
    EXPECT_NE(vk->recorded().bound_pipeline(), before) << "reported";
    vk->end_frame();
}

// Through the front end: a renderer put back after another one drew draws what the setters
// wrote while it was away, although the other renderer drew with it already. Each case
// starts from the fixture's state with a depth buffer bound (unused while depth is off);
// the first renderer draws it twice, the second draws after one setter call, the first
// draws again with no setter call. The target is cleared before that last draw only where
// it is to draw nothing: a clear in between makes the renderer bind everything anew.
TEST_F(DrawWorld, ARendererThatComesBackDrawsWhatWasWrittenWhileAnotherDrew) {
    constexpr uint32_t kOtherTarget = 0x180000, kOtherUniforms = kUniforms + 0x100;
    constexpr uint32_t kTextureRecord = 0x7000, kTargetRecord = 0x7200;
    const auto store_record = [&](uint32_t address, const SurfaceDesc& d) {
        const uint32_t* words = &d.dim;
        for (uint32_t i = 0; i < 14; ++i) put_be32(&guest[address + 4 * i], words[i]);
        for (uint32_t i = 14; i < 28; ++i) put_be32(&guest[address + 60 + 4 * (i - 14)], words[i]);
        put_be32(&guest[address + 132], 0x00010203);  // the texture's component selector
    };
    const SurfaceDesc grey = laid_out(0x220000, 4, 4, 0x1A, 4);
    std::memset(&guest[grey.image], 0x80, grey.image_size);
    store_record(kTextureRecord, grey);
    store_record(kTargetRecord, target(kOtherTarget, 64, 64));
    const float green[4] = {0, 1, 0, 1};
    std::memcpy(&guest[kOtherUniforms], green, 16);
    for (int i = 0; i < 6; ++i) put_be32(&guest[kVertices + 0x100 + 4 * i], float_bits(0.9f));
    DrawState base = state;
    base.depth_buffer = laid_out(0x300000, 64, 64, 0x11, 4);
    base.depth_valid = true;

    const std::vector<int> drawn{255, 128, 32}, cleared{64, 128, 191};
    const struct {
        const char* name;
        std::function<void()> write;
        uint32_t target, x, y;  // the pixel checked
        std::vector<int> colour;
        bool clear_first;
    } cases[] = {
        {"pixel texture",
         [&] { gx2_set_pixel_texture(guest.data(), kTextureRecord, 0); },
         kTarget,
         32,
         32,
         {128, 64, 32},
         false},
        {"pixel uniform block",
         [] { gx2_set_pixel_uniform_block(0, 16, kOtherUniforms); },
         kTarget,
         32,
         32,
         {0, 255, 0},
         false},
        {"attribute buffer", [] { gx2_set_attrib_buffer(0, 24, 8, kVertices + 0x100); }, kTarget, 32, 32,
         cleared, true},
        {"colour buffer", [&] { gx2_set_color_buffer(guest.data(), kTargetRecord, 0); }, kOtherTarget, 32, 32,
         drawn, false},
        // The pixel lies outside the triangle as the fixture's viewport places it.
        {"viewport", [] { gx2_set_viewport(0, 0, 32, 32, 0, 1); }, kTarget, 16, 16, drawn, false},
        {"depth control: a test that never passes", [] { gx2_set_depth_only_control(true, false, 0); },
         kTarget, 32, 32, cleared, true},
    };
    std::unique_ptr<Renderer> second;
    std::string error;
    create_vk_renderer(second, *presenter.vulkan_context(), guest.data(), folder / "shaders", &error);
    ASSERT_TRUE(second) << error;
    gx2_globals.renew();
    gx2_draw_records.renew();
    const float clear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    EXPECT_TRUE(vk->clear_color(target(kOtherTarget, 64, 64), clear));
    const auto draw = [] { gx2_draw_ex(4, 3, 0, 1); };
    for (const auto& c : cases) {
        EXPECT_TRUE(vk->clear_color(target(kTarget, 64, 64), clear)) << c.name;
        gx2_write_state(kAllGroups) = base;
        gx2().renderer = std::move(owner);
        draw();
        draw();
        owner = std::exchange(gx2().renderer, std::move(second));
        c.write();
        draw();
        second = std::exchange(gx2().renderer, std::move(owner));
        if (c.clear_first) {
            EXPECT_TRUE(vk->clear_color(target(c.target, 64, 64), clear)) << c.name;
        }
        draw();
        owner = std::move(gx2().renderer);
        uint32_t w = 0;
        const std::vector<uint8_t> rgba = pixels(c.target, w);
        EXPECT_EQ(at(rgba, w, c.x, c.y), c.colour) << c.name;
    }
    EXPECT_EQ(vk->counters().draws(), 3u * std::size(cases));
    EXPECT_EQ(static_cast<VkRenderer&>(*second).counters().draws(), std::size(cases));
    vk->end_frame();
    second.reset();
}

// A draw of another state object is compared in full, whatever it reports: here one whose
// texture differs from the state drawn before, drawn over the same pixels in the same
// command buffer.
TEST_F(DrawWorld, AnotherStateObjectIsComparedInFull) {
    const SurfaceDesc grey = laid_out(0x220000, 4, 4, 0x1A, 4);
    std::memset(&guest[grey.image], 0x80, grey.image_size);
    DrawParams p = params;
    p.writes = &history;
    vk->draw(state, p);
    vk->draw(state, p);
    DrawState other = state;
    other.stages[1].textures[0] = {grey, 0x00010203, true};
    vk->draw(other, p);
    EXPECT_EQ(centre_of_target(), (std::vector<int>{128, 64, 32}));
}

// With only the uniform block written, the images of the set used last are kept only while
// their memos hold: a render target made at the texture's address in between is sampled.
TEST_F(DrawWorld, AWrittenUniformBlockKeepsTheImagesOnlyWhileTheyHold) {
    constexpr uint32_t kWhite = kUniforms + 0x100;
    const float white[4] = {1, 1, 1, 1};
    std::memcpy(&guest[kWhite], white, 16);
    DrawParams p = params;
    p.writes = &history;
    vk->draw(state, p);
    vk->draw(state, p);
    const float red[4] = {1, 0, 0, 1};
    ASSERT_TRUE(vk->clear_color(state.stages[1].textures[0].surface, red));
    state.stages[1].uniform_blocks[0] = {kWhite, 16};
    history.note(kGroupUniformBlocks << kStagePixel);
    vk->draw(state, p);
    EXPECT_EQ(centre_of_target(), (std::vector<int>{255, 0, 0}));
}
