// Frames of 1, 100 and 1000 draws over a mix of three pipelines, three textures and four
// uniform blocks against the same frames recorded by hand binding only what changed, in the
// thread's CPU time and in wall time; frames of 100 and 1000 draws of one unchanged draw
// (one pipeline, texture, 16-byte uniform block and vertex stream) against the same frame
// recorded by hand binding everything once, each timed to the frame's completion (the
// device's threads included); and the CPU cost of one draw repeated with nothing changed
// (shaders, streams, texture, sampler and pipeline all cached; the rendering scope stays
// open), a frame ended every 512 draws inside the timer. Every draw tells the renderer what
// the front end would: the history of the groups of state written (none for the first draw
// of a run, which counts as writing all). Needs a Vulkan device (lavapipe:
// VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include "bench/bench_report.h"
#include "gfx/present/presenter.h"
#include "gfx/renderer/core/vk_renderer.h"
#include "gfx/surface/surface_layout.h"
#include "latte/cache/shader_cache.h"
#include "latte/compile/glsl_compile.h"

namespace {

using namespace tnrx::gfx;

constexpr uint32_t kVsObject = 0x1000, kPsObject = 0x2000, kVsProgram = 0x3000, kPsProgram = 0x3100;
constexpr uint32_t kVertices = 0x4000, kUniforms = 0x5000, kTarget = 0x100000, kTexture = 0x200000;
constexpr int kDrawsPerFrame = 512;
// The draw-loop mix: three pipelines (blend states), three textures and four uniform blocks.
constexpr uint32_t kMixTextures = 0x280000, kMixUniforms = 0x6000;
constexpr int kMixPipelines = 3, kMixTextureCount = 3, kMixUniformCount = 4;
constexpr int kMixDraws = 24;  // draws that meet every pipeline, texture and block of the mix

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

void put_be32(uint8_t* p, uint32_t v) {
    for (int b = 0; b < 4; ++b) p[b] = uint8_t(v >> (24 - 8 * b));
}

SurfaceDesc laid_out(uint32_t image, uint32_t w, uint32_t h) {
    SurfaceLayout l;
    l.width = w, l.height = h, l.format = 0x1A, l.tile_mode = 4, l.mip_levels = 1, l.use = 1;
    calc_surface_layout(l);
    SurfaceDesc d;
    d.width = w, d.height = h, d.format = 0x1A, d.use = 1, d.image_size = l.image_size, d.image = image;
    d.tile_mode = l.tile_mode, d.swizzle = l.swizzle, d.pitch = l.pitch;
    return d;
}

struct World {
    Presenter presenter;
    std::vector<uint8_t> guest = std::vector<uint8_t>(4u << 20);
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "vanteo_draw_bench";
    std::unique_ptr<Renderer> owner;
    VkRenderer* vk = nullptr;
    DrawState state;
    DrawParams params;

    uint64_t place_object(uint32_t stage, uint32_t object, uint32_t program) {
        const uint32_t r = stage == 0 ? 208 : 164;
        for (uint32_t i = 0; i < r; ++i) guest[object + i] = uint8_t(i * 7 + stage + 1);
        if (stage == 1) put_be32(&guest[object + 148], 1);
        put_be32(&guest[object + r], 16);
        put_be32(&guest[object + r + 4], program);
        for (uint32_t i = 0; i < 16; ++i) guest[program + i] = uint8_t(0x40 + i + stage);
        const uint64_t key =
            tnrx::latte::shader_key_update(tnrx::latte::kShaderKeyBasis, guest.data() + object, r);
        return tnrx::latte::shader_key_update(key, guest.data() + program, 16);
    }
    bool put(uint64_t key, uint32_t stage, const char* glsl, const char* meta) {
        const std::vector<uint32_t> words =
            tnrx::latte::compile_glsl_to_spirv(glsl, int(stage), "bench", false, nullptr);
        if (words.empty()) return false;
        const std::string name = tnrx::latte::shader_cache_name(key, stage);
        std::ofstream(folder / (name + ".spv"), std::ios::binary)
            .write(reinterpret_cast<const char*>(words.data()), std::streamsize(words.size() * 4));
        std::ofstream(folder / (name + ".meta")) << meta;
        return true;
    }
    bool open() {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (!presenter.presenter_open("Vanteo", 1280, 720, true)) return false;
        if (!put(place_object(0, kVsObject, kVsProgram), 0, kVertex, "input 0\n") ||
            !put(place_object(1, kPsObject, kPsProgram), 1, kPixel, "ubo 0 1\nsampler 0 1\n"))
            return false;
        create_vk_renderer(owner, *presenter.vulkan_context(), guest.data(), folder, nullptr);
        if (!owner) return false;
        vk = static_cast<VkRenderer*>(owner.get());
        const float corners[6] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.0f, 0.6f};
        for (int i = 0; i < 6; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &corners[i], 4);
            put_be32(&guest[kVertices + 4 * i], bits);
        }
        const float colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
        std::memcpy(&guest[kUniforms], colour, 16);
        const SurfaceDesc tex = laid_out(kTexture, 4, 4);
        std::memset(&guest[kTexture], 0xC0, tex.image_size);
        state.vs = kVsObject, state.ps = kPsObject;
        state.attribs.push_back({{0, 0, 0, 0x0D, 0, 0, 0x00010203, 2}});
        state.vertex_buffers[0] = {kVertices, 24, 8};
        state.stages[1].uniform_blocks[0] = {kUniforms, 16};
        state.stages[1].textures[0] = {tex, 0x00010203, true};
        state.stages[1].samplers[0].valid = true;
        state.color_buffers[0] = laid_out(kTarget, 64, 64);
        state.color_valid[0] = true;
        const float vp[6] = {0, 0, 64, 64, 0, 1};
        std::memcpy(state.viewport, vp, sizeof vp);
        params.mode = 4, params.count = 3;
        open_mix();
        vk->draw(state, params);
        if (vk->texture_images().images().size() != 1) return false;
        const TextureImages& made = vk->texture_images();
        unchanged_image = {made.samplers().begin()->second,
                           vk->get_image_view(*made.images().begin()->second, VK_IMAGE_VIEW_TYPE_2D, {}, 0),
                           VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        next_frame();
        if (vk->counters().draws() != 1) return false;
        learn_mix();
        return vk->counters().draws() == 1 + kMixDraws;
    }
    // Draw i of a frame in the mix: the pipeline changes every 8 draws, the texture every 4,
    // the uniform block every 2; everything else repeats.
    struct MixDraw {
        int pipeline, texture, uniform;
    };
    static MixDraw mix(int i) {
        return {(i / 8) % kMixPipelines, (i / 4) % kMixTextureCount, (i / 2) % kMixUniformCount};
    }
    SurfaceDesc mix_textures[kMixTextureCount];
    void set_mix(DrawState& s, const MixDraw& m) const {
        s.blend_enable_mask = m.pipeline == 0 ? 0 : 1;
        s.blend[0].color_dst = m.pipeline == 2 ? 1 : 0;
        s.stages[1].uniform_blocks[0] = {kMixUniforms + 0x100 * uint32_t(m.uniform), 16};
        s.stages[1].textures[0] = {mix_textures[m.texture], 0x00010203, true};
    }
    // The groups a front end writes going from draw `was` of the mix to draw `now`: the
    // blend state, the pixel texture and the pixel uniform block, each when it changes.
    static uint32_t mix_written(const MixDraw& now, const MixDraw& was) {
        return (now.pipeline != was.pipeline ? uint32_t(kGroupFixed) : 0u) |
               (now.texture != was.texture ? kGroupTextures << kStagePixel : 0u) |
               (now.uniform != was.uniform ? kGroupUniformBlocks << kStagePixel : 0u);
    }
    void open_mix() {
        for (int t = 0; t < kMixTextureCount; ++t) {
            mix_textures[t] = laid_out(kMixTextures + 0x10000 * uint32_t(t), 4, 4);
            std::memset(&guest[mix_textures[t].image], 0x40 + 0x30 * t, mix_textures[t].image_size);
        }
        for (int u = 0; u < kMixUniformCount; ++u) {
            const float colour[4] = {0.25f * float(u + 1), 0.5f, 1.0f - 0.2f * float(u), 1.0f};
            std::memcpy(&guest[kMixUniforms + 0x100 * u], colour, 16);
        }
    }
    // The mix's pipelines and textures as the renderer makes them, each the one entry its
    // first draw adds (for the hand-written loop).
    VkPipeline mix_pipelines[kMixPipelines] = {};
    VkDescriptorImageInfo unchanged_image{};  // the texture of the opening draw
    VkDescriptorImageInfo mix_images[kMixTextureCount] = {};
    void learn_mix() {
        DrawState s = state;
        const VkSampler sampler = vk->texture_images().samplers().begin()->second;
        // The first pipeline of the mix is the one the opening draw made.
        if (vk->pipeline_map().size() == 1) mix_pipelines[0] = vk->pipeline_map().begin()->second;
        for (int i = 0; i < kMixDraws; ++i) {
            const MixDraw m = mix(i);
            set_mix(s, m);
            std::set<VkPipeline> had;
            for (const auto& [key, p] : vk->pipeline_map()) had.insert(p);
            std::set<GpuImage*> had_images;
            for (const auto& [key, image] : vk->texture_images().images()) had_images.insert(image.get());
            vk->draw(s, params);
            for (const auto& [key, p] : vk->pipeline_map())
                if (!had.count(p)) mix_pipelines[m.pipeline] = p;
            for (const auto& [key, image] : vk->texture_images().images())
                if (!had_images.count(image.get()))
                    mix_images[m.texture] = {sampler,
                                             vk->get_image_view(*image, VK_IMAGE_VIEW_TYPE_2D, {}, 0),
                                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        }
        next_frame();
    }
    void next_frame() {
        vk->end_frame();
        vk->wait_last_submission();
    }
    ~World() {
        owner.reset();
        std::filesystem::remove_all(folder);
    }
};

World* g_world = nullptr;

// Records by hand what the renderer records for the bench's draws: the pipeline, a new set
// of the pixel shader (its 16 uniform bytes streamed, and the image), and once the dynamic
// state, push constants and vertices of the bench's target and triangle.
struct HandRecorder {
    VkRenderer& vk;
    VkCommandBuffer cb;
    VkDescriptorSetLayout set_layout;
    VkPipelineLayout layout;

    HandRecorder(VkRenderer& r, VkCommandBuffer c) : vk(r), cb(c) {
        LoadedShader* vs = vk.lookup_shader(0, kVsObject);
        LoadedShader* ps = vk.lookup_shader(1, kPsObject);
        set_layout = ps->set_layout;
        layout = vk.mutable_pipeline_layouts().get(vs->set_layout, ps->set_layout, nullptr);
    }
    void pipeline(VkPipeline p) const { vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, p); }
    void set(const uint8_t* uniform, const VkDescriptorImageInfo& image) const {
        const VkDescriptorSet set = vk.alloc_descriptor_set(set_layout);
        const BufferSpan u = vk.stream_alloc(16, vk.uniform_alignment());
        std::memcpy(u.pointer, uniform, 16);
        const VkDescriptorBufferInfo info{u.buffer, u.offset, 16};
        VkWriteDescriptorSet writes[2] = {{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET},
                                          {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET}};
        writes[0].dstSet = set, writes[0].dstBinding = 0, writes[0].descriptorCount = 1;
        writes[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, writes[0].pBufferInfo = &info;
        writes[1].dstSet = set, writes[1].dstBinding = 32, writes[1].descriptorCount = 1;
        writes[1].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[1].pImageInfo = &image;
        vkUpdateDescriptorSets(vk.vulkan_device(), 2, writes, 0, nullptr);
        vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 1, 1, &set, 0, nullptr);
    }
    // The vertices are the renderer's converted stream: per corner the lanes (x, y, 0, 1.0),
    // so that both sides draw the same triangle.
    void fixed_state() const {
        const VkViewport vp{0, 64, 64, -64, 0, 1};
        vkCmdSetViewport(cb, 0, 1, &vp);
        const VkRect2D sc{{0, 0}, {64, 64}};
        vkCmdSetScissor(cb, 0, 1, &sc);
        const float blend[4] = {};
        vkCmdSetBlendConstants(cb, blend);
        for (VkStencilFaceFlags face : {VK_STENCIL_FACE_FRONT_BIT, VK_STENCIL_FACE_BACK_BIT}) {
            vkCmdSetStencilCompareMask(cb, face, 0xFF);
            vkCmdSetStencilWriteMask(cb, face, 0xFF);
            vkCmdSetStencilReference(cb, face, 0);
        }
        const uint32_t push[2] = {7, 0};
        vkCmdPushConstants(cb, layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, 8, push);
        const float point_size = 1.0f;
        vkCmdPushConstants(cb, layout, VK_SHADER_STAGE_VERTEX_BIT, 16, 4, &point_size);
        const float corners[3][4] = {{-0.5f, -0.5f, 0, 1}, {0.5f, -0.5f, 0, 1}, {0.0f, 0.6f, 0, 1}};
        const BufferSpan vertices = vk.stream_alloc(sizeof corners, 16);
        std::memcpy(vertices.pointer, corners, sizeof corners);
        const VkDeviceSize offset = vertices.offset;
        vkCmdBindVertexBuffers(cb, 0, 1, &vertices.buffer, &offset);
    }
};

void BM_CachedDraw(benchmark::State& state) {
    World& w = *g_world;
    int in_frame = 0;
    const uint64_t before = w.vk->counters().draws();
    GroupWrites history;
    DrawParams params = w.params;  // all written for the first draw, nothing after it
    for (auto _ : state) {
        w.vk->draw(w.state, params);
        params.writes = &history;
        if (++in_frame == kDrawsPerFrame) {
            w.next_frame();  // the frame's end is part of what its draws cost
            in_frame = 0;
        }
    }
    if (w.vk->counters().draws() - before != uint64_t(state.iterations()))
        state.SkipWithError("a draw was skipped");
    w.next_frame();  // after the timed loop
}

// Seconds on a clock: the calling thread's CPU time (what a frame costs the thread that
// records it, apart from the device's own threads: lavapipe renders on others), or the
// monotonic wall time (a frame until the device has run it, the driver's threads included).
template <clockid_t Clock>
double seconds() {
    timespec t{};
    clock_gettime(Clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
constexpr auto thread_seconds = seconds<CLOCK_THREAD_CPUTIME_ID>;
constexpr auto wall_seconds = seconds<CLOCK_MONOTONIC>;

// Frames of state.range(0) draws through the renderer, draw(i, s) setting draw i's state
// and giving the groups it wrote, each timed with clock up to the frame's end.
template <typename Draw>
void renderer_frames(benchmark::State& state, double (*clock)(), Draw draw) {
    World& w = *g_world;
    const int n = int(state.range(0));
    DrawState s = w.state;
    GroupWrites history;
    DrawParams params = w.params;  // a new state: all written for the first draw
    const uint64_t before = w.vk->counters().draws();
    for (auto _ : state) {
        const double start = clock();
        for (int i = 0; i < n; ++i) {
            history.note(draw(i, s));
            w.vk->draw(s, params);
            params.writes = &history;
        }
        w.next_frame();
        state.SetIterationTime(clock() - start);
    }
    if (w.vk->counters().draws() - before != uint64_t(state.iterations()) * uint64_t(n))
        state.SkipWithError("a draw was skipped");
}

// One frame of the mix (state.range(0) draws and the frame's end) through the renderer,
// timed with clock.
template <double (*Clock)()>
void draw_loop(benchmark::State& state) {
    const int n = int(state.range(0));
    renderer_frames(state, Clock, [n](int i, DrawState& s) {
        const World::MixDraw m = World::mix(i);
        g_world->set_mix(s, m);
        return World::mix_written(m, World::mix(i == 0 ? n - 1 : i - 1));
    });
}
void BM_DrawLoop(benchmark::State& state) { draw_loop<thread_seconds>(state); }
void BM_DrawLoopWall(benchmark::State& state) { draw_loop<wall_seconds>(state); }

// The same frame recorded by hand, binding only what changed from the draw before: the
// pipeline when it changes, a new set (uniform streamed, two descriptors) when the texture
// or the uniform block changes, the dynamic state, push constants and vertex buffer once.
// The rendering is opened by one draw of the renderer inside the timer, so that both loops
// pay the frame's start (the command buffer's reset); at one draw a frame that extra draw
// makes this side do more than the renderer's. Timed with clock, as the renderer's loop.
template <double (*Clock)()>
void hand_loop(benchmark::State& state) {
    World& w = *g_world;
    VkRenderer& vk = *w.vk;
    const int n = int(state.range(0));
    DrawState s = w.state;
    const VkPipeline* pipelines = w.mix_pipelines;
    const VkDescriptorImageInfo* images = w.mix_images;
    for (int i = 0; i < kMixPipelines; ++i)
        if (!pipelines[i]) return state.SkipWithError("a pipeline of the mix was not made");
    for (int i = 0; i < kMixTextureCount; ++i)
        if (!images[i].imageView) return state.SkipWithError("a texture of the mix was not made");
    for (auto _ : state) {
        w.set_mix(s, World::mix(0));
        const double start = Clock();
        vk.draw(s, w.params);  // opens the rendering
        const HandRecorder hand(vk, vk.cmd());
        World::MixDraw last{-1, -1, -1};
        for (int i = 0; i < n; ++i) {
            const World::MixDraw m = World::mix(i);
            if (m.pipeline != last.pipeline) hand.pipeline(pipelines[m.pipeline]);
            if (m.texture != last.texture || m.uniform != last.uniform)
                hand.set(&w.guest[kMixUniforms + 0x100 * m.uniform], images[m.texture]);
            if (i == 0) hand.fixed_state();
            vkCmdDraw(hand.cb, 3, 1, 0, 0);
            last = m;
        }
        w.next_frame();
        state.SetIterationTime(Clock() - start);
    }
}
void BM_HandLoop(benchmark::State& state) { hand_loop<thread_seconds>(state); }
void BM_HandLoopWall(benchmark::State& state) { hand_loop<wall_seconds>(state); }

// One frame of state.range(0) draws of the unchanged scene through the renderer, timed to
// the frame's completion.
void BM_UnchangedLoop(benchmark::State& state) {
    renderer_frames(state, wall_seconds, [](int, DrawState&) { return 0u; });
}

// The same frame by hand: its first draw through the renderer opens the rendering, then the
// pipeline, one set (uniform block streamed, two descriptors), the dynamic state, push
// constants and vertex buffer are bound once for the other draws.
void BM_HandOnce(benchmark::State& state) {
    World& w = *g_world;
    VkRenderer& vk = *w.vk;
    const int n = int(state.range(0));
    if (!w.mix_pipelines[0] || !w.unchanged_image.imageView)
        return state.SkipWithError("the scene was not made");
    for (auto _ : state) {
        const double start = wall_seconds();
        vk.draw(w.state, w.params);
        const HandRecorder hand(vk, vk.cmd());
        hand.pipeline(w.mix_pipelines[0]);
        hand.set(&w.guest[kUniforms], w.unchanged_image);
        hand.fixed_state();
        for (int i = 1; i < n; ++i) vkCmdDraw(hand.cb, 3, 1, 0, 0);
        w.next_frame();
        state.SetIterationTime(wall_seconds() - start);
    }
}

BENCHMARK(BM_CachedDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawLoop)->Arg(1)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandLoop)->Arg(1)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawLoopWall)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandLoopWall)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnchangedLoop)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandOnce)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    World world;
    if (!world.open()) {
        std::fprintf(stderr, "no Vulkan device, renderer or shaders: %s\n", world.presenter.error.c_str());
        return 1;
    }
    g_world = &world;
    std::printf("one cached triangle draw (vertex stream, uniform block, 4x4 texture, sampler, pipeline)\n");
    tnrx::bench::MedianReporter reporter({{"BM_DrawLoop/1", "BM_HandLoop/1", false},
                                          {"BM_DrawLoop/100", "BM_HandLoop/100", false},
                                          {"BM_DrawLoop/1000", "BM_HandLoop/1000", false},
                                          {"BM_DrawLoopWall/100", "BM_HandLoopWall/100", false},
                                          {"BM_DrawLoopWall/1000", "BM_HandLoopWall/1000", false},
                                          {"BM_UnchangedLoop/100", "BM_HandOnce/100", false},
                                          {"BM_UnchangedLoop/1000", "BM_HandOnce/1000", false}});
    const bool ok = tnrx::bench::run_benchmarks(argc, argv, reporter);
    return ok ? 0 : 1;
}
