/*
 * Routes SIGTRAP to one replaceable step handler and switches the trap flag in a saved signal
 * context. The handler pointer is an atomic that the signal code reads without a lock; the mutex
 * serializes only its setting and the installation.
 */
#include "platform/single_step.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <ucontext.h>

namespace tnrx::platform {

namespace {

constexpr greg_t kTrapFlag = 0x100;  // EFLAGS.TF

std::atomic<StepHandler> g_handler{nullptr};
std::mutex g_install_mutex;
bool g_installed = false;

void on_trap(int, siginfo_t*, void* uc) {
    const int saved_errno = errno;
    StepHandler h = g_handler.load(std::memory_order_acquire);
    if (h && h(uc)) {
        errno = saved_errno;
        return;
    }
    // Not ours (a breakpoint, a debugger's trap): the default action.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTRAP, &dfl, nullptr);
    // SIGTRAP is blocked while its handler runs, so the raised signal stays pending and takes
    // effect once on_trap returns.
    raise(SIGTRAP);
}

}  // namespace

bool set_single_step_handler(StepHandler handler) {
    std::lock_guard<std::mutex> lock(g_install_mutex);
    // Stored before sigaction, so that the first trap already finds it.
    g_handler.store(handler, std::memory_order_release);
    if (g_installed) return true;
    struct sigaction sa {};
    sa.sa_sigaction = on_trap;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    g_installed = sigaction(SIGTRAP, &sa, nullptr) == 0;
    return g_installed;
}

void request_single_step(void* ucontext) {
    static_cast<ucontext_t*>(ucontext)->uc_mcontext.gregs[REG_EFL] |= kTrapFlag;
}

void end_single_step(void* ucontext) {
    static_cast<ucontext_t*>(ucontext)->uc_mcontext.gregs[REG_EFL] &= ~kTrapFlag;
}

}  // namespace tnrx::platform
