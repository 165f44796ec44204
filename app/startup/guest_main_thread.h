// The guest main thread: runs the game's entry on the main context and tells the host
// main loop how it ended. The flags are written with sequentially consistent exchanges
// and read by the host main thread without a lock; exit_code only after the join.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/guest_context.h"
#include "runtime/memory/guest_memory.h"

namespace tnrx::app {

// The run's records shared with the guest main thread; all zero at the thread start.
struct GuestRunFlags {
    std::atomic<uint64_t> pipelines_done{0};
    std::atomic<uint64_t> pipelines_total{0};
    std::atomic<bool> entry_called{false};
    std::atomic<bool> finished{false};
    std::atomic<int32_t> exit_code{0};
};

// What the thread receives; it frees the record when it ends.
struct GuestMainLinks {
    std::atomic<uint64_t>* pipelines_done;
    std::atomic<uint64_t>* pipelines_total;
    std::atomic<bool>* entry_called;
    GuestContext* context;
    GuestMemory* memory;
    std::atomic<int32_t>* exit_code;
    std::atomic<bool>* finished;
    uint32_t entry;  // the game's entry, __rpx_start
};

GuestMainLinks* make_guest_main_links(GuestRunFlags& flags, GuestContext& context, GuestMemory& memory,
                                      uint32_t entry);

// The thread's body. exit or _Exit on this thread gives their code; a return gives 0;
// OSExitThread here ends the thread like a return; a runtime error of the OS emulation
// (the HLE object area exhausted) is printed and gives exit code 2.
void guest_main_thread(GuestMainLinks* links);

}  // namespace tnrx::app
