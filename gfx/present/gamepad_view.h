// The GamePad view mode that the GX2 emulation composes: 0 hidden, 1 picture-in-picture,
// 2 GamePad only. Lock-free; the presenter cycles it on F3 from the host main thread while
// guest threads draw and read it.
#pragma once

#include <cstdint>

namespace tnrx::gfx {

// Advances 0 -> 1 -> 2 -> 0 and prints "GamePad screen: %s".
void gx2_cycle_gamepad_view();
uint32_t gx2_gamepad_view();
// Set-up's mode from TNRX_GAMEPAD_VIEW (0-2).
void gx2_set_gamepad_view(uint32_t mode);

}  // namespace tnrx::gfx
