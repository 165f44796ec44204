// The guest's clocks (62,156,250 ticks per second), sleeping, calendar conversions and
// the reporting calls OSReport and OSPanic. Stateless after registration; any thread.
#pragma once

#include <cstdint>

namespace tnrx::os {

constexpr int64_t kTicksPerSecond = 62'156'250;
constexpr int64_t kSecondsFrom1970To2000 = 946'684'800;

// Conversions in double precision, truncated toward zero (saturated to the i64 range).
int64_t ns_to_ticks(int64_t ns);
int64_t ticks_to_ns(int64_t ticks);
int64_t ticks_to_us(int64_t ticks);
int64_t us_to_ticks(int64_t us);

int64_t guest_time_ticks();    // OSGetTime: wall clock since 2000-01-01 00:00:00 UTC
int64_t guest_system_ticks();  // OSGetSystemTime: monotonic clock since process start

// The guest's calendar record: ten big-endian i32 in this order.
struct GuestCalendarTime {
    int32_t sec, min, hour, mday, mon, year, wday, yday, msec, usec;
};
GuestCalendarTime ticks_to_calendar(int64_t ticks);
int64_t calendar_to_ticks(const GuestCalendarTime& t);  // wday and yday are not read

// Allocates the system information block, then registers the handlers under
// "coreinit.<name>". Needs the HLE object area of the run's guest memory.
void register_coreinit_time();

}  // namespace tnrx::os
