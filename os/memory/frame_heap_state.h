// The frame heaps by handle, a record of the OS emulation's modules
// (os_modules().frame_heaps); the MEM1 and foreground heaps are made at registration.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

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

}  // namespace tnrx::os
