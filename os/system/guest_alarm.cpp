/*
 * Keeps alarm records in one shared state and runs their handlers on a single host thread. The
 * calls that set, cancel or reset an alarm only edit records under the mutex; the thread picks the
 * earliest armed record, sleeps until its deadline, disarms it and calls the guest. Since handlers
 * run one after another, a slow one delays those that fall due meanwhile.
 */
#include "os/system/guest_alarm.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <limits>
#include <map>
#include <mutex>

#include "os/system/system_state.h"
#include "os/thread/guest_exit.h"
#include "os/thread/guest_thread_host.h"
#include "platform/fault_dispatch.h"
#include "platform/thread_name.h"
#include "runtime/calls/guest_call.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/memory/guest_memory_base.h"

namespace tnrx::os {

constinit ModuleState<AlarmState> alarm_module;

namespace {

constexpr double kNanosecondsPerTick = 16.08848667672197;  // 1e9 / 62,156,250
constexpr uint32_t kAlarmContextSize = 800;
// The steady clock counts signed 64-bit nanoseconds: deadlines stay below its end.
constexpr uint64_t kClockEnd = uint64_t(std::numeric_limits<int64_t>::max());

AlarmState& alarms() { return alarm_module.get(); }

uint32_t context_address = 0;

uint64_t now_ns() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// Each call starts from a zeroed context on the same fixed stack pointer, which works because only
// the alarm thread calls this, one handler at a time. An exception derived from std::exception
// ends the process with code 2.
void fire_alarm(uint32_t alarm, uint32_t handler) {
    GuestContext ctx{};
    ctx.r[1] = kAlarmStackPointer;
    ctx.r[3] = alarm;
    ctx.r[4] = context_address;
    try {
        // A guest exit ends the run as on a guest thread; a thread exit ends this call.
        run_guest_code([&] { call_guest(&ctx, guest_memory_base, handler); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "alarm handler %08X of alarm %08X stopped: %s\n", handler, alarm, e.what());
        end_process(2);
    }
}

// Runs on the record that started it, for as long as the process lives.
void alarm_thread_main(AlarmState& s) {
    set_thread_name("guest alarm thread");
    tnrx::platform::install_fault_stack();
    std::unique_lock lk(s.mutex);
    for (;;) {
        // The search starts afresh after each wait or call, because records may have been added,
        // re-armed or disarmed while the mutex was released.
        auto next = s.records.end();
        for (auto it = s.records.begin(); it != s.records.end(); ++it) {
            if (it->second.armed && (next == s.records.end() || it->second.deadline < next->second.deadline))
                next = it;
        }
        if (next == s.records.end()) {
            s.wake.wait(lk);
            continue;
        }
        if (next->second.deadline > now_ns()) {
            const std::chrono::steady_clock::time_point until{
                std::chrono::nanoseconds(int64_t(next->second.deadline))};
            // Returns at the deadline, on a notify or spuriously; in each case the loop looks
            // again instead of assuming that this alarm is due.
            s.wake.wait_until(lk, until);
            continue;
        }
        // Disarmed before the call, so an alarm fires once per set_alarm and a handler that
        // re-arms its own alarm is not undone afterwards.
        next->second.armed = false;
        const uint32_t alarm = next->first;
        const uint32_t handler = next->second.handler;
        // The address and handler were copied first. Handlers may call set_alarm or cancel_alarm,
        // which take this mutex and would deadlock if it were still held.
        lk.unlock();
        fire_alarm(alarm, handler);
        lk.lock();
    }
}

}  // namespace

uint64_t alarm_delay_ns(uint64_t ticks) {
    if (int64_t(ticks) <= 0) return 0;
    // For example, 1000 ticks give 16088 ns, the fraction being dropped.
    const double ns = double(ticks) * kNanosecondsPerTick;
    if (ns >= double(kClockEnd)) return kClockEnd;
    return uint64_t(ns);
}

void init_alarm_context() { context_address = alloc_hle_object(kAlarmContextSize, 8); }
uint32_t alarm_context() { return context_address; }

void reset_alarm(uint32_t alarm) {
    AlarmState& s = alarms();
    std::lock_guard lk(s.mutex);
    s.records[alarm] = GuestAlarm{};
}

void set_alarm(uint32_t alarm, uint64_t delay_ticks, uint32_t handler) {
    const uint64_t delay = alarm_delay_ns(delay_ticks);
    const uint64_t now = now_ns();
    AlarmState& s = alarms();
    std::lock_guard lk(s.mutex);
    GuestAlarm& rec = s.records[alarm];
    // Compares with the room left on the clock, so now + delay cannot pass its end.
    rec.deadline = delay >= kClockEnd - now ? kClockEnd : now + delay;
    rec.handler = handler;
    rec.armed = true;
    // Tested and set under the mutex, so two callers cannot both start the thread. After a failed
    // start the flag stays false and the next set_alarm tries again.
    if (!s.thread_started) {
        s.thread_started = s.thread.start([&s] { alarm_thread_main(s); });
        if (!s.thread_started) {
            std::fprintf(stderr, "cannot start the alarm thread: alarm %08X waits\n", alarm);
        } else {
            s.thread.detach();
        }
    }
    // The new deadline may be earlier than the one the thread is sleeping towards.
    s.wake.notify_one();
}

void cancel_alarm(uint32_t alarm) {
    AlarmState& s = alarms();
    std::lock_guard lk(s.mutex);
    // No notify is needed: the thread wakes at the old deadline at the latest, finds the record
    // disarmed and searches again.
    s.records[alarm].armed = false;
}

void cancel_alarms(uint32_t tag) {
    AlarmState& s = alarms();
    std::lock_guard lk(s.mutex);
    for (auto& [address, rec] : s.records) {
        if (rec.tag == tag) rec.armed = false;
    }
}

void set_alarm_user_data(uint32_t alarm, uint32_t user_data) {
    AlarmState& s = alarms();
    std::lock_guard lk(s.mutex);
    s.records[alarm].user_data = user_data;
}

uint32_t alarm_user_data(uint32_t alarm) {
    AlarmState& s = alarms();
    std::lock_guard lk(s.mutex);
    return s.records[alarm].user_data;
}

}  // namespace tnrx::os
