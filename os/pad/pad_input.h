// vpad (the GamePad) and padscore (WPAD/KPAD, a Pro Controller) over the input layer's
// pad snapshot. TNRX_CONTROLLER picks the controllers the game sees, TNRX_INPUT_SCRIPT
// adds scripted presses on the frame clock (TNRX_INPUT_CLOCK=time: 1/60 s of wall clock).
// Guest callbacks promised by padscore are queued and run inside a later pad read on the
// reading guest thread, with no lock held.
#pragma once

#include <cstdint>

namespace tnrx::os {

// Reads the environment, prints the set-up and registers the vpad and padscore handlers.
// Called once by the start-up; a later call starts over with a fresh state.
void register_pad_input();

}  // namespace tnrx::os
