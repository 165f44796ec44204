#include "platform/fault_dispatch.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include "platform/signal_safe_format.h"

namespace tnrx::platform {

namespace {

constexpr int kMaxHandlers = 16;

// Immutable once published: the dispatcher reads the current list without a lock while
// writers publish a new copy. Old lists are never freed (a handful per process): each new
// list points to the one it replaced, so that they stay reachable, kept on purpose.
struct HandlerList {
    int count = 0;
    FaultHandler handlers[kMaxHandlers] = {};
    const HandlerList* replaced = nullptr;
};

std::atomic<const HandlerList*> g_handlers{nullptr};
std::mutex g_install_mutex;
bool g_installed = false;

// A SIGSEGV or SIGBUS that a process sent (kill, sigqueue, tgkill: si_code 0 or below) is
// no fault, and si_addr then holds the sender's pid: it is told as sent, and it ends the
// process as the signal's default action would, without any handler treating it as a fault.
void end_as_sent(int signo, const siginfo_t* info) {
    SignalSafeLine line;
    line.text(signo == SIGBUS ? "SIGBUS" : "SIGSEGV")
        .text(" sent by process ")
        .decimal(static_cast<uint64_t>(static_cast<uint32_t>(info->si_pid)))
        .text(" (not a memory fault)\n");
    line.write_to(STDERR_FILENO);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signo, &dfl, nullptr);
    // Blocked while this handler runs: delivered, with its default action, as it returns.
    raise(signo);
}

void dispatch(int signo, siginfo_t* info, void* uc) {
    const int saved_errno = errno;
    if (info->si_code <= 0) {
        end_as_sent(signo, info);
        errno = saved_errno;
        return;
    }
    FaultInfo f{};
    f.signo = signo;
    f.address = info->si_addr;
    f.info = info;
    f.ucontext = uc;
    auto* ctx = static_cast<ucontext_t*>(uc);
    // Bit 1 of the page-fault error code: the access was a write.
    f.is_write = (ctx->uc_mcontext.gregs[REG_ERR] & 2) != 0;
    f.pc = static_cast<uintptr_t>(ctx->uc_mcontext.gregs[REG_RIP]);

    if (const HandlerList* list = g_handlers.load(std::memory_order_acquire)) {
        for (int i = 0; i < list->count; ++i) {
            if (list->handlers[i](f) == FaultAction::Resume) {
                errno = saved_errno;
                return;
            }
        }
    }
    // Nobody took it: the instruction faults again under the default action.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signo, &dfl, nullptr);
    errno = saved_errno;
}

struct AltStack {
    void* mem = nullptr;
    size_t size = 0;
    ~AltStack() {
        if (!mem) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(mem, size);
    }
};

thread_local AltStack t_alt_stack;

}  // namespace

bool add_fault_handler(FaultHandler handler, bool first) {
    std::lock_guard<std::mutex> lock(g_install_mutex);
    const HandlerList* old = g_handlers.load(std::memory_order_relaxed);
    auto* list = new HandlerList(old ? *old : HandlerList{});
    for (int i = 0; i < list->count; ++i) {
        if (list->handlers[i] == handler) {
            delete list;
            return true;
        }
    }
    if (list->count == kMaxHandlers) {
        delete list;
        return false;
    }
    if (first) {
        for (int i = list->count; i > 0; --i) list->handlers[i] = list->handlers[i - 1];
        list->handlers[0] = handler;
    } else {
        list->handlers[list->count] = handler;
    }
    ++list->count;
    list->replaced = old;
    g_handlers.store(list, std::memory_order_release);

    if (!g_installed) {
        struct sigaction sa {};
        sa.sa_sigaction = dispatch;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        if (sigaction(SIGSEGV, &sa, nullptr) != 0 || sigaction(SIGBUS, &sa, nullptr) != 0) return false;
        g_installed = true;
    }
    return true;
}

bool install_fault_stack() {
    if (t_alt_stack.mem) return true;
    // Room for the handlers' own frames and the kernel's signal frame (xsave state).
    const size_t size = 64 * 1024;
    void* mem = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return false;
    stack_t st{};
    st.ss_sp = mem;
    st.ss_size = size;
    if (sigaltstack(&st, nullptr) != 0) {
        munmap(mem, size);
        return false;
    }
    t_alt_stack.mem = mem;
    t_alt_stack.size = size;
    return true;
}

}  // namespace tnrx::platform
