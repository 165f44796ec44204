// The frame heaps by handle, one record (runtime/hle/module_state.h tells how it is owned
// and renewed); the MEM1 and foreground heaps are made at registration.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "runtime/hle/module_state.h"

namespace tnrx::os {

// Allocations from the head move head up, from the tail move tail down; head <= tail.
struct FrmHeap {
    uint32_t start;
    uint32_t end;
    uint32_t head;
    uint32_t tail;
};

struct FrameHeapState {
    std::mutex mutex;
    std::map<uint32_t, FrmHeap> heaps;
};

extern constinit ModuleState<FrameHeapState> frame_heap_module;

}  // namespace tnrx::os
