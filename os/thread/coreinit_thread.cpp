#include "os/thread/coreinit_thread.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "os/thread/guest_exit.h"
#include "os/thread/guest_thread.h"
#include "os/common/hle_trivial.h"
#include "runtime/hle/hle_state.h"

namespace tnrx::os {
namespace {

constexpr uint32_t kOSThreadSize = 0x6A0;
constexpr uint32_t kOSThreadTagOffset = 0x320;

void os_create_thread(GuestContext* ctx, uint8_t* mem) {
    auto rec = std::make_shared<GuestThread>();
    rec->thread = ctx->r[3];
    rec->entry = ctx->r[4];
    rec->argc = ctx->r[5];
    rec->argv = ctx->r[6];
    rec->stack_top = ctx->r[7];
    rec->priority = int32_t(ctx->r[9]);
    rec->created_frame = hle_state()->frame_count.load(std::memory_order_relaxed);

    require_guest_range("OSCreateThread", rec->thread, kOSThreadSize);
    std::memset(mem + rec->thread, 0, kOSThreadSize);
    std::memcpy(mem + rec->thread + kOSThreadTagOffset, "tHrD", 4);
    if (hle_state()->trace)
        std::fprintf(stderr, "  OSCreateThread(%08X, entry %08X, stack %08X+%X, prio %d)\n",
                     rec->thread, rec->entry, rec->stack_top, ctx->r[8], rec->priority);
    insert_guest_thread(std::move(rec));
    ctx->r[3] = 1;
}

void os_resume_thread(GuestContext* ctx, uint8_t*) {
    const auto rec = find_guest_thread(ctx->r[3]);
    if (!rec) {
        ctx->r[3] = 0;
        return;
    }
    std::lock_guard lk(rec->mutex);
    const int32_t before = rec->suspend_count;
    if (before > 0 && --rec->suspend_count == 0 && !rec->started) {
        rec->started = true;
        if (!start_guest_thread(rec)) {
            rec->started = false;
            std::fprintf(stderr, "[thread] cannot start a host thread for OSThread %08X\n",
                         rec->thread);
        }
    }
    ctx->r[3] = uint32_t(before);
}

void os_join_thread(GuestContext* ctx, uint8_t* mem) {
    const uint32_t thread = ctx->r[3], out = ctx->r[4];
    const auto rec = find_guest_thread(thread);
    if (!rec) {
        ctx->r[3] = 0;
        return;
    }
    GuestWaitScope wait("OSJoinThread", thread, ctx->lr);
    uint32_t value;
    {
        std::unique_lock lk(rec->mutex);
        rec->finished_signal.wait(lk, [&] { return rec->finished; });
        rec->host.join();  // only the first join finds a host thread to join
        value = rec->exit_value;
    }
    store_out(mem, "OSJoinThread", out, value);
    ctx->r[3] = 1;
}

void os_exit_thread(GuestContext* ctx, uint8_t*) { exit_guest_thread(ctx->r[3]); }

void os_cancel_thread(GuestContext* ctx, uint8_t*) {
    std::fprintf(stderr, "[thread] OSCancelThread(%08X) ignored\n", ctx->r[3]);
}

void os_get_current_thread(GuestContext* ctx, uint8_t*) {
    ctx->r[3] = current_guest_thread_address();
}

constexpr HleHandler kHandlers[] = {
    {"coreinit.OSCreateThread", os_create_thread},
    {"coreinit.OSResumeThread", os_resume_thread},
    {"coreinit.OSJoinThread", os_join_thread},
    {"coreinit.OSExitThread", os_exit_thread},
    {"coreinit.OSCancelThread", os_cancel_thread},
    {"coreinit.OSGetCurrentThread", os_get_current_thread},
};

}  // namespace

void register_coreinit_thread() {
    register_hle_table(kHandlers);
}

}  // namespace tnrx::os
