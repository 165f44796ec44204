// What the menu frame drives after recognition: the table screen (hover and clicks turned
// into the game's own button presses, one per action frame with 5 frames of cooldown), the
// character-creation sliders (values written into the creation object) and the two-button
// choice of one field sub-menu. Menu-frame guest thread only.
#pragma once

#include <cstdint>

#include "runtime/guest_context.h"

namespace tnrx::game {

void drive_table_screen(uint8_t* mem);
void drive_slider(GuestContext* ctx, uint8_t* mem);
void drive_two_button_choice(GuestContext* ctx, uint8_t* mem);

}  // namespace tnrx::game
