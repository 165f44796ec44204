// The pads feature (slot 4): reads the GamePad in a loop, a millisecond apart, and reports
// every read whose buttons changed (trigger or release bits), with the left stick's x as
// a whole number; it stops after four changes or 5000 reads (5 s or more). Without a GamePad it
// reports the failed read and returns.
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
constexpr int32_t kReadLimit = 5000;
constexpr uint32_t kSleepTicks = 62156;  // 1 ms at 62,156,250 ticks per second

}  // namespace tnrx::sample::pads_feature

#define TNRX_SAMPLE_FUNCTIONS_pads(X) X(02e89000)
