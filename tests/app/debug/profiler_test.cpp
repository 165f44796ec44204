// The profiler live in this process: which TNRX_PROFILE values switch it on, a busy thread
// started after it named in full with its function in the self lines, a blocked thread
// in the wait lines, and one report however often it is asked for.
#include "app/debug/profiler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/thread_name.h"

using namespace tnrx::app;

std::atomic<bool> g_stop{false};

// Unmangled and never inlined, so that samples show a frame of its own under exactly the name the
// test searches for.
extern "C" [[gnu::noinline]] void profiler_test_busy_loop() {
    uint64_t x = 1;
    while (!g_stop.load(std::memory_order_relaxed)) {
        for (int i = 0; i < 1000; ++i) x = x * 6364136223846793005ull + 1;
        // Makes the compiler treat x as used and changed here; otherwise it could drop the
        // arithmetic and leave little but the load of the flag.
        asm volatile("" : "+r"(x));
    }
}

// The predicate is checked before blocking, so a thread that arrives after the stop flag is set
// returns without needing a notification.
extern "C" [[gnu::noinline]] void profiler_test_wait_for_stop(std::mutex& m, std::condition_variable& cv) {
    std::unique_lock lock(m);
    cv.wait(lock, [] { return g_stop.load(); });
}

namespace {

TEST(Profiler, OffUnlessTheValueIsSetAndDoesNotBeginWithZero) {
    unsetenv("TNRX_PROFILE");
    // The null entry comes first, while the variable is still unset; the later ones overwrite it.
    for (const char* value : {static_cast<const char*>(nullptr), "", "0", "0x1", "00"}) {
        if (value) setenv("TNRX_PROFILE", value, 1);
        testing::internal::CaptureStdout();
        start_profiler();
        EXPECT_FALSE(profiler_active()) << (value ? value : "(unset)");
        print_profile();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

TEST(Profiler, ReportsEachThreadByItsFullNameWithItsHotAndWaitingFunctions) {
    setenv("TNRX_PROFILE", "yes", 1);
    set_thread_name("profiler test main thread");
    testing::internal::CaptureStdout();
    start_profiler();
    EXPECT_TRUE(profiler_active());
    start_profiler();  // already running: nothing more
    std::mutex m;
    std::condition_variable cv;
    // Started after the profiler: found by a later refresh of the thread list.
    std::thread busy([] {
        set_thread_name("busy worker with a name past fifteen characters");
        profiler_test_busy_loop();
    });
    std::thread waiter([&] {
        set_thread_name("waiting worker");
        profiler_test_wait_for_stop(m, cv);
    });
    // Time for the thread list to be refreshed and both workers sampled, up to some 600 times each
    // at about 1 kHz.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    {
        // Without the mutex the store and the notification could fall between the waiter's check
        // and its sleep, and the join would hang.
        std::lock_guard lock(m);
        g_stop = true;
    }
    cv.notify_all();
    // Both workers have been told to stop and may already be gone, yet the report must still name
    // them.
    print_profile();
    busy.join();
    waiter.join();
    EXPECT_FALSE(profiler_active());
    print_profile();  // once only
    const std::string out = testing::internal::GetCapturedStdout();

    // Searching backwards from position 0 can match only at the start. A second sampling line from
    // the repeated start would also break this prefix.
    ASSERT_EQ(out.rfind("profiler: sampling all threads (~1 kHz)\nprofile: ", 0), 0u) << out;
    EXPECT_EQ(out.find("profile: ", out.find("profile: ") + 1), std::string::npos) << out;
    const size_t busy_at = out.find("\n== busy worker with a name past fifteen characters (tid ");
    ASSERT_NE(busy_at, std::string::npos) << out;
    // When this block is the last one the result is npos, and the oversized length makes substr
    // take everything that remains.
    const size_t busy_end = out.find("\n==", busy_at + 1);
    const std::string busy_block = out.substr(busy_at, busy_end - busy_at);
    EXPECT_NE(busy_block.find("   self "), std::string::npos) << busy_block;
    EXPECT_NE(busy_block.find("!profiler_test_busy_loop\n"), std::string::npos) << busy_block;

    const size_t wait_at = out.find("\n== waiting worker (tid ");
    ASSERT_NE(wait_at, std::string::npos) << out;
    const std::string wait_block = out.substr(wait_at, out.find("\n==", wait_at + 1) - wait_at);
    EXPECT_NE(wait_block.find("!profiler_test_wait_for_stop"), std::string::npos) << wait_block;
    // Either label will do: a thread seen in a single wait can be listed as idle, depending on
    // what else its samples caught.
    EXPECT_TRUE(wait_block.find("   wait ") != std::string::npos ||
                wait_block.find("   idle ") != std::string::npos)
        << wait_block;
    EXPECT_NE(out.find("\n== profiler test main thread (tid "), std::string::npos) << out;
}

}  // namespace
