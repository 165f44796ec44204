// Timeouts of the timed waits: guest ticks (62,156,250 per second) to a host deadline on
// the monotonic clock, clamped so that no conversion overflows.
#pragma once

#include <chrono>
#include <cstdint>

namespace tnrx::os::sync_detail {

// trunc(ticks / 0.06215625) nanoseconds in double precision, clamped to [0, INT64_MAX];
// a timeout of zero or below is 0.
int64_t timeout_ticks_to_ns(int64_t ticks);

// now + ns on the monotonic clock, saturating at the clock's largest time point.
std::chrono::steady_clock::time_point deadline_after(int64_t ns);

// The time left rounded up to whole milliseconds, at least 1 and capped at one day.
std::chrono::milliseconds wait_slice(std::chrono::steady_clock::duration left);

}  // namespace tnrx::os::sync_detail
