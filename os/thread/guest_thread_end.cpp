// The one immediate end of the process and the hooks it runs first.
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>

#include "os/thread/guest_exit.h"

namespace tnrx::os {

namespace {

constexpr int kMaxEndHooks = 8;
std::atomic<void (*)()> g_end_hooks[kMaxEndHooks];

}  // namespace

void add_process_end_hook(void (*hook)()) {
    for (auto& slot : g_end_hooks) {
        void (*expected)() = nullptr;
        if (slot.load() == hook) return;
        if (slot.compare_exchange_strong(expected, hook) || expected == hook) return;
    }
}

[[noreturn]] void end_process(int code) {
    static std::atomic<bool> ending{false};
    thread_local bool ending_here = false;
    if (ending.exchange(true) && !ending_here) {
        // Another thread is ending the process: let its hooks finish; it ends us too.
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (!ending_here) {
        ending_here = true;
        for (auto& slot : g_end_hooks) {
            if (void (*hook)() = slot.load()) hook();
        }
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

}  // namespace tnrx::os
