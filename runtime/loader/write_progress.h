// How far a writer has filled one destination, for a thread that prepares the destination
// ahead of it (maps its pages) and must not run further ahead than it chooses.
// The writer calls advance as it goes and finish when it stops, whether its work
// succeeded, failed or was abandoned; the owner of the destination may call finish too.
// One thread waits at a time. advance costs the writer two atomic operations unless the
// waiter asked to be woken at that count.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace tnrx {

class WriteProgress {
public:
    // The first `written` bytes are written; never less than an earlier call said.
    void advance(size_t written);
    // No more bytes will be written. Wakes the waiter; later calls change nothing.
    void finish();
    // Waits until at least `written` bytes are written (true) or finish was called (false,
    // even when the count was reached: nothing more is to come).
    bool wait_until(size_t written);

private:
    static constexpr size_t nobody_waits = SIZE_MAX;

    // Sequentially consistent on both sides: the waiter stores wake_at_ then reads
    // written_, the writer stores written_ then reads wake_at_, so at least one of them
    // sees the other's store and the waiter is never left asleep past its count.
    std::atomic<size_t> written_{0};
    std::atomic<size_t> wake_at_{nobody_waits};
    std::mutex mutex_;
    std::condition_variable woken_;
    bool finished_ = false;  // under mutex_
};

}  // namespace tnrx
