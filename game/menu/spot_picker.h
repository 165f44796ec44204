// Pointer support of the game's spot picker: the nearest listed spot within 70 pixels of
// the pointer is selected the way the game's picker does it, and a click confirms. Called
// by the picker overrides with their context (r3 the owner, r4 the picker), before the
// game's own function; the context is left unchanged.
#pragma once

#include <cstdint>

#include "runtime/guest_context.h"

namespace tnrx::game {

// Writes the selection at picker + 202 and runs the game's selection and its follow-up.
void select_picker_spot(GuestContext* ctx, uint8_t* mem, uint32_t owner, uint32_t picker, int32_t spot);
void spot_picker(GuestContext* ctx, uint8_t* mem);

}  // namespace tnrx::game
