// Guest semaphores ("sPhR"): results are the count before the change.
#include "os/sync/coreinit_sync_shadows.h"
#include "os/thread/guest_thread.h"

namespace tnrx::os::sync_detail {

namespace {

constexpr char kSemaphoreTag[4] = {'s', 'P', 'h', 'R'};

void OSInitSemaphore(GuestContext* ctx, uint8_t* mem) {
    SemaphoreShadow* s = semaphore_shadow(ctx->r[3]);
    {
        std::lock_guard<std::mutex> guard(s->mutex);
        s->count = static_cast<int32_t>(ctx->r[4]);
    }
    write_tag(mem, "OSInitSemaphore", ctx->r[3], kSemaphoreTag);
}

void OSWaitSemaphore(GuestContext* ctx, uint8_t*) {
    GuestWaitScope wait("OSWaitSemaphore", ctx->r[3], ctx->lr);
    SemaphoreShadow* s = semaphore_shadow(ctx->r[3]);
    std::unique_lock<std::mutex> lock(s->mutex);
    s->cv.wait(lock, [s] { return s->count >= 1; });
    ctx->r[3] = static_cast<uint32_t>(s->count);
    s->count -= 1;
}

void OSSignalSemaphore(GuestContext* ctx, uint8_t*) {
    SemaphoreShadow* s = semaphore_shadow(ctx->r[3]);
    {
        std::lock_guard<std::mutex> guard(s->mutex);
        ctx->r[3] = static_cast<uint32_t>(s->count);
        // Wraps like the guest's 32-bit counter instead of overflowing a signed int.
        s->count = static_cast<int32_t>(static_cast<uint32_t>(s->count) + 1u);
    }
    s->cv.notify_one();
}

}  // namespace

void register_semaphore_handlers() {
    static constexpr HleHandler kHandlers[] = {
        {"coreinit.OSInitSemaphore", OSInitSemaphore},
        {"coreinit.OSWaitSemaphore", OSWaitSemaphore},
        {"coreinit.OSSignalSemaphore", OSSignalSemaphore},
    };
    register_hle_table(kHandlers);
}

}  // namespace tnrx::os::sync_detail
