// The input layer's one state as a new process has it. The program loads input.ini once per
// run; each test starts from the state a run starts from, whatever an earlier test held,
// bound or opened (the SDL objects it made are gone with its SDL_Quit, so they are dropped,
// not closed).
#pragma once

#include "input/input_state.h"

namespace tnrx::input::test {

inline void reset_input_state() {
    InputLock lock(input_mutex());
    input_state() = InputState{};
}

}  // namespace tnrx::input::test
