/*
 * Turns a guest timeout into a host deadline and cuts the remaining time into bounded waits. A
 * caller has to wait again while time is left, since one slice covers at most a day.
 */
#include "os/sync/coreinit_sync_time.h"

#include <cmath>
#include <limits>

namespace tnrx::os::sync_detail {

int64_t timeout_ticks_to_ns(int64_t ticks) {
    if (ticks <= 0) return 0;
    // One tick gives 16 (16.08 truncated); 62,156,250 ticks give 1,000,000,000.
    const double ns = std::trunc(static_cast<double>(ticks) / 0.06215625);
    // 2^63 as a double: anything at or above it does not fit an int64.
    if (ns >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(ns);
}

std::chrono::steady_clock::time_point deadline_after(int64_t ns) {
    using clock = std::chrono::steady_clock;
    const clock::time_point now = clock::now();
    if (ns <= 0) return now;
    const auto step = std::chrono::duration_cast<clock::duration>(std::chrono::nanoseconds(ns));
    // Compares with the room left before adding, because now + step could overflow.
    if (step > clock::time_point::max() - now) return clock::time_point::max();
    return now + step;
}

std::chrono::milliseconds wait_slice(std::chrono::steady_clock::duration left) {
    constexpr std::chrono::milliseconds kDay{86'400'000};
    if (left >= kDay) return kDay;
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left);
    // Zero or negative time left also becomes 1 ms.
    return ms < std::chrono::milliseconds{1} ? std::chrono::milliseconds{1} : ms;
}

}  // namespace tnrx::os::sync_detail
