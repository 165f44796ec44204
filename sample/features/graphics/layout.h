// The graphics feature (slot 5): GX2Init, then a frame loop that clears a small colour
// buffer, copies it to the TV scan buffer and swaps, kFrames times, then reports the
// count. The colour buffer's surface record is in .data (its image pointer filled by a
// relocation), its image in .bss.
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

constexpr uint32_t kColorBuffer = feature_data(kSlotGraphics);  // surface record, 116 bytes used
constexpr uint32_t kImage = feature_bss(kSlotGraphics);
constexpr uint32_t kWidth = 64, kHeight = 64, kFormat = 0x1A, kImageSize = kWidth * kHeight * 4;

// More than the end-to-end test's TNRX_EXIT_AFTER_FRAMES=30, so that the limit ends the
// run there; without a limit the loop ends on its own and the sample goes on to exit.
constexpr int32_t kFrames = 40;

}  // namespace tnrx::sample::graphics

#define TNRX_SAMPLE_FUNCTIONS_graphics(X) X(02e8a000)
