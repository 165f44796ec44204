// The graphics feature (slot 5): GX2Init, then a frame loop that draws a small 3D scene
// into a scene colour buffer with a depth buffer (depth test and write on), composes it
// with one full-screen draw that samples the scene into a second colour buffer of the same
// size, copies that one to the TV scan buffer and swaps, kFrames times, then reports the
// count. The scene colour buffer's surface record is in .data (its image pointer filled by
// a relocation), the images in .bss. The other records (shader objects, programs, fetch
// shader, vertices, uniform blocks, texture, sampler, the composed colour buffer, the depth
// buffer, the scene as a texture, the scene's draw table) are in .rodata; the pointers
// inside them are the fixed addresses the sections load at.
#pragma once

#include <cstdint>

#include "sample/sample_layout.h"

namespace tnrx::sample::graphics {

constexpr uint32_t kText = feature_text(kSlotGraphics);
constexpr uint32_t kEntry = kText;

constexpr uint32_t kRodata = feature_rodata(kSlotGraphics);
constexpr uint32_t kClearColor = kRodata + 0x000;  // four big-endian floats
constexpr uint32_t kFramesFormat = kRodata + 0x040;
constexpr const char* kFramesFormatText = "sample: graphics ran %d frames\n";
constexpr float kClearRgba[4] = {0.25f, 0.5f, 0.75f, 1.0f};
constexpr uint32_t kViewport = kRodata + 0x080;         // x, y, width, height, near, far
constexpr uint32_t kComposeViewport = kRodata + 0x0A0;  // the same for the composition
constexpr uint32_t kClearDepth = kRodata + 0x0C0;       // one big-endian float
constexpr uint32_t kFullScreen = kRodata + 0x100;       // three x, y, z, w big-endian floats
constexpr uint32_t kUniforms = kRodata + 0x140;         // the composition's colour, host-order floats
constexpr uint32_t kSampler = kRodata + 0x180;          // three sampler words
constexpr uint32_t kFetchShader = kRodata + 0x1C0;      // program at 12, attribute count at 16
constexpr uint32_t kFetchProgram = kRodata + 0x200;     // one 32-byte attribute record
constexpr uint32_t kTexture = kRodata + 0x300;          // surface record, comp_sel at 132
constexpr uint32_t kVertexShader = kRodata + 0x400;     // registers, program size at 208, program at 212
constexpr uint32_t kPixelShader = kRodata + 0x500;      // registers, program size at 164, program at 168
constexpr uint32_t kVertexProgram = kRodata + 0x600;
constexpr uint32_t kPixelProgram = kRodata + 0x800;
constexpr uint32_t kComposedBuffer = kRodata + 0xC00;  // colour buffer surface record
constexpr uint32_t kDepthBuffer = kRodata + 0xC80;     // depth buffer surface record
constexpr uint32_t kSceneTexture = kRodata + 0xD80;    // the scene colour buffer as a texture
constexpr uint32_t kDrawTable = kRodata + 0xE80;       // per scene draw: uniforms, vertices, count, bytes
constexpr uint32_t kSurfaceColors = kRodata + 0xF00;   // 16 bytes per scene draw, host-order floats
constexpr uint32_t kTextureImage = kRodata + 0x1000;
constexpr uint32_t kSceneVertices = kRodata + 0x3000;
constexpr uint32_t kRodataEnd = kRodata + 0x4000;
constexpr float kComposeColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr uint8_t kTexel[4] = {0xFF, 0xFF, 0x80, 0xFF};  // every texel of the 4x4 texture

constexpr uint32_t kColorBuffer = feature_data(kSlotGraphics);  // the scene's, 116 bytes used
constexpr uint32_t kWidth = 64, kHeight = 64, kFormat = 0x1A, kImageSize = kWidth * kHeight * 4;
constexpr uint32_t kDepthFormat = 0x806;                  // 32-bit float depth
constexpr uint32_t kImage = feature_bss(kSlotGraphics);   // the scene's colour
constexpr uint32_t kComposedImage = kImage + kImageSize;  // what is scanned out
constexpr uint32_t kDepthImage = kComposedImage + kImageSize;
static_assert(kDepthImage + kWidth * kHeight * 4 <= feature_bss(kSlotGraphics) + 0x10000, "the slot's bss");

// The scene, in eye space: x right, y up, z the distance from the eye in near-plane units
// (the near plane at z = 2), a vertical field of view with tan(half) = 0.45 and a square
// picture. A clip position is (x / 0.45, y / 0.45, z - 2, z): with depth = z / w in 0..1
// the depth buffer holds 1 - 2 / z. Each surface is one draw of one colour (its uniform
// block times the texel), a triangle or a quad of two triangles (0,1,2) (0,2,3).
constexpr float kTanHalfFov = 0.45f;
struct EyePoint {
    float x, y, z;
};
struct SceneSurface {
    float color[4];
    uint32_t corners;  // 3 or 4
    EyePoint corner[4];
};
constexpr SceneSurface kScene[] = {
    // a distant mountain, far enough for the haze
    {{0.55f, 0.6f, 0.95f, 1.0f}, 3, {{-9000, -2, 25000}, {9000, -2, 25000}, {0, 7875, 25000}, {}}},
    // a floor strip receding towards the horizon
    {{0.35f, 0.8f, 0.9f, 1.0f}, 4, {{-1.5f, -2, 5}, {1.5f, -2, 5}, {1.5f, -2, 20000}, {-1.5f, -2, 20000}}},
    // a bright wall along the floor's left edge: a crease with the floor
    {{0.95f, 0.9f, 1.0f, 1.0f}, 4, {{-1.5f, -2, 5}, {-1.5f, -2, 40}, {-1.5f, 1, 40}, {-1.5f, 1, 5}}},
    // a board standing on the floor facing the eye, over the picture's centre
    {{1.0f, 0.5f, 0.25f, 1.0f}, 4, {{-0.5f, -2, 7}, {0.6f, -2, 7}, {0.6f, 0.3f, 7}, {-0.5f, 0.3f, 7}}},
};
constexpr uint32_t kSceneDraws = sizeof(kScene) / sizeof(kScene[0]);
constexpr uint32_t vertex_count(const SceneSurface& s) { return s.corners == 4 ? 6 : 3; }
constexpr uint32_t kTriangleCorners[6] = {0, 1, 2, 0, 2, 3};
struct ClipPosition {
    float x, y, z, w;
};
constexpr ClipPosition clip_position(EyePoint p) {
    return {p.x / kTanHalfFov, p.y / kTanHalfFov, p.z - 2, p.z};
}

// The composition covers the picture with one triangle whose clip x and y run 0..1 over
// it, and a viewport of twice the size shifted so that those values are the texture
// coordinates of each pixel of the scene: (-64, 64, 128, -128).
constexpr float kComposeViewportValues[6] = {
    -float(kWidth), float(kHeight), 2 * float(kWidth), -2 * float(kHeight), 0, 1};
constexpr float kFullScreenTriangle[12] = {0, 0, 0, 1, 2, 0, 0, 1, 0, 2, 0, 1};

// More than the end-to-end test's TNRX_EXIT_AFTER_FRAMES=30, so that the limit ends the
// run there; without a limit the loop ends on its own and the sample goes on to exit.
constexpr int32_t kFrames = 40;

}  // namespace tnrx::sample::graphics

#define TNRX_SAMPLE_FUNCTIONS_graphics(X) X(02e8a000)
