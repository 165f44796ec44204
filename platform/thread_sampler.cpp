#include "platform/thread_sampler.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <mutex>
#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/stack_walk.h"

namespace tnrx::platform {

namespace {

// The slot's states: the sampler requests, the handler claims, fills and marks it done.
// A request that timed out is cancelled by the sampler unless the handler claimed it.
enum : int { kIdle, kRequested, kClaimed, kDone };

struct Slot {
    std::atomic<pid_t> tid{0};
    std::atomic<int> state{kIdle};
    StackSample sample;
    sem_t done;
};

Slot g_slot;
std::mutex g_sampler_mutex;
std::once_flag g_install_once;
bool g_installed = false;

void on_sample_signal(int, siginfo_t*, void* uc) {
    const int saved_errno = errno;
    int expected = kRequested;
    if (g_slot.tid.load(std::memory_order_acquire) == static_cast<pid_t>(syscall(SYS_gettid)) &&
        g_slot.state.compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel)) {
        g_slot.sample.count = walk_interrupted_stack(uc, g_slot.sample.frames, kMaxSampleFrames);
        g_slot.state.store(kDone, std::memory_order_release);
        sem_post(&g_slot.done);
    }
    errno = saved_errno;
}

void install_once() {
    sem_init(&g_slot.done, 0, 0);
    prime_stack_walk();
    struct sigaction sa {};
    sa.sa_sigaction = on_sample_signal;
    // Interrupted system calls resume; threads with an alternate stack walk from there.
    sa.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    g_installed = sigaction(SIGPROF, &sa, nullptr) == 0;
}

timespec deadline_after(int ms) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_nsec += static_cast<long>(ms) * 1000000L;
    t.tv_sec += t.tv_nsec / 1000000000L;
    t.tv_nsec %= 1000000000L;
    return t;
}

}  // namespace

bool install_thread_sampling() {
    std::call_once(g_install_once, install_once);
    return g_installed;
}

bool sample_thread(pid_t tid, StackSample& out, int timeout_ms) {
    if (!g_installed) return false;
    std::lock_guard<std::mutex> lock(g_sampler_mutex);
    g_slot.tid.store(tid, std::memory_order_release);
    g_slot.state.store(kRequested, std::memory_order_release);
    if (syscall(SYS_tgkill, getpid(), tid, SIGPROF) != 0) {
        g_slot.state.store(kIdle, std::memory_order_release);
        return false;
    }
    const timespec deadline = deadline_after(timeout_ms);
    for (;;) {
        if (sem_clockwait(&g_slot.done, CLOCK_MONOTONIC, &deadline) == 0) break;
        if (errno == EINTR) continue;
        int expected = kRequested;
        if (g_slot.state.compare_exchange_strong(expected, kIdle, std::memory_order_acq_rel)) {
            g_slot.tid.store(0, std::memory_order_release);
            return false;
        }
        // The handler claimed it just now: it finishes without waiting for anything.
        while (sem_wait(&g_slot.done) != 0) {
        }
        break;
    }
    // The handler's release of kDone orders its sample before the reads below; the order
    // sem_clockwait gives is one that not every tool sees.
    (void)g_slot.state.load(std::memory_order_acquire);
    out.count = g_slot.sample.count;
    for (int i = 0; i < out.count; ++i) out.frames[i] = g_slot.sample.frames[i];
    g_slot.tid.store(0, std::memory_order_release);
    g_slot.state.store(kIdle, std::memory_order_release);
    return true;
}

bool thread_blocks_sampling(pid_t tid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/status", static_cast<int>(tid));
    std::FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char line[256];
    unsigned long long blocked = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) {
        found = std::sscanf(line, "SigBlk: %llx", &blocked) == 1;
    }
    std::fclose(f);
    return found && (blocked >> (SIGPROF - 1) & 1) != 0;
}

std::vector<pid_t> list_process_threads() {
    std::vector<pid_t> tids;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return tids;
    while (const dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long id = std::strtol(e->d_name, &end, 10);
        if (end != e->d_name && *end == 0 && id > 0) tids.push_back(static_cast<pid_t>(id));
    }
    closedir(dir);
    return tids;
}

}  // namespace tnrx::platform

// Frame tables that JIT compilers register at run time: the executable's definitions of
// the unwinder's entry points take precedence over the runtime's, which they call. They
// run under the sampler's lock, so that no sample interrupts a thread holding the
// unwinder's lock, and a lookup for an address no table holds sorts the new table at
// once; otherwise the next walk, perhaps in a handler that interrupted malloc, would
// sort it with malloc.
namespace {

struct UnwindBases {
    void* text;
    void* data;
    void* function;
};

using FrameTableCall = void (*)(void*);

FrameTableCall next_definition(const char* name) {
    return reinterpret_cast<FrameTableCall>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" const void* _Unwind_Find_FDE(void* pc, UnwindBases* bases);

extern "C" void __register_frame(void* begin) {
    static const FrameTableCall next = next_definition("__register_frame");
    if (!next) return;
    std::lock_guard<std::mutex> lock(tnrx::platform::g_sampler_mutex);
    next(begin);
    UnwindBases bases{};
    _Unwind_Find_FDE(nullptr, &bases);
}

extern "C" void __deregister_frame(void* begin) {
    static const FrameTableCall next = next_definition("__deregister_frame");
    if (!next) return;
    std::lock_guard<std::mutex> lock(tnrx::platform::g_sampler_mutex);
    next(begin);
}
