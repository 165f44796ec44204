// The launcher's shared colours (R, G, B, A; packed with R in the low byte).
#pragma once

#include <imgui.h>

namespace tnrx::boot::ui {

inline constexpr ImU32 kAccent = IM_COL32(236, 178, 84, 255);
inline constexpr ImU32 kText = IM_COL32(236, 228, 214, 255);
inline constexpr ImU32 kTextDim = IM_COL32(208, 198, 183, 255);
inline constexpr ImU32 kTextMuted = IM_COL32(170, 160, 145, 255);
inline constexpr ImU32 kTextDisabled = IM_COL32(255, 255, 255, 90);
// Warm white at the alpha its use gives.
inline constexpr ImU32 warm_white(int alpha) { return IM_COL32(255, 236, 200, alpha); }
// A colour with its alpha replaced.
inline constexpr ImU32 with_alpha(ImU32 colour, int alpha) {
    return (colour & ~IM_COL32_A_MASK) | (static_cast<ImU32>(alpha & 0xFF) << IM_COL32_A_SHIFT);
}

}  // namespace tnrx::boot::ui
