// The software keyboard's state, one record (runtime/hle/module_state.h tells how it is
// owned and renewed).
#pragma once

#include <cstdint>
#include <mutex>

#include "runtime/hle/module_state.h"

namespace tnrx::os {

// The receiver object the game named at SwkbdAppearInputForm: its buffer and length.
struct SwkbdReceiver {
    uint32_t object = 0, buffer = 0, length = 0;
};

// Guest threads share the keyboard (the game's sub-thread calls among them): the state is
// under one lock, never held across a guest call or a sleep.
struct KeyboardState {
    std::mutex mutex;
    bool open = false;
    uint32_t last_change = 0;
    SwkbdReceiver receiver;
    uint32_t text_buffer = 0, change_record = 0;
    int32_t pending_font = 0, pending_predict = 0;
};

extern constinit ModuleState<KeyboardState> swkbd_module;

}  // namespace tnrx::os
