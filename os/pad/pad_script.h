// Scripted presses for automated runs (TNRX_INPUT_SCRIPT): entries such as "120:A" or
// "300+30:LSTICK_UP|B" separated by ';', each active on a range of frames. Pure functions.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tnrx::os {

struct ScriptEntry {
    uint32_t start = 0;
    uint32_t duration = 6;
    uint32_t bits = 0;
    float left_x = 0, left_y = 0, right_x = 0, right_y = 0;

    // start <= frame < start + duration, the end in 64 bits so it cannot wrap.
    bool active(uint64_t frame) const { return frame >= start && frame < uint64_t(start) + duration; }
};

// Pieces without ':' (and empty ones) are skipped; unknown names are skipped.
std::vector<ScriptEntry> parse_input_script(std::string_view text);

struct PadInput {
    uint32_t buttons = 0;
    float left_x = 0, left_y = 0, right_x = 0, right_y = 0;
};

// ORs in the bits of every entry active at the frame, in order; a non-zero stick pair of
// an entry replaces that stick.
void apply_input_script(const std::vector<ScriptEntry>& script, uint64_t frame, PadInput& input);

// Game-button bits to Pro Controller bits (bits without a Pro Controller bit dropped).
uint32_t pro_controller_bits(uint32_t game_bits);

}  // namespace tnrx::os
