// The process-wide state of the emulated OS, shared by the start-up, the HLE handlers
// and the host main loop. Fields set once by the start-up are written before any guest
// thread starts; heaps is guarded by heaps_mutex; the counters and flags are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "runtime/hle/module_state.h"
#include "runtime/hle/title_record.h"

namespace tnrx::fs {
class OverlayFs;
}
namespace tnrx::gfx {
class Presenter;
}
namespace tnrx::os {
class RangeHeap;
}

namespace tnrx {

class GuestMemory;

struct HleOsState {
    HleOsState();
    // Deletes every heap still in the map; memory, title_fs and presenter are not owned.
    ~HleOsState();
    HleOsState(const HleOsState&) = delete;
    HleOsState& operator=(const HleOsState&) = delete;

    GuestMemory* memory = nullptr;  // not owned
    // The game's facts; the start-up sets them before the registrations, which read them.
    TitleRecord title{};
    uint32_t main_thread = 0;  // guest address of the main thread's OSThread block
    // Expanded heaps by handle (guest address of the 64-byte header). Lock heaps_mutex
    // for every lookup or change; each RangeHeap locks itself for its own operations.
    std::map<uint32_t, std::unique_ptr<tnrx::os::RangeHeap>> heaps;
    std::mutex heaps_mutex;
    uint32_t mem1_heap = 0;                // arena 0 base heap handle (MEM1 frame heap)
    uint32_t mem2_heap = 0;                // arena 1 base heap handle (MEM2 default heap)
    uint32_t foreground_heap = 0;          // arena 8 base heap handle (foreground bucket heap)
    bool trace = false;                    // TNRX_TRACE was present at start
    std::atomic<uint32_t> frame_count{0};  // GX2SwapScanBuffers calls so far
    uint32_t exit_after_frames = 0;        // 0 = no frame limit
    std::atomic<bool> exit_requested{false};
    tnrx::fs::OverlayFs* title_fs = nullptr;    // not owned
    tnrx::gfx::Presenter* presenter = nullptr;  // not owned; null without a GPU
    std::filesystem::path data_dir;
    std::filesystem::path shader_dir;
};

// The one record; a test renews it through the owner (module_state.h tells how).
extern constinit ModuleState<HleOsState> hle_os_state;
// The record, built on first call (thread-safe); never null.
inline HleOsState* hle_state() { return &hle_os_state.get(); }

}  // namespace tnrx
