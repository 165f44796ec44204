// Display lists: while a thread records, each record-or-run gx2 call is kept as a Cmd (the
// immediate form and the call's arguments) instead of running; an ended list is filed
// under its guest address and GX2DirectCallDisplayList replays it under the GX2 lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/guest_context.h"
#include "runtime/hle/module_state.h"

namespace tnrx::gfx {

struct Cmd {
    GuestFn handler;    // the immediate form the call runs when not recorded
    uint32_t r[8];      // r3-r10
    double f[8];        // ps0 of f1-f8
    uint32_t stack[8];  // the guest words at r1 + 8 ... r1 + 36
};

// Replays nested deeper than this (a list that calls itself, directly or through others)
// are not run.
constexpr uint32_t kMaxDisplayListDepth = 32;

// Records the call when the thread records a list, else runs `immediate` at once.
void gx2_record_or_run(GuestFn immediate, GuestContext* ctx, uint8_t* mem);

template <GuestFn Immediate>
void gx2_record_or_run_fn(GuestContext* ctx, uint8_t* mem) {
    gx2_record_or_run(Immediate, ctx, mem);
}

// The filed lists and the pool of emptied command vectors. A thread's list being
// recorded is its own.
struct DisplayListStore {
    // The filed lists go first, while the pool they give their vectors back to still exists.
    ~DisplayListStore() { lists.clear(); }

    std::mutex mutex;  // display_list_mutex
    std::map<uint32_t, std::shared_ptr<const std::vector<Cmd>>> lists;
    std::vector<std::vector<Cmd>> pool;
};

extern constinit ModuleState<DisplayListStore> display_list_store;

// The ended list filed under a guest address, or null.
std::shared_ptr<const std::vector<Cmd>> gx2_find_display_list(uint32_t list);
// Empty command vectors kept for reuse.
size_t gx2_cmd_vector_pool_size();

}  // namespace tnrx::gfx
