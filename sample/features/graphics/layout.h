// The graphics feature (slot 5): GX2Init, then a frame loop that clears a small colour
// buffer, draws one textured triangle into it, copies it to the TV scan buffer and swaps,
// kFrames times, then reports the count. The colour buffer's surface record is in .data
// (its image pointer filled by a relocation), its image in .bss. The draw's records (shader
// objects, programs, fetch shader, vertices, uniform block, texture, sampler) are in
// .rodata; the pointers inside them are the fixed addresses the sections load at.
#pragma once

#include <cstdint>

#include "sample/sample_layout.h"

namespace tnrx::sample::graphics {

constexpr uint32_t kText = feature_text(kSlotGraphics);
constexpr uint32_t kEntry = kText;
constexpr uint32_t kLoop = kText + 0x18;

constexpr uint32_t kRodata = feature_rodata(kSlotGraphics);
constexpr uint32_t kClearColor = kRodata + 0x000;  // four big-endian floats
constexpr uint32_t kFramesFormat = kRodata + 0x040;
constexpr const char* kFramesFormatText = "sample: graphics ran %d frames\n";
constexpr float kClearRgba[4] = {0.25f, 0.5f, 0.75f, 1.0f};
constexpr uint32_t kViewport = kRodata + 0x080;      // x, y, width, height, near, far
constexpr uint32_t kVertices = kRodata + 0x100;      // three x, y, z, w big-endian floats
constexpr uint32_t kUniforms = kRodata + 0x140;      // the colour, host-order floats
constexpr uint32_t kSampler = kRodata + 0x180;       // three sampler words
constexpr uint32_t kFetchShader = kRodata + 0x1C0;   // program at 12, attribute count at 16
constexpr uint32_t kFetchProgram = kRodata + 0x200;  // one 32-byte attribute record
constexpr uint32_t kTexture = kRodata + 0x300;       // surface record, comp_sel at 132
constexpr uint32_t kVertexShader = kRodata + 0x400;  // registers, program size at 208, program at 212
constexpr uint32_t kPixelShader = kRodata + 0x500;   // registers, program size at 164, program at 168
constexpr uint32_t kVertexProgram = kRodata + 0x600;
constexpr uint32_t kPixelProgram = kRodata + 0x800;
constexpr uint32_t kTextureImage = kRodata + 0x1000;
constexpr uint32_t kRodataEnd = kRodata + 0x4000;
constexpr float kTriangleColor[4] = {1.0f, 0.5f, 0.25f, 1.0f};
constexpr uint8_t kTexel[4] = {0xFF, 0xFF, 0x80, 0xFF};  // every texel of the 4x4 texture

constexpr uint32_t kColorBuffer = feature_data(kSlotGraphics);  // surface record, 116 bytes used
constexpr uint32_t kImage = feature_bss(kSlotGraphics);
constexpr uint32_t kWidth = 64, kHeight = 64, kFormat = 0x1A, kImageSize = kWidth * kHeight * 4;

// More than the end-to-end test's TNRX_EXIT_AFTER_FRAMES=30, so that the limit ends the
// run there; without a limit the loop ends on its own and the sample goes on to exit.
constexpr int32_t kFrames = 40;

}  // namespace tnrx::sample::graphics

#define TNRX_SAMPLE_FUNCTIONS_graphics(X) X(02e8a000)
