// The count a writer publishes and the wait of a thread that works ahead of it: the
// waiter wakes for the count it waits for or for the end, and never sleeps past either.
#include <gtest/gtest.h>

#include <thread>

#include "runtime/loader/write_progress.h"

using tnrx::WriteProgress;

namespace {

TEST(WriteProgress, AWaitEndsAtTheCountOrAtTheEnd) {
    WriteProgress p;
    EXPECT_TRUE(p.wait_until(0));
    p.advance(4096);
    EXPECT_TRUE(p.wait_until(4096));
    EXPECT_TRUE(p.wait_until(10));
    p.finish();
    // Nothing more is to come, though the count was reached.
    EXPECT_FALSE(p.wait_until(10));
    EXPECT_FALSE(p.wait_until(1u << 30));
    p.finish();
    EXPECT_FALSE(p.wait_until(0));
}

// Two threads hand a count back and forth, each waiting for the other's: a wake lost
// between a waiter's check and its sleep leaves both asleep, and the test never ends.
TEST(WriteProgress, EveryAdvanceAWaiterWaitsForWakesIt) {
    constexpr size_t rounds = 20000;
    WriteProgress ping, pong;
    std::thread echo([&] {
        for (size_t i = 1; i <= rounds; ++i) {
            if (!ping.wait_until(i)) break;
            pong.advance(i);
        }
    });
    for (size_t i = 1; i <= rounds; ++i) {
        ping.advance(i);
        EXPECT_TRUE(pong.wait_until(i));
    }
    echo.join();
}

TEST(WriteProgress, FinishWakesAWaiterShortOfItsCount) {
    WriteProgress p, started;
    bool reached = true;
    std::thread waiter([&] {
        started.advance(1);
        reached = p.wait_until(100);
    });
    ASSERT_TRUE(started.wait_until(1));
    p.advance(99);
    p.finish();
    waiter.join();
    EXPECT_FALSE(reached);
}

}  // namespace
