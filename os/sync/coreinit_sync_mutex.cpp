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

void OSInitMutex(uint8_t* mem, uint32_t mutex) {
    write_tag(mem, "OSInitMutex", mutex, kMutexTag);
    mutex_shadow(mutex);
}

void OSInitMutexEx(uint8_t* mem, uint32_t mutex, uint32_t name) {
    require_guest_range("OSInitMutexEx", mutex, 8);
    write_tag(mem, "OSInitMutexEx", mutex, kMutexTag);
    store_u32(mem, mutex + 4, name);
    mutex_shadow(mutex);
}

void OSLockMutex(CallSite site, uint32_t mutex) {
    MutexShadow* m = mutex_shadow(mutex);
    if (m->try_lock()) return;
    GuestWaitScope wait("OSLockMutex", mutex, site.lr);
    m->lock();
}

bool OSTryLockMutex(uint32_t mutex) { return mutex_shadow(mutex)->try_lock(); }

// An unlock by a thread that does not hold the mutex is ignored (the host mutex would be
// corrupted otherwise); the first such unlock is reported.
void OSUnlockMutex(uint32_t mutex) {
    if (mutex_shadow(mutex)->unlock()) return;
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) {
        std::fprintf(stderr, "[sync] OSUnlockMutex(%08X) by a thread that does not hold it ignored\n", mutex);
    }
}

void OSInitCond(uint8_t* mem, uint32_t cond) {
    write_tag(mem, "OSInitCond", cond, kCondTag);
    cond_shadow(cond);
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

void OSWaitCond(CallSite site, uint32_t cond_address, uint32_t mutex) {
    MutexShadow* m = mutex_shadow(mutex);
    GuestWaitScope wait("OSWaitCond", cond_address, site.lr);
    std::condition_variable_any* cond = cond_shadow(cond_address);
    CondRelease release(m);
    cond->wait(release);
}

void OSSignalCond(uint32_t cond) { cond_shadow(cond)->notify_all(); }

}  // namespace

void register_mutex_handlers() {
    static constexpr HleHandler kHandlers[] = {
        {"coreinit.OSInitMutex", hle_fn<OSInitMutex>},
        {"coreinit.OSInitMutexEx", hle_fn<OSInitMutexEx>},
        {"coreinit.OSLockMutex", hle_fn<OSLockMutex>},
        {"coreinit.OSTryLockMutex", hle_fn<OSTryLockMutex>},
        {"coreinit.OSUnlockMutex", hle_fn<OSUnlockMutex>},
        {"coreinit.OSInitCond", hle_fn<OSInitCond>},
        {"coreinit.OSWaitCond", hle_fn<OSWaitCond>},
        {"coreinit.OSSignalCond", hle_fn<OSSignalCond>},
    };
    register_hle_table(kHandlers);
}

}  // namespace tnrx::os::sync_detail
