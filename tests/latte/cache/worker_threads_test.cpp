// Worker threads on kept stacks: every run's threads start like new threads, have the
// default stack size, end (thread-locals destroyed) before the run returns.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "latte/cache/worker_threads.h"

namespace tnrx::latte {
namespace {

std::atomic<int> g_ended{0};

struct EndsWithThread {
    int uses = 0;
    ~EndsWithThread() { g_ended.fetch_add(1); }
};

// Touches about `bytes` of stack, a page at a time, through calls that cannot be folded.
int use_stack(std::size_t bytes) {
    volatile char page[4096];
    page[0] = 1;
    if (bytes <= sizeof page) return page[0];
    return use_stack(bytes - sizeof page) + page[0];
}

TEST(WorkerThreads, EveryRunStartsFreshThreadsAndJoinsThemAll) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        g_ended = 0;
        std::mutex m;
        std::set<std::thread::id> ids;
        std::atomic<int> fresh{0};
        run_on_workers(6, [&] {
            thread_local EndsWithThread local;
            if (++local.uses == 1) fresh.fetch_add(1);  // a kept stack must not carry the last run's value
            use_stack(std::size_t{4} << 20);            // well within the usual 8 MiB
            std::lock_guard<std::mutex> lock(m);
            ids.insert(std::this_thread::get_id());
        });
        EXPECT_EQ(ids.size(), 6u);
        EXPECT_EQ(fresh.load(), 6);
        EXPECT_EQ(g_ended.load(), 6) << "every thread had ended when the run returned";
    }
}

TEST(WorkerThreads, NoThreadCountStillRunsOnce) {
    std::atomic<int> runs{0};
    run_on_workers(0, [&] { runs.fetch_add(1); });
    EXPECT_EQ(runs.load(), 1);
}

}  // namespace
}  // namespace tnrx::latte
