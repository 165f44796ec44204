#include "os/time/coreinit_time.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "os/thread/guest_exit.h"
#include "os/common/guest_printf.h"
#include "os/common/hle_trivial.h"
#include "runtime/memory/guest_memory.h"

namespace tnrx::os {
namespace {

int64_t monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Fixed before the program entry runs.
const int64_t process_start_ns = monotonic_ns();

int64_t trunc_to_i64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2233720368547758e18) return INT64_MAX;
    if (v <= -9.2233720368547758e18) return INT64_MIN;
    return int64_t(v);  // conversion truncates toward zero
}

int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

constexpr uint32_t kBusClock = 248'625'000;
constexpr uint32_t kCoreClock = 1'243'125'000;
constexpr uint32_t kCalendarSize = 40;

uint32_t system_info_block = 0;

int64_t os_get_time() { return guest_time_ticks(); }
int64_t os_get_system_time() { return guest_system_ticks(); }
uint32_t os_get_system_info() { return system_info_block; }

// Whole-millisecond sleeps up to a saturated deadline, each the time left rounded up and
// capped at a day: a sleep of a few ticks gives up the core for a millisecond instead of
// returning almost at once to a guest loop that polls with it.
void sleep_for_ns(int64_t ns) {
    const int64_t start = monotonic_ns();
    const int64_t deadline = ns > INT64_MAX - start ? INT64_MAX : start + ns;
    for (int64_t now = start; now < deadline; now = monotonic_ns()) {
        const int64_t left_ms = (deadline - now - 1) / 1'000'000 + 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(left_ms, 86'400'000)));
    }
}

void os_sleep_ticks(int64_t ticks) {
    if (ticks <= 0) return;
    sleep_for_ns(ticks_to_ns(ticks));
}

void os_ticks_to_calendar_time(uint8_t* mem, int64_t ticks, uint32_t rec) {
    require_guest_range("OSTicksToCalendarTime", rec, kCalendarSize);
    const GuestCalendarTime t = ticks_to_calendar(ticks);
    const int32_t fields[10] = {t.sec, t.min, t.hour, t.mday, t.mon, t.year, t.wday, t.yday, t.msec, t.usec};
    for (int i = 0; i < 10; ++i) store_u32(mem, rec + 4 * i, uint32_t(fields[i]));
}

int64_t os_calendar_time_to_ticks(uint8_t* mem, uint32_t rec) {
    require_guest_range("OSCalendarTimeToTicks", rec, kCalendarSize);
    auto field = [&](int i) { return int32_t(load_u32(mem, rec + 4 * i)); };
    GuestCalendarTime t{field(0), field(1), field(2), field(3), field(4),
                        field(5), field(6), field(7), field(8), field(9)};
    return calendar_to_ticks(t);
}

// Varargs: the format's arguments run on past the named ones, so these two stay raw.
void os_report(GuestContext* ctx, uint8_t*) {
    std::string line = "[OSReport] " + format_guest_printf(ctx, ctx->r[3], 4);
    if (line.back() != '\n') line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
}

void os_panic(GuestContext* ctx, uint8_t*) {
    const std::string message = format_guest_printf(ctx, ctx->r[5], 6);
    const std::string file = read_guest_cstring(ctx->r[3]);
    std::fprintf(stderr, "[OSPanic] %s:%u: %s\n", file.c_str(), ctx->r[4], message.c_str());
    throw GuestExit{-1};
}

constexpr HleHandler kHandlers[] = {
    {"coreinit.OSGetTime", hle_fn<os_get_time>},
    {"coreinit.OSGetSystemTime", hle_fn<os_get_system_time>},
    {"coreinit.OSGetSystemInfo", hle_fn<os_get_system_info>},
    {"coreinit.OSSleepTicks", hle_fn<os_sleep_ticks>},
    {"coreinit.OSTicksToCalendarTime", hle_fn<os_ticks_to_calendar_time>},
    {"coreinit.OSCalendarTimeToTicks", hle_fn<os_calendar_time_to_ticks>},
    {"coreinit.OSReport", os_report},
    {"coreinit.OSPanic", os_panic},
};

}  // namespace

int64_t ns_to_ticks(int64_t ns) { return trunc_to_i64(double(ns) * double(kTicksPerSecond) / 1e9); }
int64_t ticks_to_ns(int64_t ticks) { return trunc_to_i64(double(ticks) * 1e9 / double(kTicksPerSecond)); }
int64_t ticks_to_us(int64_t ticks) { return trunc_to_i64(double(ticks) * 1e6 / double(kTicksPerSecond)); }
int64_t us_to_ticks(int64_t us) { return trunc_to_i64(double(us) * double(kTicksPerSecond) / 1e6); }

int64_t guest_time_ticks() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    // The console's wall clock has 100 ns resolution.
    const int64_t units = (int64_t(ts.tv_sec) - kSecondsFrom1970To2000) * 10'000'000 + ts.tv_nsec / 100;
    return ns_to_ticks(units * 100);
}

int64_t guest_system_ticks() { return ns_to_ticks(monotonic_ns() - process_start_ns); }

GuestCalendarTime ticks_to_calendar(int64_t ticks) {
    const int64_t us = ticks_to_us(ticks);
    // Floor division, so that times before 2000 get the second they lie in and
    // non-negative milliseconds and microseconds.
    const int64_t seconds = floor_div(us, 1'000'000);
    const int64_t fraction = us - seconds * 1'000'000;
    const time_t t = time_t(seconds + kSecondsFrom1970To2000);
    GuestCalendarTime out{};
    tm b{};
    if (gmtime_r(&t, &b) == nullptr) return out;
    out.sec = b.tm_sec;
    out.min = b.tm_min;
    out.hour = b.tm_hour;
    out.mday = b.tm_mday;
    out.mon = b.tm_mon;
    out.year = b.tm_year + 1900;
    out.wday = b.tm_wday;
    out.yday = b.tm_yday;
    out.msec = int32_t(fraction / 1000);
    out.usec = int32_t(fraction % 1000);
    return out;
}

int64_t calendar_to_ticks(const GuestCalendarTime& t) {
    tm b{};
    b.tm_sec = t.sec;
    b.tm_min = t.min;
    b.tm_hour = t.hour;
    b.tm_mday = t.mday;
    b.tm_mon = t.mon;
    b.tm_year = int(std::clamp<int64_t>(int64_t(t.year) - 1900, INT_MIN, INT_MAX));
    const int64_t s = int64_t(timegm(&b));
    // Years far outside the clock's range saturate instead of overflowing; the shift is
    // negative, so an overflow goes the way of s's sign.
    const int64_t shift = t.usec + int64_t(t.msec) * 1000 - kSecondsFrom1970To2000 * 1'000'000;
    int64_t us;
    if (__builtin_mul_overflow(s, int64_t(1'000'000), &us) || __builtin_add_overflow(us, shift, &us))
        return s < 0 ? INT64_MIN : INT64_MAX;
    return us_to_ticks(us);
}

void register_coreinit_time() {
    system_info_block = alloc_hle_object(32, 8);
    store_u32(guest_memory_base, system_info_block, kBusClock);
    store_u32(guest_memory_base, system_info_block + 4, kCoreClock);
    register_hle_table(kHandlers);
}

}  // namespace tnrx::os
