// Guest events ("eVnT"): manual and auto-reset, with the timed wait.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

#include "os/sync/coreinit_sync_shadows.h"
#include "os/sync/coreinit_sync_time.h"
#include "os/thread/guest_thread.h"

namespace tnrx::os::sync_detail {

namespace {

constexpr char kEventTag[4] = {'e', 'V', 'n', 'T'};

void OSInitEvent(GuestContext* ctx, uint8_t* mem) {
    EventShadow* e = event_shadow(ctx->r[3]);
    {
        std::lock_guard<std::mutex> guard(e->mutex);
        e->signalled = ctx->r[4] != 0;
        e->auto_reset = ctx->r[5] == 1;
    }
    write_tag(mem, "OSInitEvent", ctx->r[3], kEventTag);
}

void OSSignalEvent(GuestContext* ctx, uint8_t*) {
    EventShadow* e = event_shadow(ctx->r[3]);
    {
        std::lock_guard<std::mutex> guard(e->mutex);
        if (e->auto_reset && e->waiting > e->handed) {
            ++e->handed;
        } else {
            e->signalled = true;
        }
    }
    // Every waiter rechecks; only as many as were handed a signal (or all, for a manual
    // event) go on.
    e->cv.notify_all();
}

// Whether a waiter may go on; takes what it goes on with (a handed signal, or the flag of
// an auto-reset event). Called under the event's mutex.
bool take_signal(EventShadow* e) {
    if (e->handed > 0) {
        --e->handed;
        return true;
    }
    if (!e->signalled) return false;
    if (e->auto_reset) e->signalled = false;
    return true;
}

// Counts the calling thread among the waiters for as long as it lives.
struct Waiting {
    explicit Waiting(EventShadow* e) : e(e) { ++e->waiting; }
    ~Waiting() { --e->waiting; }
    EventShadow* e;
};

void OSResetEvent(GuestContext* ctx, uint8_t*) {
    EventShadow* e = event_shadow(ctx->r[3]);
    std::lock_guard<std::mutex> guard(e->mutex);
    e->signalled = false;
}

void OSWaitEvent(GuestContext* ctx, uint8_t*) {
    GuestWaitScope wait("OSWaitEvent", ctx->r[3], ctx->lr);
    EventShadow* e = event_shadow(ctx->r[3]);
    std::unique_lock<std::mutex> lock(e->mutex);
    if (take_signal(e)) return;
    Waiting waiting(e);
    e->cv.wait(lock, [e] { return take_signal(e); });
}

void OSWaitEventWithTimeout(GuestContext* ctx, uint8_t*) {
    EventShadow* e = event_shadow(ctx->r[3]);
    const int64_t ticks = static_cast<int64_t>((uint64_t{ctx->r[5]} << 32) | ctx->r[6]);
    const auto deadline = deadline_after(timeout_ticks_to_ns(ticks));
    std::unique_lock<std::mutex> lock(e->mutex);
    if (take_signal(e)) {
        ctx->r[3] = 1;
        return;
    }
    Waiting waiting(e);
    for (;;) {
        if (take_signal(e)) break;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            ctx->r[3] = 0;
            return;
        }
        e->cv.wait_for(lock, wait_slice(deadline - now));
    }
    ctx->r[3] = 1;
}

}  // namespace

void register_event_handlers() {
    static constexpr HleHandler kHandlers[] = {
        {"coreinit.OSInitEvent", OSInitEvent},
        {"coreinit.OSSignalEvent", OSSignalEvent},
        {"coreinit.OSResetEvent", OSResetEvent},
        {"coreinit.OSWaitEvent", OSWaitEvent},
        {"coreinit.OSWaitEventWithTimeout", OSWaitEventWithTimeout},
    };
    register_hle_table(kHandlers);
}

}  // namespace tnrx::os::sync_detail
