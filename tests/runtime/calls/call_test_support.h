// Small helpers shared by the call-plumbing tests.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tnrx::calls_test {

// The exact line fatal_not_recompiled prints for an address given as eight digits.
inline std::string not_recompiled_line(const std::string& digits) {
    return "recomp: function " + digits + " was not recompiled (see recomp/out/emit_report.txt)\n";
}

// ThreadSanitizer instruments function exits, which keeps tail calls from being jumps.
inline bool tail_calls_checkable() {
#if defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}

// Runs body on n threads released together, and joins them.
inline void run_together(unsigned n, const std::function<void(unsigned)>& body) {
    std::mutex m;
    std::condition_variable cv;
    unsigned waiting = 0;
    bool go = false;
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < n; ++i) {
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> lock(m);
                if (++waiting == n) {
                    go = true;
                    cv.notify_all();
                } else {
                    cv.wait(lock, [&] { return go; });
                }
            }
            body(i);
        });
    }
    for (std::thread& t : threads) t.join();
}

}  // namespace tnrx::calls_test

#include "runtime/guest_context.h"

namespace tnrx::calls_test {

// Where the host frame of the last record_frame call was: a function reached through
// tail calls only sits where it would sit if called directly.
inline uintptr_t recorded_frame = 0;

[[gnu::noinline]] inline void record_frame(GuestContext*, uint8_t*) {
    recorded_frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

// Calls f on a fresh context from one fixed host frame and returns record_frame's frame.
[[gnu::noinline]] inline uintptr_t frame_reached_through(GuestFn f) {
    GuestContext ctx{};
    recorded_frame = 0;
    f(&ctx, nullptr);
    asm volatile("" ::: "memory");  // keep the call a call, not a tail jump
    return recorded_frame;
}

}  // namespace tnrx::calls_test
