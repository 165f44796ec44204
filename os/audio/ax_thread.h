// The audio thread: started by AXInit, it mixes one 3 ms frame at a time, paced by the
// device's queue or by the clock, outputs it and calls the game's frame callback.
#pragma once

#include <cstdint>

namespace tnrx::os {

// AXInit: sets ax_running; when it was clear, starts a new audio thread, which first
// waits for the previous one (after AXQuit) to end, so one mixer runs at a time.
void ax_start_mixer();

// Clears ax_running and waits until the audio thread has ended. For a host that ends by
// returning from main (a test program): no mixer may run while static objects are
// destroyed. Not on the audio thread.
void ax_end_mixer();

// One pass of the audio thread: mix, output, then the frame callback (guest code on a
// fresh context, r1 = 0x63FEFFE0). A guest exit in the callback ends the process as on
// a guest thread; OSExitThread ends only the callback.
void ax_mix_pass(uint8_t* mem);

// The body of an audio thread of generation `generation`; returns when ax_running is
// clear or a newer thread has been started.
void ax_mix_thread(uint32_t generation);

}  // namespace tnrx::os
