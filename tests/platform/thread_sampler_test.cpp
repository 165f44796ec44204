// Sampling other threads through a signal: the stack names the running function and its
// caller, threads busy in the allocator or a lock never deadlock, a gone or deaf thread
// is skipped without spoiling later samples. Single-step traps after one instruction.
#include "platform/thread_sampler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#include "platform/fault_dispatch.h"
#include "platform/single_step.h"
#include "platform/symbol_lookup.h"
#include "platform/thread_name.h"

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
alignas(8) const unsigned char kFrameTable[] = {0x0c, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x01, 0x78,
                                                0x10, 0, 0, 0, 0, 0, 0, 0};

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
    EXPECT_EQ(symbol_of(s.frames[0]), "sampler_test_spin_inner");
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
    if (static_cast<const uint8_t*>(f.address) < g_page || static_cast<const uint8_t*>(f.address) >= g_page + 4096)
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
