#pragma once
// The per-frame input overlay: carries out, on the host main thread, what guest threads
// asked of the input layer (pointer mode and its cursor, SDL text input, the window
// title, rumble). Call once per pass of the launcher loop and of the game loop; it holds
// the input mutex for its whole run. Without a window only the rumble step runs.

namespace tnrx::input {

void update_input_overlay();

}  // namespace tnrx::input
