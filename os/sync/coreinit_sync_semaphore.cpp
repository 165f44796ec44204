// Guest semaphores ("sPhR"): results are the count before the change.
#include "os/sync/coreinit_sync_shadows.h"
#include "os/thread/guest_thread.h"

namespace tnrx::os::sync_detail {

namespace {

constexpr char kSemaphoreTag[4] = {'s', 'P', 'h', 'R'};

// Changes the count under the shadow's mutex, because the shadow for an address persists and other
// threads may already be using it. The tag is written to guest memory after that mutex is
// released.
void OSInitSemaphore(uint8_t* mem, uint32_t semaphore, int32_t count) {
    SemaphoreShadow* s = semaphore_shadow(semaphore);
    {
        std::lock_guard<std::mutex> guard(s->mutex);
        s->count = count;
    }
    write_tag(mem, "OSInitSemaphore", semaphore, kSemaphoreTag);
}

int32_t OSWaitSemaphore(CallSite site, uint32_t semaphore) {
    GuestWaitScope wait("OSWaitSemaphore", semaphore, site.lr);
    SemaphoreShadow* s = semaphore_shadow(semaphore);
    std::unique_lock<std::mutex> lock(s->mutex);
    // The predicate is tested again after each wakeup, so a spurious one takes nothing. A count of
    // -1 needs two signals before a waiter gets through.
    s->cv.wait(lock, [s] { return s->count >= 1; });
    // Read before the decrement, so it is at least 1: a count of 3 returns 3 and leaves 2.
    const int32_t before = s->count;
    s->count -= 1;
    return before;
}

int32_t OSSignalSemaphore(uint32_t semaphore) {
    SemaphoreShadow* s = semaphore_shadow(semaphore);
    int32_t before;
    {
        std::lock_guard<std::mutex> guard(s->mutex);
        before = s->count;
        // Wraps like the guest's 32-bit counter instead of overflowing a signed int.
        s->count = static_cast<int32_t>(static_cast<uint32_t>(s->count) + 1u);
    }
    // One signal adds one unit, so waking one waiter is enough.
    s->cv.notify_one();
    return before;
}

}  // namespace

void register_semaphore_handlers() {
    static constexpr HleHandler kHandlers[] = {
        {"coreinit.OSInitSemaphore", hle_fn<OSInitSemaphore>},
        {"coreinit.OSWaitSemaphore", hle_fn<OSWaitSemaphore>},
        {"coreinit.OSSignalSemaphore", hle_fn<OSSignalSemaphore>},
    };
    register_hle_table(kHandlers);
}

}  // namespace tnrx::os::sync_detail
