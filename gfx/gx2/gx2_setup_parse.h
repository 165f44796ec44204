// The set-up's readings of the GX2 environment switches, and its registration table.
#pragma once

#include <cstdint>
#include <set>
#include <span>

#include "os/common/hle_trivial.h"

namespace tnrx::gfx {

// TNRX_DUMP_FRAME: decimal numbers, each followed by one separator character; stops at
// the first place without digits ("120,240 360" -> 120, 240, 360; "5,,6" -> 5).
void parse_frame_dump_list(const char* text, std::set<uint32_t>& frames);
// TNRX_FPS: "max" -1, "game" 0, a number above 0 itself, anything else -1.
double parse_frame_pacing(const char* text);
// TNRX_GAMEPAD_VIEW: "only" 2, "pip" 1, anything else 0.
uint32_t parse_gamepad_view(const char* text);

std::span<const tnrx::os::HleHandler> gx2_handler_table();

}  // namespace tnrx::gfx
