// The vpad and padscore emulation's state, one record (runtime/hle/module_state.h tells
// how it is owned and renewed).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "os/pad/pad_script.h"
#include "runtime/hle/module_state.h"

namespace tnrx::os {

struct PendingPadCallback {
    uint32_t callback, channel;
    int32_t status;
};

// Guest threads may read pads at once: the queue, the stored callbacks and the previous
// button words are under one lock, never held while guest code runs.
struct PadState {
    std::mutex mutex;
    bool pro_controller = true;
    bool no_gamepad = true;
    std::vector<ScriptEntry> script;
    bool time_clock = false;
    std::chrono::steady_clock::time_point clock_start;
    std::deque<PendingPadCallback> queue;
    uint32_t connect_callback = 0, extension_callback = 0;
    uint32_t previous_vpad = 0, previous_kpad = 0;
};

extern constinit ModuleState<PadState> pad_module;

}  // namespace tnrx::os
