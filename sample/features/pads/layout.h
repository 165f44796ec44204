// The pads feature (slot 4): reads the GamePad once a frame (GX2SwapScanBuffers ends each
// one, so a press script on the frame clock moves on with the reads, however loaded the
// machine) and reports every read whose buttons changed (trigger or release bits), with
// the left stick's x as a whole number; it stops after four changes or 600 frames. Without
// a GamePad it reports the failed read and returns, presenting nothing.
#pragma once

#include <cstdint>

#include "sample/sample_layout.h"

namespace tnrx::sample::pads_feature {

constexpr uint32_t kText = feature_text(kSlotPads);
constexpr uint32_t kEntry = kText;

constexpr uint32_t kRodata = feature_rodata(kSlotPads);
constexpr uint32_t kChangeFormat = kRodata + 0x000;
constexpr uint32_t kFailFormat = kRodata + 0x080;
constexpr uint32_t kDoneFormat = kRodata + 0x0C0;
constexpr SampleString kPadsStrings[] = {
    {kChangeFormat - kRodataBase, "sample: pad hold %08X trigger %08X release %08X left x %d\n"},
    {kFailFormat - kRodataBase, "sample: pad VPADRead %d, error %d\n"},
    {kDoneFormat - kRodataBase, "sample: pad saw %d changes\n"},
};

constexpr uint32_t kBss = feature_bss(kSlotPads);
constexpr uint32_t kRecord = kBss + 0x000;  // the 172-byte GamePad sample
constexpr uint32_t kError = kBss + 0x100;

constexpr int32_t kChangesWanted = 4;
constexpr int32_t kReadLimit = 600;

}  // namespace tnrx::sample::pads_feature

#define TNRX_SAMPLE_FUNCTIONS_pads(X) X(02e89000)
