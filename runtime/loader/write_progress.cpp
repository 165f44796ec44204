// WriteProgress: the writer's count and the waiter's wake-up.
#include "runtime/loader/write_progress.h"

namespace tnrx {

void WriteProgress::advance(size_t written) {
    written_.store(written);
    if (written < wake_at_.load()) return;
    // Taking the mutex orders the wake after the waiter's check of its condition.
    std::lock_guard<std::mutex> lock(mutex_);
    woken_.notify_one();
}

void WriteProgress::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    woken_.notify_one();
}

bool WriteProgress::wait_until(size_t written) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_at_.store(written);
    woken_.wait(lock, [&] { return finished_ || written_.load() >= written; });
    wake_at_.store(nobody_waits);
    return !finished_;
}

}  // namespace tnrx
