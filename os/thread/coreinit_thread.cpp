/*
 * Carries out the guest's thread calls on the records that guest_thread.cpp keeps. Create files a
 * suspended record and prepares the guest's thread block, resume starts the host thread once the
 * suspend count falls to zero, and join waits until guest_thread_main marks the record finished.
 * Resume and join answer 0 or false for an address without a record, and a cancel is only reported
 * on stderr.
 */
#include "os/thread/coreinit_thread.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "os/thread/guest_exit.h"
#include "os/thread/guest_thread.h"
#include "os/common/hle_trivial.h"
#include "runtime/hle/hle_state.h"

namespace tnrx::os {
namespace {

constexpr uint32_t kOSThreadSize = 0x6A0;
constexpr uint32_t kOSThreadTagOffset = 0x320;

bool os_create_thread(uint8_t* mem, uint32_t thread, uint32_t entry, uint32_t argc, uint32_t argv,
                      uint32_t stack_top, uint32_t stack_size, int32_t priority) {
    auto rec = std::make_shared<GuestThread>();
    rec->thread = thread;
    rec->entry = entry;
    rec->argc = argc;
    rec->argv = argv;
    rec->stack_top = stack_top;
    rec->priority = priority;
    rec->created_frame = hle_state()->frame_count.load(std::memory_order_relaxed);

    require_guest_range("OSCreateThread", rec->thread, kOSThreadSize);
    std::memset(mem + rec->thread, 0, kOSThreadSize);
    std::memcpy(mem + rec->thread + kOSThreadTagOffset, "tHrD", 4);
    if (hle_state()->trace)
        std::fprintf(stderr, "  OSCreateThread(%08X, entry %08X, stack %08X+%X, prio %d)\n", rec->thread,
                     rec->entry, rec->stack_top, stack_size, rec->priority);
    // Comes last because other threads can find the record from here on; its fields and the guest
    // block must be complete by then.
    insert_guest_thread(std::move(rec));
    return true;
}

int32_t os_resume_thread(uint32_t thread) {
    const auto rec = find_guest_thread(thread);
    if (!rec) return 0;
    std::lock_guard lk(rec->mutex);
    const int32_t before = rec->suspend_count;
    // A new record has count 1, so the first resume returns 1 and starts the thread; another finds
    // 0, returns 0 and changes nothing.
    if (before > 0 && --rec->suspend_count == 0 && !rec->started) {
        rec->started = true;
        if (!start_guest_thread(rec)) {
            rec->started = false;
            std::fprintf(stderr, "[thread] cannot start a host thread for OSThread %08X\n", rec->thread);
        }
    }
    return before;
}

bool os_join_thread(uint8_t* mem, CallSite site, uint32_t thread, uint32_t out) {
    const auto rec = find_guest_thread(thread);
    if (!rec) return false;
    // Begins before the record's mutex is taken and ends after it is released, because the dump
    // locks the wait mutex first and the record's mutex inside it.
    GuestWaitScope wait("OSJoinThread", thread, site.lr);
    uint32_t value;
    {
        std::unique_lock lk(rec->mutex);
        rec->finished_signal.wait(lk, [&] { return rec->finished; });
        // Joining with the mutex held cannot deadlock: once finished is set, guest_thread_main
        // does not take this mutex again.
        rec->host.join();  // only the first join finds a host thread to join
        value = rec->exit_value;
    }
    store_out(mem, "OSJoinThread", out, value);
    return true;
}

void os_exit_thread(uint32_t value) { exit_guest_thread(value); }

void os_cancel_thread(uint32_t thread) {
    std::fprintf(stderr, "[thread] OSCancelThread(%08X) ignored\n", thread);
}

uint32_t os_get_current_thread() { return current_guest_thread_address(); }

constexpr HleHandler kHandlers[] = {
    {"coreinit.OSCreateThread", hle_fn<os_create_thread>},
    {"coreinit.OSResumeThread", hle_fn<os_resume_thread>},
    {"coreinit.OSJoinThread", hle_fn<os_join_thread>},
    {"coreinit.OSExitThread", hle_fn<os_exit_thread>},
    {"coreinit.OSCancelThread", hle_fn<os_cancel_thread>},
    {"coreinit.OSGetCurrentThread", hle_fn<os_get_current_thread>},
};

}  // namespace

void register_coreinit_thread() { register_hle_table(kHandlers); }

}  // namespace tnrx::os
