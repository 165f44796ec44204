// coreinit calls that need little or no host work: fixed answers, the guest C runtime's
// locks, native memcpy/memmove/memset, console output, hardware-register logging, and
// exit/_Exit as tnrx::os::GuestExit. Registered before the game runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tnrx::os {

// The one recursive lock that stands for every lock of the guest's C runtime. Keeps its
// owner and depth so that a release by a thread that does not hold it is refused
// instead of undefined.
class GhsLock {
public:
    void lock();    // blocks until free or already held by the caller
    bool unlock();  // false (and nothing changes) when the caller does not hold it
    bool held_by_caller();

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::thread::id owner_;
    unsigned depth_ = 0;
};

GhsLock& ghs_lock();

// Prints "[hw] %s(%u, 0x%X)" the first time the pair (first, second) is seen by any of
// the four register calls.
void log_hw_register(const char* call, uint32_t first, int32_t second);

// Registers the handlers of this module under "coreinit.<name>".
void register_coreinit_misc();

}  // namespace tnrx::os
