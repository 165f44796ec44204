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

void OSInitEvent(uint8_t* mem, uint32_t event, bool signalled, uint32_t mode) {
    EventShadow* e = event_shadow(event);
    {
        std::lock_guard<std::mutex> guard(e->mutex);
        e->signalled = signalled;
        e->auto_reset = mode == 1;
    }
    write_tag(mem, "OSInitEvent", event, kEventTag);
}

void OSSignalEvent(uint32_t event) {
    EventShadow* e = event_shadow(event);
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

void OSResetEvent(uint32_t event) {
    EventShadow* e = event_shadow(event);
    std::lock_guard<std::mutex> guard(e->mutex);
    e->signalled = false;
}

void OSWaitEvent(CallSite site, uint32_t event) {
    GuestWaitScope wait("OSWaitEvent", event, site.lr);
    EventShadow* e = event_shadow(event);
    std::unique_lock<std::mutex> lock(e->mutex);
    if (take_signal(e)) return;
    Waiting waiting(e);
    e->cv.wait(lock, [e] { return take_signal(e); });
}

bool OSWaitEventWithTimeout(uint32_t event, int64_t ticks) {
    EventShadow* e = event_shadow(event);
    const auto deadline = deadline_after(timeout_ticks_to_ns(ticks));
    std::unique_lock<std::mutex> lock(e->mutex);
    if (take_signal(e)) return true;
    Waiting waiting(e);
    for (;;) {
        if (take_signal(e)) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        e->cv.wait_for(lock, wait_slice(deadline - now));
    }
}

}  // namespace

void register_event_handlers() {
    static constexpr HleHandler kHandlers[] = {
        {"coreinit.OSInitEvent", hle_fn<OSInitEvent>},
        {"coreinit.OSSignalEvent", hle_fn<OSSignalEvent>},
        {"coreinit.OSResetEvent", hle_fn<OSResetEvent>},
        {"coreinit.OSWaitEvent", hle_fn<OSWaitEvent>},
        {"coreinit.OSWaitEventWithTimeout", hle_fn<OSWaitEventWithTimeout>},
    };
    register_hle_table(kHandlers);
}

}  // namespace tnrx::os::sync_detail
