#include "gfx/gx2/gx2_state.h"

#include <chrono>

namespace tnrx::gfx {
namespace {

thread_local bool lock_held = false;

}  // namespace

int64_t gx2_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Never destroyed: guest threads may still call GX2 while the process ends, and the
// renderer must not be torn down after the presenter's device is gone (the process ends
// without running destructors, or the start-up releases it first).
constinit ModuleState<Gx2Globals> gx2_globals;

// The zero point of the GPU time is the process start, not the set-up.
[[maybe_unused]] static const bool gx2_init_globals = (gx2(), true);

bool gx2_lock_held() { return lock_held; }

Gx2Lock::Gx2Lock() {
    if (lock_held) return;
    gx2().mutex.lock();
    lock_held = true;
    taken_ = true;
}

Gx2Lock::~Gx2Lock() {
    if (!taken_) return;
    lock_held = false;
    gx2().mutex.unlock();
}

uint64_t gx2_gpu_time() {
    const double ns = static_cast<double>(gx2_now_ns() - gx2().start_time);
    return static_cast<uint64_t>(ns * 62156250.0 / 1e9);
}

}  // namespace tnrx::gfx
