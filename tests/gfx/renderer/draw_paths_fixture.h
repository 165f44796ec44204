// Draws through VkRenderer::draw on lavapipe from shaders written as GLSL: shader objects
// placed in guest memory with their translated shaders in the cache folder, vertices of a
// position and one more vector, and the pixels of a colour target read back.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "latte/cache/shader_cache.h"
#include "latte/compile/glsl_compile.h"
#include "tests/gfx/renderer/renderer_fixture.h"

namespace tnrx::test {

// Position (x, y, z, w) and one more vector per vertex.
struct PathVertex {
    float position[4];
    float extra[4];
};

class DrawPathWorld : public RendererWorld {
protected:
    static constexpr uint32_t kVertices = 0x40000, kIndices = 0x50000, kUniforms = 0x60000;
    static constexpr uint32_t kTexture = 0x100000, kTarget = 0x200000;

    tnrx::gfx::DrawState state;
    tnrx::gfx::DrawParams params;

    // The vertex shader every draw here uses: position and the extra vector passed on.
    static constexpr const char* kPassVertex = R"(#version 450
layout(location = 0) in uvec4 a0;
layout(location = 1) in uvec4 a1;
layout(location = 0) out vec4 v;
void main() { gl_Position = uintBitsToFloat(a0); v = uintBitsToFloat(a1); }
)";

    void SetUp() override {
        RendererWorld::SetUp();
        if (!vk) return;
        state.vs = shader(0, kPassVertex, "input 0\ninput 1\n");
        state.attribs.push_back({{0, 0, 0, 0x13, 0, 0, 0x00010203, 2}});
        state.attribs.push_back({{1, 0, 16, 0x13, 0, 0, 0x00010203, 2}});
        float vp[6] = {0, 0, 64, 64, 0, 1};
        std::memcpy(state.viewport, vp, sizeof vp);
        state.half_z = true;  // depth 0 to 1 as the shader writes it
        params.mode = 4;
    }

    static void put_be32(uint8_t* p, uint32_t v) {
        for (int b = 0; b < 4; ++b) p[b] = uint8_t(v >> (24 - 8 * b));
    }

    // A shader object for stage (0 vertex, 1 pixel) whose translated shader is glsl with
    // the given metadata; returns its guest address. Each call makes a distinct object.
    uint32_t shader(uint32_t stage, const std::string& glsl, const std::string& meta,
                    uint32_t output_mask = 0xF) {
        static constexpr uint32_t kRegisterBytes[2] = {208, 164};
        const uint32_t object = 0x10000 + 0x400 * next_object, program = object + 0x300;
        const uint32_t r = kRegisterBytes[stage];
        for (uint32_t i = 0; i < r; ++i) guest[object + i] = uint8_t(i * 7 + next_object + 1);
        ++next_object;
        if (stage == 1) put_be32(&guest[object + 148], output_mask);
        put_be32(&guest[object + r], 16);
        put_be32(&guest[object + r + 4], program);
        for (uint32_t i = 0; i < 16; ++i) guest[program + i] = uint8_t(0x40 + i + stage);
        uint64_t key = tnrx::latte::shader_key_update(tnrx::latte::kShaderKeyBasis, guest.data() + object, r);
        key = tnrx::latte::shader_key_update(key, guest.data() + program, 16);
        std::string error;
        const std::vector<uint32_t> words =
            tnrx::latte::compile_glsl_to_spirv(glsl, int(stage), "test", false, &error);
        EXPECT_FALSE(words.empty()) << error << "\n" << glsl;
        const std::string name = tnrx::latte::shader_cache_name(key, stage);
        std::ofstream(folder / "shaders" / (name + ".spv"), std::ios::binary)
            .write(reinterpret_cast<const char*>(words.data()), std::streamsize(words.size() * 4));
        std::ofstream(folder / "shaders" / (name + ".meta")) << meta;
        return object;
    }

    // A pixel shader writing the colour that GLSL expression `body` gives (v is the
    // interpolated extra vector).
    uint32_t pixel_shader(const std::string& declarations, const std::string& body, const std::string& meta) {
        return shader(1,
                      "#version 450\nlayout(location = 0) in vec4 v;\nlayout(location = 0) out vec4 o;\n" +
                          declarations + "\nvoid main() { o = " + body + "; }\n",
                      meta);
    }

    // The vertices at kVertices (big-endian floats) and the stream that reads them.
    void vertices(const std::vector<PathVertex>& list) {
        for (size_t i = 0; i < list.size(); ++i)
            for (int c = 0; c < 8; ++c) {
                const float f = c < 4 ? list[i].position[c] : list[i].extra[c - 4];
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                put_be32(&guest[kVertices + 32 * i + 4 * c], bits);
            }
        state.vertex_buffers[0] = {kVertices, uint32_t(32 * list.size()), 32};
        params.count = uint32_t(list.size());
    }

    // One triangle over the whole target, carrying `extra` to every pixel.
    void full_screen(const std::array<float, 4>& extra = {0, 0, 0, 0}) {
        const float e[4] = {extra[0], extra[1], extra[2], extra[3]};
        PathVertex a{{-1, -1, 0, 1}, {}}, b{{3, -1, 0, 1}, {}}, c{{-1, 3, 0, 1}, {}};
        for (PathVertex* p : {&a, &b, &c}) std::memcpy(p->extra, e, sizeof e);
        vertices({a, b, c});
        params.mode = 4;
    }

    // A colour target of w x h 8:8:8:8 (format 0x01A, or 0x41A) at address, cleared.
    tnrx::gfx::SurfaceDesc colour_target(uint32_t address, uint32_t w, uint32_t h,
                                         const std::array<float, 4>& clear, uint32_t format = 0x01A) {
        const tnrx::gfx::SurfaceDesc d = laid_out(address, w, h, format, 4);
        EXPECT_TRUE(vk->clear_color(d, clear.data()));
        state.color_buffers[0] = d;
        state.color_valid[0] = true;
        return d;
    }

    // Uniform block 0 of the pixel stage: the floats at kUniforms (host order).
    void pixel_uniforms(const std::vector<float>& values, uint32_t bytes = 0) {
        std::memcpy(&guest[kUniforms], values.data(), values.size() * 4);
        state.stages[1].uniform_blocks[0] = {kUniforms, bytes ? bytes : uint32_t(values.size() * 4)};
    }

    std::vector<uint8_t> read_target(uint32_t address, uint32_t& w) {
        std::vector<uint8_t> rgba;
        uint32_t h = 0;
        EXPECT_TRUE(vk->read_render_target(address, rgba, w, h));
        return rgba;
    }

    static std::array<int, 4> at(const std::vector<uint8_t>& rgba, uint32_t w, uint32_t x, uint32_t y) {
        const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    // The pixel of a 64 x 64 target that a point in clip space lands on (the viewport
    // is flipped: clip y +1 is the top row).
    static std::pair<uint32_t, uint32_t> pixel_of(float x, float y) {
        return {uint32_t((x + 1) * 32), uint32_t((1 - y) * 32)};
    }

    static int unorm8(float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

private:
    uint32_t next_object = 0;
};

}  // namespace tnrx::test
