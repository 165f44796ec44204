// Guest mutexes ("mUtx") and condition variables ("cNdV").
#include <atomic>
#include <cstdio>

#include "os/sync/coreinit_sync_shadows.h"
#include "os/thread/guest_thread.h"

namespace tnrx::os::sync_detail {

void MutexShadow::lock() {
    mutex_.lock();
    owner_.store(std::this_thread::get_id());
    ++depth_;
}

bool MutexShadow::try_lock() {
    if (!mutex_.try_lock()) return false;
    owner_.store(std::this_thread::get_id());
    ++depth_;
    return true;
}

bool MutexShadow::unlock() {
    if (!held_by_caller()) return false;
    if (--depth_ == 0) owner_.store(std::thread::id{});
    mutex_.unlock();
    return true;
}

uint32_t MutexShadow::release_all() {
    const uint32_t depth = depth_;
    depth_ = 0;
    owner_.store(std::thread::id{});
    for (uint32_t i = 0; i < depth; ++i) mutex_.unlock();
    return depth;
}

void MutexShadow::relock(uint32_t depth) {
    for (uint32_t i = 0; i < depth; ++i) mutex_.lock();
    owner_.store(std::this_thread::get_id());
    depth_ = depth;
}

namespace {

constexpr char kMutexTag[4] = {'m', 'U', 't', 'x'};
constexpr char kCondTag[4] = {'c', 'N', 'd', 'V'};

void OSInitMutex(GuestContext* ctx, uint8_t* mem) {
    write_tag(mem, "OSInitMutex", ctx->r[3], kMutexTag);
    mutex_shadow(ctx->r[3]);
}

void OSInitMutexEx(GuestContext* ctx, uint8_t* mem) {
    const uint32_t mutex = ctx->r[3];
    require_guest_range("OSInitMutexEx", mutex, 8);
    write_tag(mem, "OSInitMutexEx", mutex, kMutexTag);
    store_u32(mem, mutex + 4, ctx->r[4]);
    mutex_shadow(mutex);
}

void OSLockMutex(GuestContext* ctx, uint8_t*) {
    MutexShadow* m = mutex_shadow(ctx->r[3]);
    if (m->try_lock()) return;
    GuestWaitScope wait("OSLockMutex", ctx->r[3], ctx->lr);
    m->lock();
}

void OSTryLockMutex(GuestContext* ctx, uint8_t*) {
    ctx->r[3] = mutex_shadow(ctx->r[3])->try_lock() ? 1 : 0;
}

// An unlock by a thread that does not hold the mutex is ignored (the host mutex would be
// corrupted otherwise); the first such unlock is reported.
void OSUnlockMutex(GuestContext* ctx, uint8_t*) {
    if (mutex_shadow(ctx->r[3])->unlock()) return;
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) {
        std::fprintf(stderr, "[sync] OSUnlockMutex(%08X) by a thread that does not hold it ignored\n",
                     ctx->r[3]);
    }
}

void OSInitCond(GuestContext* ctx, uint8_t* mem) {
    write_tag(mem, "OSInitCond", ctx->r[3], kCondTag);
    cond_shadow(ctx->r[3]);
}

// The lock the condition variable releases while it waits: every level of the guest
// mutex that the waiter holds, taken back to the same depth on wake-up. A waiter that
// does not hold the mutex waits without touching it.
class CondRelease {
public:
    explicit CondRelease(MutexShadow* m) : mutex_(m), held_(m->held_by_caller()) {}
    void unlock() {
        if (held_) depth_ = mutex_->release_all();
    }
    void lock() {
        if (held_) mutex_->relock(depth_);
    }

private:
    MutexShadow* mutex_;
    bool held_;
    uint32_t depth_ = 0;
};

void OSWaitCond(GuestContext* ctx, uint8_t*) {
    MutexShadow* m = mutex_shadow(ctx->r[4]);
    GuestWaitScope wait("OSWaitCond", ctx->r[3], ctx->lr);
    std::condition_variable_any* cond = cond_shadow(ctx->r[3]);
    CondRelease release(m);
    cond->wait(release);
}

void OSSignalCond(GuestContext* ctx, uint8_t*) { cond_shadow(ctx->r[3])->notify_all(); }

}  // namespace

void register_mutex_handlers() {
    static constexpr HleHandler kHandlers[] = {
        {"coreinit.OSInitMutex", OSInitMutex},
        {"coreinit.OSInitMutexEx", OSInitMutexEx},
        {"coreinit.OSLockMutex", OSLockMutex},
        {"coreinit.OSTryLockMutex", OSTryLockMutex},
        {"coreinit.OSUnlockMutex", OSUnlockMutex},
        {"coreinit.OSInitCond", OSInitCond},
        {"coreinit.OSWaitCond", OSWaitCond},
        {"coreinit.OSSignalCond", OSSignalCond},
    };
    register_hle_table(kHandlers);
}

}  // namespace tnrx::os::sync_detail
