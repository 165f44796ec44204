/*
 * Recording, filing and replaying work on command vectors that go round in a circle. Begin takes
 * an emptied vector from the pool, the thread's recorder fills it, and end files it under the
 * list's guest address as a shared, constant vector. A replay holds its own reference, and the
 * last reference to go hands the vector back to the pool. Since that hand-back takes the store's
 * mutex, no last reference may be dropped while the mutex is held.
 */
#include "gfx/gx2/display_list.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "gfx/gx2/gx2_handlers.h"
#include "gfx/gx2/gx2_state.h"
#include "os/common/hle_trivial.h"

namespace tnrx::gfx {
namespace {

using tnrx::ops::load_u32;
using tnrx::ops::store_u32;

struct DisplayListRecorder {
    uint32_t list = 0;
    uint32_t size = 0;
    std::vector<Cmd> cmds;
};

using SharedCmds = std::shared_ptr<const std::vector<Cmd>>;

// Both are per thread, so they need no lock, and one thread's recording does not divert another
// thread's calls.
thread_local std::unique_ptr<DisplayListRecorder> recorder;
thread_local uint32_t replay_depth = 0;

}  // namespace

// Outlives guest threads still replaying at process end.
constinit ModuleState<DisplayListStore> display_list_store;

namespace {

DisplayListStore& store() { return display_list_store.get(); }

// Wraps the vector so that dropping the last reference recycles it instead of freeing it.
SharedCmds share_cmds(std::vector<Cmd>&& cmds) {
    auto* owned = new std::vector<Cmd>(std::move(cmds));
    return SharedCmds(owned, [](const std::vector<Cmd>* p) {
        std::unique_ptr<std::vector<Cmd>> vec(const_cast<std::vector<Cmd>*>(p));
        // Clearing keeps the capacity, which is what makes a pooled vector worth reusing.
        vec->clear();
        {
            const std::lock_guard<std::mutex> hold(store().mutex);
            // The pool grows to 16 vectors at most: with 15 in it one more is taken, with 16 the
            // vector is freed.
            if (store().pool.size() <= 15) {
                store().pool.push_back(std::move(*vec));
                return;
            }
        }
        // the vector's memory is freed here, after the mutex
    });
}

// The ended list or null; the reference keeps it alive while it runs.
SharedCmds find_list(uint32_t list) {
    const std::lock_guard<std::mutex> hold(store().mutex);
    const auto it = store().lists.find(list);
    return it == store().lists.end() ? nullptr : it->second;
}

struct DepthGuard {
    DepthGuard() { ++replay_depth; }
    ~DepthGuard() { --replay_depth; }
};

}  // namespace

void gx2_record_or_run(GuestFn immediate, GuestContext* ctx, uint8_t* mem) {
    if (!recorder) {
        immediate(ctx, mem);
        return;
    }
    // A recorded call leaves the context untouched, so the caller gets no result from it.
    Cmd cmd;
    cmd.handler = immediate;
    for (int i = 0; i < 8; ++i) {
        cmd.r[i] = ctx->r[3 + i];
        cmd.f[i] = ctx->f[1 + i].ps0;
    }
    // 40 bytes reach from r1 to the end of the eighth word: 8 + 8 * 4.
    tnrx::os::require_guest_range("display list", ctx->r[1], 40);
    for (uint32_t i = 0; i < 8; ++i) cmd.stack[i] = load_u32(mem, ctx->r[1] + 8 + i * 4);
    recorder->cmds.push_back(cmd);
}

void gx2_begin_display_list(uint32_t list, uint32_t size) {
    // The guest buffer is only checked; the commands are kept in host memory.
    tnrx::os::require_guest_range("GX2BeginDisplayListEx", list, size);
    auto next = std::make_unique<DisplayListRecorder>();
    next->list = list;
    next->size = size;
    {
        const std::lock_guard<std::mutex> hold(store().mutex);
        if (!store().pool.empty()) {
            next->cmds = std::move(store().pool.back());
            store().pool.pop_back();
        }
    }
    recorder = std::move(next);  // an unended list is dropped with its commands
}

uint32_t gx2_end_display_list() {
    if (!recorder) return 0;
    const uint64_t n = recorder->cmds.size();
    // Counts 16 bytes a command, at least 32 but never more than the buffer: 1 command gives 32, 5
    // give 80, and 5 in a 64-byte buffer give 64.
    const uint32_t bytes =
        static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(16 * n, 32), recorder->size));
    SharedCmds shared = share_cmds(std::move(recorder->cmds));
    SharedCmds replaced;
    {
        const std::lock_guard<std::mutex> hold(store().mutex);
        SharedCmds& slot = store().lists[recorder->list];
        // The earlier list is moved out rather than overwritten, as overwriting could run its
        // deleter under the mutex held here.
        replaced = std::move(slot);
        slot = std::move(shared);
    }
    replaced.reset();  // its deleter takes the mutex
    recorder.reset();
    return bytes;
}

// Raw: replays the recorded records on a stack below the caller's.
void gx2_replay_display_list(GuestContext* ctx, uint8_t* mem) {
    // This reference keeps the commands valid even if the list is recorded anew during the replay.
    const SharedCmds list = find_list(ctx->r[3]);
    if (!list) return;
    // Tested before the guard counts this replay: depths 0 to 31 run, and the 33rd nested replay
    // is skipped.
    if (replay_depth >= kMaxDisplayListDepth) {
        static std::once_flag warned;
        std::call_once(warned, [&] {
            std::fprintf(
                stderr,
                "gx2: display list %08X calls lists more than %u deep; the deeper calls are skipped\n",
                ctx->r[3], kMaxDisplayListDepth);
        });
        return;
    }
    const DepthGuard depth;
    // Held for the whole list, so that setters and draws of other threads cannot fall between its
    // commands.
    const Gx2Lock lock;
    const uint32_t aligned = ctx->r[1] & ~15u;
    // The replay's frame lies 256 bytes below the caller's; it must not wrap below 0.
    if (aligned < 256) tnrx::os::require_guest_range("GX2DirectCallDisplayList", aligned - 256u, 1ull << 32);
    // With r1 = 0x1234, aligned is 0x1230 and the frame starts at 0x1130.
    const uint32_t base = aligned - 256;
    for (const Cmd& cmd : *list) {
        // Each command starts from a zeroed context with just the stack pointer and its recorded
        // arguments, so nothing a handler leaves in registers reaches the next command or the
        // caller.
        GuestContext fresh{};
        fresh.r[1] = base;
        for (int i = 0; i < 8; ++i) {
            fresh.r[3 + i] = cmd.r[i];
            fresh.f[1 + i].ps0 = cmd.f[i];
        }
        // Written again for each command, at the offsets they were recorded from, where a handler
        // looks for its stack arguments.
        for (uint32_t i = 0; i < 8; ++i) store_u32(mem, base + 8 + i * 4, cmd.stack[i]);
        cmd.handler(&fresh, mem);
        gx2().replayed_cmds.fetch_add(1);
    }
}

std::shared_ptr<const std::vector<Cmd>> gx2_find_display_list(uint32_t list) { return find_list(list); }

size_t gx2_cmd_vector_pool_size() {
    const std::lock_guard<std::mutex> hold(store().mutex);
    return store().pool.size();
}

}  // namespace tnrx::gfx
