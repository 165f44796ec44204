/*
 * Answers a group of coreinit calls from a single table of handlers that register_coreinit_misc
 * hands to the HLE layer. Many entries are fixed answers or no-ops; the rest go through hle_fn to
 * small functions that work on host facilities or on guest memory at mem plus the guest address.
 * The C runtime's lock calls meet in one process-wide GhsLock, whose depth and owner are guarded
 * by an inner mutex held just for the bookkeeping, not for as long as the guest holds the lock.
 * Memory calls check their guest ranges before they touch a byte.
 */
#include "os/misc/coreinit_misc.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "os/thread/guest_exit.h"
#include "os/common/hle_trivial.h"

namespace tnrx::os {

void GhsLock::lock() {
    const auto me = std::this_thread::get_id();
    std::unique_lock lk(mutex_);
    // A nested lock by the owner must return before the wait below: the wait needs depth_ to be 0,
    // which the owner itself would be preventing, so it would block forever.
    if (depth_ > 0 && owner_ == me) {
        ++depth_;
        return;
    }
    // The wait gives up mutex_ while it sleeps, which lets the owner get into unlock(). The
    // predicate is tested again after each wake-up, so a spurious one, or a third thread that took
    // the lock first, just leads to more waiting.
    released_.wait(lk, [&] { return depth_ == 0; });
    owner_ = me;
    depth_ = 1;
}

bool GhsLock::unlock() {
    std::unique_lock lk(mutex_);
    if (depth_ == 0 || owner_ != std::this_thread::get_id()) return false;
    // Just the outermost release frees the lock: after two lock() calls the first unlock() takes
    // depth_ from 2 to 1 and wakes nobody.
    if (--depth_ == 0) {
        owner_ = {};
        // Dropping mutex_ first means the woken thread does not run straight into a mutex still
        // held here. One waiter is enough, since one thread at a time can take the lock.
        lk.unlock();
        released_.notify_one();
    }
    return true;
}

bool GhsLock::held_by_caller() {
    std::lock_guard lk(mutex_);
    return depth_ > 0 && owner_ == std::this_thread::get_id();
}

GhsLock& ghs_lock() {
    static GhsLock* lock = new GhsLock;  // never destroyed: guest threads may outlive exit
    return *lock;
}

// The call name is not part of the key, so a read and a write with the same two arguments give one
// line, under the name of whichever came first. The set is shared by all guest threads, hence its
// own mutex.
void log_hw_register(const char* call, uint32_t first, int32_t second) {
    static std::mutex mutex;
    static std::set<std::pair<uint32_t, int32_t>> seen;
    std::lock_guard lk(mutex);
    if (!seen.insert({first, second}).second) return;
    std::fprintf(stderr, "[hw] %s(%u, 0x%X)\n", call, first, static_cast<unsigned>(second));
}

namespace {

constexpr uint32_t kHardwareVersion = 0x26100010;

void ghs_lock_call() { ghs_lock().lock(); }

void ghs_unlock_call() {
    static std::atomic<bool> reported{false};
    // The unlock is tried on every call; the flag is touched just when it fails, and exchange lets
    // exactly one thread print even if several fail at once.
    if (!ghs_lock().unlock() && !reported.exchange(true))
        std::fprintf(stderr,
                     "[ghs] unlock by a thread that does not hold the lock ignored "
                     "(reported once)\n");
}

// Waits for the lock like a plain lock call instead of giving up when it is busy, so 0 is the one
// answer it has. The caller then owes an unlock.
uint32_t ghs_ftrylock_file() {
    ghs_lock().lock();
    return 0;
}

// memmove, memcpy and memset leave r3 as it came: the destination, their result.
void guest_memmove(uint8_t* mem, uint32_t dst, uint32_t src, uint32_t size) {
    require_guest_range("memmove", dst, size);
    require_guest_range("memmove", src, size);
    std::memmove(mem + dst, mem + src, size);
}

// The guest's memcpy may be handed overlapping ranges; the host's must not.
void guest_memcpy(uint8_t* mem, uint32_t dst, uint32_t src, uint32_t size) {
    require_guest_range("memcpy", dst, size);
    require_guest_range("memcpy", src, size);
    std::memmove(mem + dst, mem + src, size);
}

void guest_memset(uint8_t* mem, uint32_t dst, uint8_t value, uint32_t size) {
    require_guest_range("memset", dst, size);
    std::memset(mem + dst, value, size);
}

void os_yield_thread() { std::this_thread::yield(); }

void os_console_write(uint8_t* mem, uint32_t address, uint32_t size) {
    // An empty write returns before the range check, so its address does not matter.
    if (size == 0) return;
    require_guest_range("OSConsoleWrite", address, size);
    std::fwrite(mem + address, 1, size, stdout);
}

uint32_t os_read_register16(uint32_t first, int32_t second) {
    log_hw_register("OSReadRegister16", first, second);
    return 0;
}
uint32_t os_read_register32_ex(uint32_t first, int32_t second) {
    log_hw_register("__OSReadRegister32Ex", first, second);
    return 0;
}
void os_write_register16(uint32_t first, int32_t second) {
    log_hw_register("OSWriteRegister16", first, second);
}
void os_write_register32_ex(uint32_t first, int32_t second) {
    log_hw_register("__OSWriteRegister32Ex", first, second);
}

uint32_t bsp_get_hardware_version(uint8_t* mem, uint32_t out) {
    store_out(mem, "bspGetHardwareVersion", out, kHardwareVersion);
    return 0;
}

// Leaves by exception, carrying the status, so control does not come back to the guest code that
// called exit.
void guest_exit(int32_t status) { throw GuestExit{status}; }

// The __ghsLock, mutex and file-lock entries all reach the same lock, which is why creating and
// destroying one is a no-op. A thread that calls __ghsLock and then __ghs_mtx_lock stands at depth
// 2 and needs two releases, of whichever kind, before another thread gets in.
constexpr HleHandler kHandlers[] = {
    {"coreinit.OSIsDebuggerInitialized", hle_return_zero},
    {"coreinit.OSGetShutdownReason", hle_return_zero},
    {"coreinit.OSDriver_Register", hle_return_zero},
    {"coreinit.OSGetMainCoreId", hle_return_one},
    {"coreinit.OSGetCoreId", hle_return_one},
    {"coreinit.OSDisableInterrupts", hle_return_one},
    {"coreinit.OSRestoreInterrupts", hle_return_one},
    {"coreinit.OSSetThreadPriority", hle_return_one},
    {"coreinit.OSSetThreadAffinity", hle_return_one},
    {"coreinit.OSEnableHomeButtonMenu", hle_return_one},
    {"coreinit.OSSetScreenCapturePermission", hle_return_one},
    {"coreinit.OSGetThreadAffinity", hle_return_two},
    {"coreinit.__ghs_mtx_init", hle_nop},
    {"coreinit.__ghs_mtx_dst", hle_nop},
    {"coreinit.DCFlushRange", hle_nop},
    {"coreinit.DCTouchRange", hle_nop},
    {"coreinit.OSEnforceInorderIO", hle_nop},
    {"coreinit.OSSetThreadName", hle_nop},
    {"coreinit.OSBlockThreadsOnExit", hle_nop},
    {"coreinit.OSSavesDone_ReadyToRelease", hle_nop},
    {"coreinit.__ghs_flock_create", hle_nop},
    {"coreinit.__ghs_flock_destroy", hle_nop},
    {"coreinit.__gh_set_errno", hle_nop},
    {"coreinit.__ghsLock", hle_fn<ghs_lock_call>},
    {"coreinit.__ghs_mtx_lock", hle_fn<ghs_lock_call>},
    {"coreinit.__ghs_flock_file", hle_fn<ghs_lock_call>},
    {"coreinit.__ghsUnlock", hle_fn<ghs_unlock_call>},
    {"coreinit.__ghs_mtx_unlock", hle_fn<ghs_unlock_call>},
    {"coreinit.__ghs_funlock_file", hle_fn<ghs_unlock_call>},
    {"coreinit.__ghs_ftrylock_file", hle_fn<ghs_ftrylock_file>},
    {"coreinit.memcpy", hle_fn<guest_memcpy>},
    {"coreinit.memmove", hle_fn<guest_memmove>},
    {"coreinit.memset", hle_fn<guest_memset>},
    {"coreinit.OSYieldThread", hle_fn<os_yield_thread>},
    {"coreinit.OSConsoleWrite", hle_fn<os_console_write>},
    {"coreinit.OSReadRegister16", hle_fn<os_read_register16>},
    {"coreinit.__OSReadRegister32Ex", hle_fn<os_read_register32_ex>},
    {"coreinit.OSWriteRegister16", hle_fn<os_write_register16>},
    {"coreinit.__OSWriteRegister32Ex", hle_fn<os_write_register32_ex>},
    {"coreinit.bspGetHardwareVersion", hle_fn<bsp_get_hardware_version>},
    {"coreinit.exit", hle_fn<guest_exit>},
    {"coreinit._Exit", hle_fn<guest_exit>},
};

}  // namespace

void register_coreinit_misc() { register_hle_table(kHandlers); }

}  // namespace tnrx::os
