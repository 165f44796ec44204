// Sampling other threads through a signal: the stack names the running function and its
// caller, threads busy in the allocator or a lock never deadlock, a gone or deaf thread
// is skipped without spoiling later samples, frame tables a JIT compiler registers reach
// the unwinder and never make a handler wait. Single-step traps after one instruction.
#include "platform/thread_sampler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <stdexcept>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#include "platform/fault_dispatch.h"
#include "platform/single_step.h"
#include "platform/symbol_lookup.h"
#include "platform/thread_name.h"
#include "tests/fixtures/thread_cpu_clock.h"

using namespace tnrx::platform;

std::atomic<bool> g_stop{false};
std::atomic<pid_t> g_tid{0};
// Set once the thread is inside the inner loop: only then does a sample find it there,
// however late a loaded machine lets the thread run.
std::atomic<bool> g_spinning{false};

extern "C" [[gnu::noinline]] void sampler_test_spin_inner() {
    g_spinning.store(true);
    while (!g_stop.load(std::memory_order_relaxed)) asm volatile("" ::: "memory");
}

void wait_until_spinning() {
    while (!g_spinning.load()) std::this_thread::yield();
}

extern "C" [[gnu::noinline]] void sampler_test_spin_outer() {
    sampler_test_spin_inner();
    asm volatile("" ::: "memory");  // keeps the call from becoming a jump
}

namespace {

std::string symbol_of(uintptr_t a) { return lookup_code_symbol(a).symbol; }

// Under ThreadSanitizer a busy thread spends its time in the sanitizer's instrumentation,
// and the handler of a signal that comes then runs later from the sanitizer's own code,
// which keeps it from walking: such a sample is one instruction, seldom in the test's
// function.
bool busy_samples_name_the_code() {
#if defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}

struct Worker {
    std::thread thread;
    template <class F>
    explicit Worker(F body) {
        g_stop = false;
        g_tid = 0;
        g_spinning = false;
        thread = std::thread([body] {
            g_tid = current_thread_id();
            body();
        });
        while (!g_tid.load()) std::this_thread::yield();
    }
    ~Worker() {
        g_stop = true;
        thread.join();
    }
};

TEST(ThreadSampler, StackNamesTheRunningFunctionAndItsCallers) {
    if (!busy_samples_name_the_code()) GTEST_SKIP() << "busy threads are not walked under ThreadSanitizer";
    ASSERT_TRUE(install_thread_sampling());
    Worker w([] { sampler_test_spin_outer(); });
    wait_until_spinning();
    StackSample s;
    ASSERT_TRUE(sample_thread(g_tid, s, 1000));  // a loaded machine may be slow to run it
    ASSERT_GE(s.count, 2);
    EXPECT_EQ(symbol_of(s.frames[0]), "sampler_test_spin_inner");
    EXPECT_EQ(symbol_of(s.frames[1]), "sampler_test_spin_outer");
}

// The handler allocates nothing and takes no lock: thousands of samples that land inside
// malloc, free and a contended mutex all come back.
TEST(ThreadSampler, ThreadsInTheAllocatorOrALockNeverDeadlock) {
    ASSERT_TRUE(install_thread_sampling());
    g_stop = false;  // before the first thread looks at it, not only when the worker starts
    std::mutex m;
    std::atomic<pid_t> locker{0};
    std::thread other([&] {
        locker = current_thread_id();
        while (!g_stop.load()) {
            std::lock_guard<std::mutex> lock(m);
            void* p = std::malloc(1 + (reinterpret_cast<uintptr_t>(&lock) & 255));
            std::free(p);
        }
    });
    Worker w([&] {
        while (!g_stop.load()) {
            void* p = std::malloc(4096);
            std::memset(p, 1, 16);
            std::free(p);
            std::lock_guard<std::mutex> lock(m);
        }
    });
    while (!locker.load()) std::this_thread::yield();
    int answered = 0;
    StackSample s;
    for (int i = 0; i < 3000; ++i) {
        answered += sample_thread(g_tid, s, 1000);
        answered += sample_thread(locker, s, 1000);
    }
    g_stop = true;
    other.join();
    EXPECT_EQ(answered, 6000);
}

// The unwinder's entry points for frames a JIT compiler registers: they take the lock the
// unwinder also takes to search registered frames.
extern "C" void __register_frame_info(const void* begin, void* object);
extern "C" void* __deregister_frame_info(const void* begin);

// A frame table of one CIE without FDEs, then the end mark: valid for the unwinder's search.
alignas(8) const unsigned char kFrameTable[] = {0x0c, 0,    0,    0, 0, 0, 0, 0, 0x01, 0x00,
                                                0x01, 0x78, 0x10, 0, 0, 0, 0, 0, 0,    0};

TEST(ThreadSamplerDeathTest, AThreadRegisteringFramesIsSampledWithoutWaitingForItself) {
    // Run apart: before the mend the sampled thread waits for its own lock for ever.
    EXPECT_EXIT(
        {
            alarm(20);
            if (!install_thread_sampling()) std::_Exit(2);
            alignas(16) static unsigned char object[256];
            Worker w([] {
                while (!g_stop.load()) {
                    __register_frame_info(kFrameTable, object);
                    __deregister_frame_info(kFrameTable);
                }
            });
            StackSample s;
            int answered = 0;
            for (int i = 0; i < 3000; ++i) answered += sample_thread(g_tid, s, 1000);
            std::_Exit(answered == 3000 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

// What a JIT compiler calls (bound to the program's own definitions), and the unwinder's
// lookup of the frame-table entry for a code address.
extern "C" void __register_frame(void* begin);
extern "C" void __deregister_frame(void* begin);
struct UnwindBases {
    void* text;
    void* data;
    void* function;
};
extern "C" const void* _Unwind_Find_FDE(void* pc, UnwindBases* bases);

// A frame table as a JIT compiler emits it: a CIE with absolute addresses, one FDE for
// `code` (64 bytes), then the end mark.
struct JitFrameTable {
    alignas(8) unsigned char bytes[60] = {
        0x14, 0, 0, 0, 0, 0, 0, 0,    0x01, 'z', 'R', 0,    0x01, 0x78, 0x10, 0x01, 0x00,
        0,    0, 0, 0, 0, 0, 0, 0x1c, 0,    0,   0,   0x1c, 0,    0,    0};  // FDE: length, distance back to the CIE
    explicit JitFrameTable(const void* code) {
        const auto begin = reinterpret_cast<uintptr_t>(code);
        const uint64_t range = 64;
        std::memcpy(bytes + 32, &begin, 8);
        std::memcpy(bytes + 40, &range, 8);
    }
    const unsigned char* fde() const { return bytes + 24; }
};

const void* frame_entry_of(const void* pc) {
    UnwindBases bases{};
    return _Unwind_Find_FDE(const_cast<void*>(pc), &bases);
}

// Registering and deregistering through the program's definitions reaches the unwinder,
// whether or not a sampler was ever installed, and exceptions keep working around it.
TEST(ThreadSamplerDeathTest, JitFrameTablesReachTheUnwinderWithoutASampler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing installed
    EXPECT_EXIT(
        {
            static unsigned char code[64];  // no table of the program covers data
            JitFrameTable table(code);
            if (frame_entry_of(code + 8) != nullptr) std::_Exit(2);
            __register_frame(table.bytes);
            if (frame_entry_of(code + 8) != table.fde()) std::_Exit(3);
            try {
                throw std::runtime_error("through");
            } catch (const std::runtime_error&) {
            }
            __deregister_frame(table.bytes);
            if (frame_entry_of(code + 8) != nullptr) std::_Exit(4);
            try {
                throw 1;
            } catch (int) {
                std::_Exit(0);
            }
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(0), "");
}

// How far the test below has come, for its watchdog.
struct MallocSamplingProgress {
    std::atomic<uint64_t> allocations{0};  // the sampled thread's loop
    std::atomic<uint64_t> samples{0}, answered{0};
};

// Ends the process when the sampled thread's allocation loop or the sampling loop has not
// moved for the stall window: a handler waiting for a lock its own thread holds never
// returns, while a loaded machine only slows both down. It says which one stood still and
// how far each had come.
[[noreturn]] void watch_malloc_sampling(const MallocSamplingProgress& p, int total) {
    using Clock = std::chrono::steady_clock;
    const auto window = std::chrono::seconds(20) * ::test::kCpuTimeScale;
    uint64_t allocations = p.allocations.load(), samples = p.samples.load();
    Clock::time_point allocated = Clock::now(), sampled = allocated;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Clock::time_point now = Clock::now();
        if (const uint64_t a = p.allocations.load(); a != allocations) allocations = a, allocated = now;
        if (const uint64_t n = p.samples.load(); n != samples) samples = n, sampled = now;
        const bool thread_still = now - allocated > window, loop_still = now - sampled > window;
        if (!thread_still && !loop_still) continue;
        std::fprintf(stderr,
                     "%s made no progress for %lld s: %llu of %d samples taken (%llu answered), the sampled "
                     "thread's loop at allocation %llu\n",
                     thread_still ? "the sampled thread" : "the sampling loop",
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(window).count()),
                     static_cast<unsigned long long>(samples), total,
                     static_cast<unsigned long long>(p.answered.load()),
                     static_cast<unsigned long long>(allocations));
        std::_Exit(3);
    }
}

// A table registered at run time is sorted (with malloc) by the first lookup that meets
// it. A thread busy in malloc is sampled right after each registration: if its handler's
// walk were that lookup, it would wait for the arena lock its own thread holds.
TEST(ThreadSamplerDeathTest, AThreadInMallocIsSampledRightAfterATableIsRegistered) {
    EXPECT_EXIT(
        {
            if (!install_thread_sampling()) std::_Exit(2);
            constexpr int kSamples = 20000;
            static MallocSamplingProgress progress;
            std::thread([] { watch_malloc_sampling(progress, kSamples); }).detach();
            static unsigned char code[64];
            JitFrameTable table(code);
            Worker w([] {
                void* keep[64] = {};
                for (unsigned i = 0; !g_stop.load(std::memory_order_relaxed); ++i) {
                    const unsigned k = (i * 2654435761u) % 64;
                    std::free(keep[k]);
                    keep[k] = std::malloc(1500 + (i * 40503u) % 30000);  // past the thread's cache
                    progress.allocations.store(i + 1, std::memory_order_relaxed);
                }
            });
            StackSample s;
            for (int i = 0; i < kSamples; ++i) {
                __register_frame(table.bytes);
                if (sample_thread(g_tid, s, 1000)) progress.answered.fetch_add(1, std::memory_order_relaxed);
                __deregister_frame(table.bytes);
                progress.samples.store(uint64_t(i) + 1, std::memory_order_relaxed);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ThreadSampler, GoneAndDeafThreadsAreSkippedAndLateAnswersDropped) {
    ASSERT_TRUE(install_thread_sampling());
    std::atomic<pid_t> gone{0};
    std::thread([&] { gone = current_thread_id(); }).join();
    StackSample s;
    EXPECT_FALSE(sample_thread(gone, s));

    std::atomic<bool> deaf{true};
    std::atomic<pid_t> tid{0};
    g_stop = false;
    g_spinning = false;
    std::thread t([&] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPROF);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        tid = current_thread_id();
        while (deaf.load()) std::this_thread::yield();
        // The pending signal is delivered now, long after its request timed out.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        sampler_test_spin_outer();
    });
    while (!tid.load()) std::this_thread::yield();
    EXPECT_TRUE(thread_blocks_sampling(tid));
    EXPECT_FALSE(thread_blocks_sampling(current_thread_id()));
    EXPECT_FALSE(thread_blocks_sampling(gone));
    EXPECT_FALSE(sample_thread(tid, s, 5));
    deaf = false;
    wait_until_spinning();  // past the unblocking, where the late answer came and was dropped
    const bool answered = sample_thread(tid, s, 1000);
    g_stop = true;
    t.join();
    ASSERT_TRUE(answered);
    if (busy_samples_name_the_code()) {
        EXPECT_EQ(symbol_of(s.frames[0]), "sampler_test_spin_inner");
    }
}

TEST(ThreadSampler, ListsThisProcessesThreads) {
    Worker w([] { sampler_test_spin_outer(); });
    const std::vector<pid_t> tids = list_process_threads();
    EXPECT_NE(std::find(tids.begin(), tids.end(), current_thread_id()), tids.end());
    EXPECT_NE(std::find(tids.begin(), tids.end(), g_tid.load()), tids.end());
}

// Single step: a fault on a no-access page opens it and steps; the trap closes it again,
// so every access faults, and the trap arrives on the faulting thread.
uint8_t* g_page = nullptr;
std::atomic<int> g_faults{0}, g_traps{0};
thread_local bool t_stepping = false;

FaultAction open_and_step(const FaultInfo& f) {
    if (static_cast<const uint8_t*>(f.address) < g_page ||
        static_cast<const uint8_t*>(f.address) >= g_page + 4096)
        return FaultAction::Continue;
    ++g_faults;
    mprotect(g_page, 4096, PROT_READ | PROT_WRITE);
    request_single_step(f.ucontext);
    t_stepping = true;
    return FaultAction::Resume;
}

bool close_after_step(void* uc) {
    if (!t_stepping) return false;
    t_stepping = false;
    end_single_step(uc);
    ++g_traps;
    mprotect(g_page, 4096, PROT_NONE);
    return true;
}

TEST(SingleStep, EveryAccessToAClosedPageFaultsOnceAndIsSteppedOver) {
    g_page = static_cast<uint8_t*>(mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(g_page, MAP_FAILED);
    ASSERT_TRUE(add_fault_handler(open_and_step, true));
    ASSERT_TRUE(set_single_step_handler(close_after_step));
    volatile uint32_t* word = reinterpret_cast<volatile uint32_t*>(g_page + 64);
    for (uint32_t i = 0; i < 10; ++i) *word = *word + i;
    EXPECT_EQ(g_faults.load(), 20);
    EXPECT_EQ(g_traps.load(), 20);
    mprotect(g_page, 4096, PROT_READ);
    EXPECT_EQ(*word, 45u);
}

TEST(SingleStepDeathTest, ATrapThatIsNotOursGetsTheDefaultAction) {
    ASSERT_TRUE(set_single_step_handler(close_after_step));
    EXPECT_EXIT(raise(SIGTRAP), testing::KilledBySignal(SIGTRAP), "");
}

}  // namespace
