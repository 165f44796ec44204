// The draw paths a game reaches through VkRenderer::draw, with pixel probes against colours
// the test computes: the primitive modes Vulkan lacks, blending, indexed restart, a cube
// texture and the largest uniform block in one table; depth targets sampled, the
// mirror-once clamp modes, samplers without mip filtering, sRGB scan-out, 5:5:5:1 targets,
// the counters of the end-of-run report, the expanded modes below a whole primitive,
// 4:4:4:4 textures and targets beside it, and integer textures and targets, which no
// float sampler reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "gfx/surface/cpu_surface.h"
#include "tests/gfx/renderer/draw_paths_fixture.h"

using namespace tnrx::gfx;
using tnrx::test::DrawPathWorld;
using tnrx::test::PathVertex;

namespace {

using Rgba = std::array<int, 4>;

struct Probe {
    float x, y;  // clip space
    std::array<float, 4> colour;
};

// Blend factor of a GX2 blend code for one channel (c: 0-2 colour, 3 alpha).
float blend_factor(uint32_t code, int c, const std::array<float, 4>& s, const std::array<float, 4>& d,
                   const std::array<float, 4>& k) {
    switch (code) {
        case 0: return 0;
        case 1: return 1;
        case 2: return s[c];
        case 3: return 1 - s[c];
        case 4: return s[3];
        case 5: return 1 - s[3];
        case 6: return d[3];
        case 7: return 1 - d[3];
        case 8: return d[c];
        case 9: return 1 - d[c];
        case 10: return c == 3 ? 1 : std::min(s[3], 1 - d[3]);
        case 13: return k[c];
        case 14: return 1 - k[c];
        case 19: return k[3];
        case 20: return 1 - k[3];
        default: ADD_FAILURE() << "no reference for blend code " << code; return 0;
    }
}

float blend_op(uint32_t op, float s, float d, float sf, float df) {
    switch (op) {
        case 1: return s * sf - d * df;
        case 2: return std::min(s, d);
        case 3: return std::max(s, d);
        case 4: return d * df - s * sf;
        default: return s * sf + d * df;
    }
}

std::array<float, 4> blended(const BlendTarget& b, const std::array<float, 4>& s,
                             const std::array<float, 4>& d, const std::array<float, 4>& k) {
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c) {
        const bool alpha = c == 3 && b.separate_alpha;
        const uint32_t src = alpha ? b.alpha_src : b.color_src, dst = alpha ? b.alpha_dst : b.color_dst;
        const uint32_t op = alpha ? b.alpha_op : b.color_op;
        out[c] = blend_op(op, s[c], d[c], blend_factor(src, c, s, d, k), blend_factor(dst, c, s, d, k));
    }
    return out;
}

// A colour as the 8-bit target holds it, back as floats.
std::array<float, 4> stored(const std::array<float, 4>& c) {
    std::array<float, 4> q{};
    for (int i = 0; i < 4; ++i) q[i] = float(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255.0f)) / 255.0f;
    return q;
}

// Texel coordinate of the mirror-once rule: mirror about 0, then clamp to the edge.
float mirror_once(float u) { return std::min(std::fabs(u), 1.0f); }

}  // namespace

TEST_F(DrawPathWorld, EachDrawPathMatchesItsExpectedPixels) {
    const std::array<float, 4> background{0.2f, 0.4f, 0.6f, 0.8f}, colour{0.8f, 0.6f, 0.4f, 0.5f};
    const std::array<float, 4> constant{0.25f, 0.5f, 0.75f, 0.1f};
    const uint32_t varying_ps = pixel_shader("", "v", "");
    const uint32_t uniform_ps =
        pixel_shader("layout(set = 1, binding = 0) uniform U0 { vec4 c; } u0;", "u0.c", "ubo 0 1\n");
    const auto shape = [](std::vector<std::array<float, 2>> corners, const std::array<float, 4>& c) {
        std::vector<PathVertex> list;
        for (auto [x, y] : corners) list.push_back({{x, y, 0, 1}, {c[0], c[1], c[2], c[3]}});
        return list;
    };
    const auto blend_case = [&](BlendTarget b) {
        return [&, b] {
            state.ps = uniform_ps;
            pixel_uniforms({colour[0], colour[1], colour[2], colour[3]});
            full_screen();
            state.blend_enable_mask = 1;
            state.blend[0] = b;
            std::memcpy(state.blend_constant, constant.data(), 16);
        };
    };
    const auto blend_probe = [&](BlendTarget b) {
        return std::vector<Probe>{{0, 0, blended(b, colour, stored(background), constant)}};
    };
    const std::array<float, 4> red{1, 0, 0, 1};
    // Pixel centres in clip space: column or row n of 64 lies at (n + 0.5) / 32 - 1.
    const float c16 = 16.5f / 32 - 1, c47 = 47.5f / 32 - 1;

    // A cube texture of six faces of one colour each (+X, -X, +Y, -Y, +Z, -Z), read in six
    // columns of the target, each through a direction towards its face.
    SurfaceLayout l;
    l.dim = 3, l.width = 4, l.height = 4, l.depth = 6, l.format = 0x1A, l.tile_mode = 1, l.use = 1;
    calc_surface_layout(l);
    SurfaceDesc cube;
    cube.dim = l.dim, cube.width = 4, cube.height = 4, cube.depth = 6, cube.format = 0x1A, cube.use = 1;
    cube.image_size = l.image_size, cube.image = kTexture, cube.tile_mode = l.tile_mode, cube.pitch = l.pitch;
    cube.swizzle = l.swizzle;
    std::vector<Probe> faces;
    for (int f = 0; f < 6; ++f) {
        const Rgba face{40 * f + 20, 250 - 40 * f, (f & 1) ? 255 : 0, 255};
        for (uint32_t i = 0; i < l.image_size / 6; i += 4)
            for (int ch = 0; ch < 4; ++ch)
                guest[kTexture + f * (l.image_size / 6) + i + ch] = uint8_t(face[ch]);
        const float column = float(f * 64 / 6 + 5) + 0.5f;
        faces.push_back({column / 32 - 1, 0, {face[0] / 255.0f, face[1] / 255.0f, face[2] / 255.0f, 1}});
    }

    struct Case {
        const char* what;
        std::function<void()> setup;
        std::vector<Probe> probes;
    };
    const BlendTarget alpha_blend{4, 5, 0, 4, 5, 0, false};
    const BlendTarget colour_product{8, 2, 0, 8, 2, 0, false};
    const BlendTarget subtract{1, 1, 1, 1, 1, 1, false}, reverse{1, 1, 4, 1, 1, 4, false};
    const BlendTarget minimum{1, 1, 2, 1, 1, 2, false}, maximum{1, 1, 3, 1, 1, 3, false};
    const BlendTarget separate{1, 0, 0, 0, 1, 0, true}, not_separate{1, 0, 0, 0, 1, 0, false};
    const BlendTarget constant_colour{13, 14, 0, 19, 20, 0, true}, saturate{10, 7, 0, 10, 6, 0, true};
    const std::vector<Case> cases = {
        {"rectangle list: the fourth corner is made opposite the first",
         [&] {
             state.ps = varying_ps;
             vertices(shape({{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}}, red));
             params.mode = 0x11;
         },
         {{-0.4f, 0.4f, red}, {0.4f, -0.4f, red}, {0.7f, -0.7f, background}, {-0.7f, 0.7f, background}}},
        {"quad list: both triangles of the quad",
         [&] {
             state.ps = varying_ps;
             vertices(shape({{-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}}, red));
             params.mode = 0x13;
         },
         {{0.4f, 0.4f, red}, {-0.4f, -0.4f, red}, {0.7f, 0, background}}},
        {"quad strip: two quads from six vertices",
         [&] {
             state.ps = varying_ps;
             vertices(shape(
                 {{-0.75f, 0.5f}, {-0.75f, -0.5f}, {0, 0.5f}, {0, -0.5f}, {0.75f, 0.5f}, {0.75f, -0.5f}},
                 red));
             params.mode = 0x14;
         },
         {{-0.6f, -0.4f, red},
          {-0.1f, 0.4f, red},
          {0.6f, 0.4f, red},
          {0.6f, -0.4f, red},
          {0.9f, 0, background}}},
        {"line loop: the closing edge is drawn",
         [&] {
             state.ps = varying_ps;
             vertices(shape({{c16, -c16}, {c47, -c16}, {c16, -c47}}, red));
             params.mode = 0x12;
         },
         {{c16, 0.5f / 32, red}, {0.5f / 32, -c16, red}, {-0.75f, 0.5f / 32, background}}},
        {"indexed triangle strip with a restart index",
         [&] {
             state.ps = varying_ps;
             vertices(shape(
                 {{-0.9f, -0.5f}, {-0.9f, 0.5f}, {-0.3f, 0}, {0.3f, 0}, {0.9f, 0.5f}, {0.9f, -0.5f}}, red));
             const uint16_t list[7] = {0, 1, 2, 0xFFFF, 3, 4, 5};
             for (int i = 0; i < 7; ++i) {
                 guest[kIndices + 2 * i] = uint8_t(list[i] >> 8);
                 guest[kIndices + 2 * i + 1] = uint8_t(list[i]);
             }
             params.mode = 6;
             params.indexed = 1, params.index_type = 4, params.index_buffer = kIndices, params.count = 7;
         },
         {{-0.75f, 0, red}, {0.75f, 0, red}, {0.3f, 0.1f, background}, {0, 0.3f, background}}},
        {"blend factors: source alpha", blend_case(alpha_blend), blend_probe(alpha_blend)},
        {"blend factors: colours", blend_case(colour_product), blend_probe(colour_product)},
        {"blend factors: alpha saturate and destination alpha", blend_case(saturate), blend_probe(saturate)},
        {"blend operation: subtract", blend_case(subtract), blend_probe(subtract)},
        {"blend operation: reverse subtract", blend_case(reverse), blend_probe(reverse)},
        {"blend operation: min", blend_case(minimum), blend_probe(minimum)},
        {"blend operation: max", blend_case(maximum), blend_probe(maximum)},
        {"blend: separate alpha", blend_case(separate), blend_probe(separate)},
        {"blend: alpha from the colour codes", blend_case(not_separate), blend_probe(not_separate)},
        {"blend: the constant colour and alpha", blend_case(constant_colour), blend_probe(constant_colour)},
        {"uniform block of the largest size: its last vector",
         [&] {
             state.ps = pixel_shader("layout(set = 1, binding = 0) uniform U0 { vec4 c[4096]; } u0;",
                                     "u0.c[4095]", "ubo 0 4096\n");
             std::vector<float> block(4096 * 4, 0.0f);
             std::copy(colour.begin(), colour.end(), block.end() - 4);
             pixel_uniforms(block);
             full_screen();
         },
         {{0, 0, colour}, {-0.9f, 0.9f, colour}}},
        {"cube texture: each face in its direction",
         [&] {
             state.ps = pixel_shader(
                 "layout(set = 1, binding = 32) uniform samplerCube s0;\n"
                 "const vec3 kDirections[6] = vec3[](vec3(1, 0.1, 0.2), vec3(-1, 0.1, 0.2), vec3(0.1, 1, "
                 "0.2),\n"
                 "    vec3(0.1, -1, 0.2), vec3(0.1, 0.2, 1), vec3(0.1, 0.2, -1));",
                 "texture(s0, kDirections[min(int(gl_FragCoord.x) * 6 / 64, 5)])", "sampler 0 4\n");
             state.stages[1].textures[0] = {cube, 0x00010203, true};
             full_screen();
         },
         faces},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawState saved = state;
        const DrawParams saved_params = params;
        colour_target(kTarget, 64, 64, background);
        c.setup();
        vk->draw(state, params);
        uint32_t w = 0;
        const std::vector<uint8_t> rgba = read_target(kTarget, w);
        ASSERT_EQ(w, 64u);
        for (const Probe& p : c.probes) {
            const auto [x, y] = pixel_of(p.x, p.y);
            const Rgba got = at(rgba, w, x, y);
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_NEAR(got[ch], unorm8(p.colour[ch]), 1)
                    << "pixel " << x << "," << y << " channel " << ch;
        }
        state = saved;
        params = saved_params;
    }
    EXPECT_EQ(vk->counters().draws(), cases.size());
    EXPECT_EQ(vk->counters().skipped(), 0u);
}

// Depth written by a draw, then read through a plain 2-D sampler by the next draw, and by
// one that has it bound as its depth target.
TEST_F(DrawPathWorld, DepthTargetsAreSampledThroughTheirDepthAspect) {
    const uint32_t depth_ps = pixel_shader("", "vec4(1)", "");
    const uint32_t read_ps = pixel_shader("layout(set = 1, binding = 32) uniform sampler2D s0;",
                                          "vec4(texture(s0, gl_FragCoord.xy / 64.0).r)", "sampler 0 1\n");
    const struct {
        uint32_t format, address;
        float depth;
    } cases[] = {{0x011, 0x300000, 0.25f}, {0x806, 0x380000, 0.625f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        colour_target(kTarget, 64, 64, {0, 0, 0, 1});
        PathVertex a{{-1, -1, c.depth, 1}, {}}, b{{3, -1, c.depth, 1}, {}}, d{{-1, 3, c.depth, 1}, {}};
        vertices({a, b, d});
        DrawState write = state;
        write.ps = depth_ps;
        write.depth_buffer = laid_out(c.address, 64, 64, c.format, 4);
        write.depth_valid = write.depth_test = write.depth_write = true;
        write.depth_func = 7;  // always
        vk->draw(write, params);
        DrawState read = state;
        read.ps = read_ps;
        read.stages[1].textures[0] = {write.depth_buffer, 0x00010203, true};
        read.stages[1].samplers[0].valid = true;
        full_screen();
        vk->draw(read, params);
        uint32_t w = 0;
        const std::vector<uint8_t> rgba = read_target(kTarget, w);
        for (auto [x, y] : {std::pair{1u, 1u}, {32u, 32u}, {62u, 62u}})
            EXPECT_NEAR(at(rgba, w, x, y)[0], unorm8(c.depth), 1) << x << "," << y;
        // Sampled while it is this draw's depth target (tested, not written): a snapshot.
        read.depth_buffer = write.depth_buffer;
        read.depth_valid = read.depth_test = true;
        read.depth_func = 7;
        vk->draw(read, params);
        EXPECT_NE(vk->target_map().at(c.address)->snapshot, nullptr);
        const std::vector<uint8_t> again = read_target(kTarget, w);
        EXPECT_NEAR(at(again, w, 32, 32)[0], unorm8(c.depth), 1) << "through the snapshot";
    }
    EXPECT_EQ(vk->counters().draws(), 6u);
}

TEST_F(DrawPathWorld, MirrorOnceClampModesMirrorOnceThenClamp) {
    // Every clamp mode makes a valid sampler (the validation layer watches).
    for (uint32_t m = 0; m < 8; ++m) {
        const uint32_t words[3] = {m | (m << 3) | (m << 6), 0, 0};
        EXPECT_NE(vk->get_sampler(words, false, VK_FORMAT_R8G8B8A8_UNORM), VK_NULL_HANDLE) << m;
    }
    // A 2 x 2 texture, red on the left column, green on the right, sampled along u from
    // -1.5 to 2.5 with nearest filters.
    const SurfaceDesc tex = laid_out(kTexture, 2, 2, 0x1A, 1);
    const Rgba texels[2] = {{255, 0, 0, 255}, {0, 255, 0, 255}};
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            for (int ch = 0; ch < 4; ++ch)
                guest[kTexture + (y * tex.pitch + x) * 4 + ch] = uint8_t(texels[x][ch]);
    state.ps = pixel_shader("layout(set = 1, binding = 32) uniform sampler2D s0;",
                            "texture(s0, vec2(gl_FragCoord.x / 16.0 - 1.5, 0.5))", "sampler 0 1\n");
    state.stages[1].textures[0] = {tex, 0x00010203, true};
    full_screen();
    for (uint32_t mode : {3u, 5u, 7u}) {
        SCOPED_TRACE(mode);
        colour_target(kTarget, 64, 64, {0, 0, 0, 1});
        state.stages[1].samplers[0] = {{mode | (2u << 3), 0, 0}, true};
        vk->draw(state, params);
        uint32_t w = 0;
        const std::vector<uint8_t> rgba = read_target(kTarget, w);
        for (uint32_t x = 0; x < 64; ++x) {
            const float texel = mirror_once((x + 0.5f) / 16.0f - 1.5f) * 2;
            if (texel < 2 && std::fabs(texel - std::round(texel)) < 0.1f) continue;  // on a texel edge
            EXPECT_EQ(at(rgba, w, x, 10), texels[std::min(int(texel), 1)]) << "x " << x;
        }
    }
    // Without the device's mirror-once mode the sampler falls back, valid, and says so once.
    vk->mutable_vulkan_context().mirror_clamp_to_edge = false;
    const uint32_t words[3] = {3 | (3 << 3), 1, 0};
    EXPECT_NE(vk->get_sampler(words, false, VK_FORMAT_R8G8B8A8_UNORM), VK_NULL_HANDLE);
    EXPECT_TRUE(vk->warnings().warned("sampler mirror-once clamp unsupported: using mirrored repeat"));
}

TEST_F(DrawPathWorld, WithoutMipFilteringMinificationStillUsesTheMinFilter) {
    // A 4 x 4 checkerboard of 0 and 255; min filter linear, mag filter point, no mip filter.
    const SurfaceDesc tex = laid_out(kTexture, 4, 4, 0x1A, 1);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            for (int ch = 0; ch < 4; ++ch)
                guest[kTexture + (y * tex.pitch + x) * 4 + ch] = ch == 3 ? 255 : ((x + y) & 1 ? 255 : 0);
    state.ps = pixel_shader(
        "layout(set = 1, binding = 32) uniform sampler2D s0;\n"
        "layout(set = 1, binding = 0) uniform U0 { vec4 scale; } u0;",
        "texture(s0, gl_FragCoord.xy * u0.scale.xy)", "ubo 0 1\nsampler 0 1\n");
    state.stages[1].textures[0] = {tex, 0x00010203, true};
    state.stages[1].samplers[0] = {{2 | (2 << 3) | (1u << 15), 0, 0}, true};
    full_screen();
    const float one = 1.0f;
    // Into one pixel: the average of the four texels around the centre.
    colour_target(kTarget + 0x10000, 1, 1, {0, 0, 0, 1});
    float vp1[6] = {0, 0, 1, 1, 0, 1};
    std::memcpy(state.viewport, vp1, sizeof vp1);
    pixel_uniforms({one, one, 0, 0});
    vk->draw(state, params);
    uint32_t w = 0;
    std::vector<uint8_t> rgba = read_target(kTarget + 0x10000, w);
    EXPECT_NEAR(at(rgba, w, 0, 0)[0], 128, 1);
    // Into 16 x 16: magnified, each texel a 4 x 4 block of point samples.
    colour_target(kTarget, 16, 16, {0, 0, 0, 1});
    float vp16[6] = {0, 0, 16, 16, 0, 1};
    std::memcpy(state.viewport, vp16, sizeof vp16);
    pixel_uniforms({one / 16, one / 16, 0, 0});
    vk->draw(state, params);
    rgba = read_target(kTarget, w);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            EXPECT_EQ(at(rgba, w, x, y)[0], ((x / 4 + y / 4) & 1) ? 255 : 0) << x << "," << y;
}

// The console sends an sRGB buffer's bytes to the screen as they are stored, and both
// clears store the encoded colour.
TEST_F(DrawPathWorld, AnSrgbTvBufferIsPresentedWithItsStoredBytes) {
    const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const int encoded = unorm8(srgb_encode(0.5f));
    ASSERT_EQ(encoded, 188);
    // Cleared on the GPU.
    const SurfaceDesc gpu_cleared = colour_target(kTarget, 64, 64, {0.5f, 0.5f, 0.5f, 1.0f}, 0x41A);
    // Cleared by the CPU in guest memory, then made a render target by a draw (seeded from
    // those bytes) that covers only the top-left corner.
    const SurfaceDesc cpu_cleared = laid_out(0x280000, 64, 64, 0x41A, 4);
    cpu_fill_color(&guest[cpu_cleared.image], cpu_cleared.image_size, 0x41A, half);
    state.color_buffers[0] = cpu_cleared;
    state.ps = pixel_shader("", "vec4(1)", "");
    vertices({{{-1, 1, 0, 1}, {}}, {{-0.9f, 1, 0, 1}, {}}, {{-1, 0.9f, 0, 1}, {}}});
    vk->draw(state, params);
    for (const SurfaceDesc* buffer : {&gpu_cleared, &cpu_cleared}) {
        SCOPED_TRACE(buffer->image);
        ASSERT_TRUE(vk->scan_out(*buffer, 0));
        vk->end_frame();
        std::vector<uint8_t> presented;
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(vk->read_presented_image(presented, w, h));
        ASSERT_EQ(w, 64u);
        EXPECT_EQ(at(presented, w, 40, 40), (Rgba{encoded, encoded, encoded, 255}));
        const std::vector<uint8_t> target = read_target(buffer->image, w);
        EXPECT_EQ(at(target, w, 40, 40), (Rgba{encoded, encoded, encoded, 255}));
    }
}

TEST_F(DrawPathWorld, TheReportCountsConversionsHashesAndStreamedBytes) {
    // Frame 1: a textured draw (one texture hash, one vertex conversion), then an indexed
    // draw from another vertex buffer (one vertex and one index conversion); 16 draws in
    // all, each with a 64 KiB uniform block of new contents: 1 MB of uniform blocks
    // streamed (a block whose bytes repeat the previous draw's is not streamed again).
    const SurfaceDesc tex = laid_out(kTexture, 4, 4, 0x1A, 1);
    state.ps = pixel_shader(
        "layout(set = 1, binding = 32) uniform sampler2D s0;\n"
        "layout(set = 1, binding = 0) uniform U0 { vec4 c[4096]; } u0;",
        "texture(s0, v.xy) + u0.c[0]", "ubo 0 4096\nsampler 0 1\n");
    state.stages[1].textures[0] = {tex, 0x00010203, true};
    pixel_uniforms({0, 0, 0, 0}, 0x10000);
    colour_target(kTarget, 64, 64, {0, 0, 0, 1});
    full_screen();
    for (int i = 0; i < 8; ++i) {
        pixel_uniforms({float(i), 0, 0, 0}, 0x10000);
        vk->draw(state, params);
    }
    for (int i = 0; i < 3; ++i) {
        guest[kIndices + 2 * i] = 0;
        guest[kIndices + 2 * i + 1] = uint8_t(i);
    }
    std::memcpy(&guest[kVertices + 0x1000], &guest[kVertices], 96);
    state.vertex_buffers[0].address = kVertices + 0x1000;
    DrawParams indexed = params;
    indexed.indexed = 1, indexed.index_type = 4, indexed.index_buffer = kIndices;
    for (int i = 0; i < 8; ++i) {
        pixel_uniforms({float(8 + i), 0, 0, 0}, 0x10000);
        vk->draw(state, indexed);
    }
    const std::string report = vk->statistics();
    EXPECT_NE(report.find(
                  "\n  texture content hashes: 1, vertex conversions: 2, index conversions: 1 (cache 0 MB)"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\n  streamed in total: vertices 0 MB, uniform blocks 1 MB"), std::string::npos)
        << report;
    // The megabyte figures are the renderer's byte counters shifted by 20.
    vk->mutable_vertex_streams().cache_bytes = 3u << 20;
    vk->mutable_vertex_streams().bytes_streamed = (5u << 20) + 1;
    EXPECT_NE(vk->statistics().find("(cache 3 MB)\n  streamed in total: vertices 5 MB"), std::string::npos);
}

// A 5:5:5:1 buffer holds red in its low bits. Seeded from those bytes, drawn into, read
// back and sampled, every path must agree on which channel is red.
TEST_F(DrawPathWorld, FiveFiveFiveOneTargetsKeepTheirChannelOrder) {
    const SurfaceDesc buffer = laid_out(0x280000, 16, 16, 0x0A, 1);
    for (uint32_t i = 0; i + 2 <= buffer.image_size; i += 2) {
        guest[buffer.image + i] = 0x1F;  // red 31, alpha 1: 0x801F
        guest[buffer.image + i + 1] = 0x80;
    }
    state.color_buffers[0] = buffer;
    state.color_valid[0] = true;
    float vp[6] = {0, 0, 16, 16, 0, 1};
    std::memcpy(state.viewport, vp, sizeof vp);
    state.ps = pixel_shader("", "vec4(0, 0, 1, 1)", "");
    vertices({{{-1, 1, 0, 1}, {}}, {{-0.5f, 1, 0, 1}, {}}, {{-1, 0.5f, 0, 1}, {}}});
    vk->draw(state, params);
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    uint32_t w = 0;
    const std::vector<uint8_t> back = read_target(buffer.image, w);
    EXPECT_EQ(at(back, w, 12, 12), red) << "seeded from the guest's bytes";
    EXPECT_EQ(at(back, w, 0, 0), blue) << "drawn";
    // Sampled as a texture by the next draw, into a 64 x 64 8:8:8:8 target.
    colour_target(kTarget, 64, 64, {0, 0, 0, 1});
    float vp64[6] = {0, 0, 64, 64, 0, 1};
    std::memcpy(state.viewport, vp64, sizeof vp64);
    state.ps = pixel_shader("layout(set = 1, binding = 32) uniform sampler2D s0;",
                            "texture(s0, gl_FragCoord.xy / 64.0)", "sampler 0 1\n");
    state.stages[1].textures[0] = {buffer, 0x00010203, true};
    full_screen();
    vk->draw(state, params);
    const std::vector<uint8_t> seen = read_target(kTarget, w);
    EXPECT_EQ(at(seen, w, 50, 50), red) << "seeded, sampled";
    EXPECT_EQ(at(seen, w, 1, 1), blue) << "drawn, sampled";
}

// The modes expanded on the host, at 0 to 3 vertices or indices: a rectangle needs three
// corners and a quad four (quad lists and quad strips draw nothing below that, whatever
// the index order), a line loop closes whatever it has. Nothing drawn is nothing counted.
TEST_F(DrawPathWorld, ExpandedModesBelowAWholePrimitive) {
    // Pixel centres (16, 16), (47, 16), (16, 47): the triangle of the first three vertices
    // covers (24, 24), its edges run along row 16 and column 16.
    const float c16 = 16.5f / 32 - 1, c47 = 47.5f / 32 - 1;
    const std::array<float, 4> background{0.2f, 0.4f, 0.6f, 0.8f}, red{1, 0, 0, 1};
    const std::vector<PathVertex> corners = {{{c16, -c16, 0, 1}, {1, 0, 0, 1}},
                                             {{c47, -c16, 0, 1}, {1, 0, 0, 1}},
                                             {{c16, -c47, 0, 1}, {1, 0, 0, 1}}};
    state.ps = pixel_shader("", "v", "");
    struct Case {
        uint32_t mode, count;
        std::vector<uint16_t> indices;  // empty: not indexed
        uint64_t drawn;
        std::vector<std::pair<uint32_t, uint32_t>> lit, unlit;
    };
    const std::vector<std::pair<uint32_t, uint32_t>> inside = {{24, 24}}, along_row = {{32, 16}},
                                                     along_column = {{16, 31}};
    const std::vector<Case> cases = {
        {0x11, 0, {}, 0, {}, inside},
        {0x11, 1, {}, 0, {}, inside},
        {0x11, 2, {}, 0, {}, inside},
        {0x11, 3, {}, 1, {{24, 24}, {40, 40}}, {}},
        {0x12, 0, {}, 0, {}, along_row},
        {0x12, 1, {}, 1, {}, along_row},
        {0x12, 2, {}, 1, along_row, along_column},
        {0x12, 3, {}, 1, {{32, 16}, {16, 31}}, inside},
        {0x12, 3, {2, 1, 0}, 1, {{32, 16}, {16, 31}}, inside},
        {0x13, 0, {}, 0, {}, inside},
        {0x13, 1, {}, 0, {}, inside},
        {0x13, 2, {}, 0, {}, inside},
        {0x13, 3, {}, 0, {}, inside},
        {0x13, 3, {2, 1, 0}, 0, {}, inside},
        {0x13, 7, {0, 1, 2, 0xFFFF, 2, 1, 0}, 0, {}, inside},  // no run of four
        {0x14, 0, {}, 0, {}, inside},
        {0x14, 1, {}, 0, {}, inside},
        {0x14, 2, {}, 0, {}, inside},
        {0x14, 3, {}, 0, {}, inside},
        {0x14, 3, {2, 1, 0}, 0, {}, inside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << std::hex << c.mode << std::dec << ", count " << c.count
                                        << (c.indices.empty() ? "" : ", indexed"));
        colour_target(kTarget, 64, 64, background);
        vertices(corners);
        params.mode = c.mode;
        params.count = c.count;
        params.indexed = c.indices.empty() ? 0 : 1;
        params.index_type = 4, params.index_buffer = kIndices;
        for (size_t i = 0; i < c.indices.size(); ++i) {
            guest[kIndices + 2 * i] = uint8_t(c.indices[i] >> 8);
            guest[kIndices + 2 * i + 1] = uint8_t(c.indices[i]);
        }
        const uint64_t draws = vk->counters().draws();
        vk->draw(state, params);
        EXPECT_EQ(vk->counters().draws() - draws, c.drawn);
        EXPECT_EQ(vk->counters().skipped(), 0u);
        uint32_t w = 0;
        const std::vector<uint8_t> rgba = read_target(kTarget, w);
        for (const auto& [lit, colour] : {std::pair{&c.lit, red}, std::pair{&c.unlit, background}})
            for (auto [x, y] : *lit) {
                const Rgba got = at(rgba, w, x, y);
                for (int ch = 0; ch < 4; ++ch)
                    EXPECT_NEAR(got[ch], unorm8(colour[ch]), 1)
                        << "pixel " << x << "," << y << " channel " << ch;
            }
    }
}

// 4:4:4:4 holds red in bits 0-3, then green, blue and alpha. Sampled as a texture, seeded
// into a target, drawn into, read back and sampled from that target, every path gives the
// guest's channels, on a device without the table's format as on one with it.
TEST_F(DrawPathWorld, FourFourFourFourTexturesAndTargetsReadTheirChannels) {
    const uint16_t texels[4] = {0x4321, 0xF00F, 0x0FF0, 0x1E2D};
    const auto colour = [](uint16_t t) {
        return Rgba{17 * (t & 0xF), 17 * (t >> 4 & 0xF), 17 * (t >> 8 & 0xF), 17 * (t >> 12)};
    };
    const SurfaceDesc tex = laid_out(kTexture, 2, 2, 0x0B, 1);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t at_byte = kTexture + ((i / 2) * tex.pitch + i % 2) * 2;
        guest[at_byte] = uint8_t(texels[i]), guest[at_byte + 1] = uint8_t(texels[i] >> 8);
    }
    const uint32_t sample_ps = pixel_shader("layout(set = 1, binding = 32) uniform sampler2D s0;",
                                            "texture(s0, gl_FragCoord.xy / 64.0)", "sampler 0 1\n");
    state.ps = sample_ps;
    state.stages[1].textures[0] = {tex, 0x00010203, true};
    state.stages[1].samplers[0] = {{0, 0, 0}, true};  // point filters
    colour_target(kTarget, 64, 64, {0, 0, 0, 1});
    full_screen();
    vk->draw(state, params);
    uint32_t w = 0;
    std::vector<uint8_t> rgba = read_target(kTarget, w);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(at(rgba, w, 16 + 32 * (i % 2), 16 + 32 * (i / 2)), colour(texels[i])) << "texel " << i;

    // The same bytes as a colour buffer: seeded, its top-left corner drawn blue.
    const SurfaceDesc buffer = laid_out(0x280000, 16, 16, 0x0B, 1);
    for (uint32_t i = 0; i + 2 <= buffer.image_size; i += 2)
        guest[buffer.image + i] = 0x21, guest[buffer.image + i + 1] = 0x43;
    DrawState into = state;
    into.color_buffers[0] = buffer;
    float vp[6] = {0, 0, 16, 16, 0, 1};
    std::memcpy(into.viewport, vp, sizeof vp);
    into.ps = pixel_shader("", "vec4(0, 0, 1, 1)", "");
    vertices({{{-1, 1, 0, 1}, {}}, {{-0.5f, 1, 0, 1}, {}}, {{-1, 0.5f, 0, 1}, {}}});
    vk->draw(into, params);
    const Rgba blue{0, 0, 255, 255};
    const std::vector<uint8_t> back = read_target(buffer.image, w);
    ASSERT_EQ(back.size(), 16u * 16 * 4) << "no render target";
    EXPECT_EQ(at(back, w, 12, 12), colour(0x4321)) << "seeded from the guest's bytes";
    EXPECT_EQ(at(back, w, 0, 0), blue) << "drawn";
    // Sampled from that target by the next draw.
    state.stages[1].textures[0] = {buffer, 0x00010203, true};
    full_screen();
    vk->draw(state, params);
    rgba = read_target(kTarget, w);
    EXPECT_EQ(at(rgba, w, 50, 50), colour(0x4321)) << "seeded, sampled";
    EXPECT_EQ(at(rgba, w, 1, 1), blue) << "drawn, sampled";
    EXPECT_EQ(vk->counters().draws(), 3u);
    for (const std::string& text : vk->warnings().texts())
        EXPECT_EQ(text.find("0x00B"), std::string::npos) << text;
}

// Integer textures: the shaders read every texture through a float sampler, which cannot
// read an integer image, so each integer code draws the placeholder and is named once.
TEST_F(DrawPathWorld, IntegerTexturesDrawThePlaceholderAndAreNamedOnce) {
    const uint32_t integer_codes[] = {0x101, 0x105, 0x107, 0x00D, 0x30D, 0x00E,
                                      0x10F, 0x119, 0x11A, 0x01D, 0x11F, 0x022};
    state.ps = pixel_shader("layout(set = 1, binding = 32) uniform sampler2D s0;",
                            "texture(s0, gl_FragCoord.xy / 64.0)", "sampler 0 1\n");
    state.stages[1].samplers[0] = {{0, 0, 0}, true};
    const Rgba placeholder{0, 0, 0, 255};
    testing::internal::CaptureStderr();
    for (size_t i = 0; i < std::size(integer_codes); ++i) {
        const uint32_t code = integer_codes[i];
        SCOPED_TRACE(code);
        const SurfaceDesc tex = laid_out(kTexture + uint32_t(i) * 0x10000, 4, 4, code, 1);
        std::fill_n(&guest[tex.image], tex.image_size, uint8_t(0x7F));
        state.stages[1].textures[0] = {tex, 0x00010203, true};
        for (int repeat = 0; repeat < 2; ++repeat) {
            colour_target(kTarget, 64, 64, {0.2f, 0.4f, 0.6f, 0.8f});
            full_screen();
            vk->draw(state, params);
            uint32_t w = 0;
            const std::vector<uint8_t> rgba = read_target(kTarget, w);
            EXPECT_EQ(at(rgba, w, 5, 5), placeholder);
            EXPECT_EQ(at(rgba, w, 60, 40), placeholder);
        }
    }
    const std::string err = testing::internal::GetCapturedStderr();
    for (uint32_t code : integer_codes) {
        char line[64];
        std::snprintf(line, sizeof line, "renderer: texture format 0x%03X unsupported\n", code);
        EXPECT_EQ(count_of(err, line), 1u) << err;
    }
    EXPECT_EQ(vk->counters().draws(), 2 * std::size(integer_codes));
}

// An integer colour buffer is drawn into and then sampled: the draw is made (a float output
// into an integer attachment writes undefined values, which Vulkan allows), and a sampler
// on that address reads the placeholder, whatever format the texture names there; the line
// names the target's format.
TEST_F(DrawPathWorld, IntegerTargetsAreSampledAsThePlaceholder) {
    const SurfaceDesc buffer = laid_out(0x280000, 16, 16, 0x11A, 1);
    std::fill_n(&guest[buffer.image], buffer.image_size, uint8_t(0x40));
    DrawState into = state;
    into.color_buffers[0] = buffer;
    into.color_valid[0] = true;
    float vp[6] = {0, 0, 16, 16, 0, 1};
    std::memcpy(into.viewport, vp, sizeof vp);
    into.ps = pixel_shader("", "vec4(0, 0, 1, 1)", "");
    testing::internal::CaptureStderr();
    full_screen();
    vk->draw(into, params);
    const GpuImage* target = vk->target_map().at(buffer.image);
    ASSERT_TRUE(target) << "no render target";
    EXPECT_EQ(target->format, VK_FORMAT_R8G8B8A8_UINT);

    state.ps = pixel_shader("layout(set = 1, binding = 32) uniform sampler2D s0;",
                            "texture(s0, gl_FragCoord.xy / 64.0)", "sampler 0 1\n");
    state.stages[1].samplers[0] = {{0, 0, 0}, true};
    SurfaceDesc as_unorm = buffer;
    as_unorm.format = 0x01A;
    for (const SurfaceDesc& tex : {buffer, as_unorm}) {
        SCOPED_TRACE(tex.format);
        state.stages[1].textures[0] = {tex, 0x00010203, true};
        colour_target(kTarget, 64, 64, {0.2f, 0.4f, 0.6f, 0.8f});
        full_screen();
        vk->draw(state, params);
        uint32_t w = 0;
        const std::vector<uint8_t> rgba = read_target(kTarget, w);
        EXPECT_EQ(at(rgba, w, 5, 5), (Rgba{0, 0, 0, 255}));
        EXPECT_EQ(at(rgba, w, 60, 40), (Rgba{0, 0, 0, 255}));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "renderer: texture format 0x11A unsupported\n");
    EXPECT_EQ(vk->counters().draws(), 3u);
    EXPECT_EQ(vk->counters().skipped(), 0u);
}
