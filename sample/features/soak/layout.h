// The soak feature (slot 6): when the save holds the file common/soak (a long run asked
// for it), runs the files, sound and graphics features again and again, reporting each
// round, until the host ends the run; otherwise it returns at once.
#pragma once

#include <cstdint>

#include "sample/features/files/layout.h"
#include "sample/features/graphics/layout.h"
#include "sample/features/sound/layout.h"
#include "sample/sample_layout.h"

namespace tnrx::sample::soak_feature {

constexpr uint32_t kText = feature_text(kSlotSoak);
constexpr uint32_t kEntry = kText;

constexpr uint32_t kRodata = feature_rodata(kSlotSoak);
constexpr uint32_t kMarkerPath = kRodata + 0x000;
constexpr uint32_t kRoundFormat = kRodata + 0x040;
constexpr SampleString kSoakStrings[] = {
    {kMarkerPath - kRodataBase, "/vol/save/common/soak"},
    {kRoundFormat - kRodataBase, "sample: soak round %d\n"},
};

constexpr uint32_t kBss = feature_bss(kSlotSoak);
constexpr uint32_t kStat = kBss + 0x000;  // the 100-byte stat record

}  // namespace tnrx::sample::soak_feature

#define TNRX_SAMPLE_FUNCTIONS_soak(X) X(02e8b000)
