// Guest alarms: records by the alarm's guest address under the alarm mutex, and one host
// thread (started by the first set_alarm, never stopped) that calls each due handler
// through call_guest, one after another, without holding the mutex. Any thread.
#pragma once

#include <cstdint>

namespace tnrx::os {

struct GuestAlarm {
    uint64_t deadline = 0;  // nanoseconds on the steady clock
    uint32_t handler = 0;   // guest function address
    uint32_t user_data = 0;
    uint32_t tag = 0;  // no call sets it
    bool armed = false;
};

// The guest stack pointer every alarm handler starts with.
constexpr uint32_t kAlarmStackPointer = 0x63FFFFE0;

// Guest ticks (62,156,250 per second) to nanoseconds. The ticks are a signed guest time:
// negative delays give 0, delays past the steady clock's range its largest value.
uint64_t alarm_delay_ns(uint64_t ticks);

// Takes the 800-byte interrupted-context block that every handler receives in r4
// (zero, never written); called once at registration. Its address, 0 before.
void init_alarm_context();
uint32_t alarm_context();

// Resets the record of alarm (created on first use) to zero and disarmed.
void reset_alarm(uint32_t alarm);
// Arms alarm to call handler with r3 = alarm, r4 = the alarm context once the delay has
// passed; the deadline saturates at the clock's end. Starts the alarm thread if needed.
void set_alarm(uint32_t alarm, uint64_t delay_ticks, uint32_t handler);
void cancel_alarm(uint32_t alarm);
// Disarms every alarm whose tag equals tag.
void cancel_alarms(uint32_t tag);
void set_alarm_user_data(uint32_t alarm, uint32_t user_data);
uint32_t alarm_user_data(uint32_t alarm);

}  // namespace tnrx::os
