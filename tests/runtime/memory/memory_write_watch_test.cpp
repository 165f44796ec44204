#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "platform/write_tracker.h"
#include "runtime/memory/guest_memory.h"

using namespace tnrx;

namespace {

using namespace std::chrono_literals;

// Waits until the watch has completed two more passes than now, so that one full pass
// began after the caller's writes.
void wait_two_passes(GuestMemory& m) {
    const uint64_t target = m.watch_passes.load() + 2;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (m.watch_passes.load() < target && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100us);
    ASSERT_GE(m.watch_passes.load(), target) << "write watch stalled";
}

TEST(PagesChangedSince, ComparesStampsWithTheKeptGeneration) {
    GuestMemory m;
    m.page_generations[0x10001000 >> 12] = 5;
    EXPECT_TRUE(m.pages_changed_since(0x10001000, 0x1000, 4));
    EXPECT_FALSE(m.pages_changed_since(0x10001000, 0x1000, 5));
    EXPECT_FALSE(m.pages_changed_since(0x10001000, 0x1000, 6));
    // Any overlap with the stamped page counts, whole pages around it do not.
    EXPECT_TRUE(m.pages_changed_since(0x10000FFF, 2, 4));
    EXPECT_TRUE(m.pages_changed_since(0x10001FFF, 1, 4));
    EXPECT_FALSE(m.pages_changed_since(0x10000000, 0x1000, 4));
    EXPECT_FALSE(m.pages_changed_since(0x10002000, 0x1000, 4));
    // size 0 is never a change
    EXPECT_FALSE(m.pages_changed_since(0x10001000, 0, 0));
    EXPECT_FALSE(m.pages_changed_since(0x10001000, 0, 4));
    // Unsigned comparison: a stamp near 2^32 is newer than a small kept value.
    m.page_generations[0x20000] = 0xFFFFFFFF;
    EXPECT_TRUE(m.pages_changed_since(0x20000000, 4, 3));
}

TEST(PagesChangedSince, ClipsAtFourGigabytesWithoutWrapping) {
    GuestMemory m;
    m.page_generations[0] = 9;
    EXPECT_FALSE(m.pages_changed_since(0xFFFFF000, 0x2000, 1));
    EXPECT_FALSE(m.pages_changed_since(0xFFFFFFFF, 0xFFFFFFFF, 1));
    m.page_generations[GuestMemory::kPageCount - 1] = 9;
    EXPECT_TRUE(m.pages_changed_since(0xFFFFF000, 0x2000, 1));
    EXPECT_TRUE(m.pages_changed_since(0xFFFFFFFF, 1, 8));
}

TEST(WriteWatch, WrittenPagesGetANewerGenerationThanTheReaderKept) {
    GuestMemory m;
    ASSERT_TRUE(m.commit_guest_range(0x10000000, 0x100000));
    m.track_guest_writes({{0x10000000, 0x40000}});
    wait_two_passes(m);  // the first pass may count every page once

    const uint32_t kept = m.generation.load(std::memory_order_acquire);
    EXPECT_FALSE(m.pages_changed_since(0x10000000, 0x40000, kept));
    m.base[0x10003010] = 1;
    m.base[0x10020000] = 2;
    m.base[0x10080000] = 3;  // outside the tracked range
    wait_two_passes(m);
    EXPECT_TRUE(m.pages_changed_since(0x10003000, 0x1000, kept));
    EXPECT_TRUE(m.pages_changed_since(0x10020000, 0x1000, kept));
    EXPECT_FALSE(m.pages_changed_since(0x10004000, 0x1C000, kept));
    EXPECT_FALSE(m.pages_changed_since(0x10080000, 0x1000, kept));
    EXPECT_GE(m.dirty_pages.load(), 2u);

    // Once read again, nothing new is reported until the next write.
    const uint32_t now = m.generation.load(std::memory_order_acquire);
    wait_two_passes(m);
    EXPECT_FALSE(m.pages_changed_since(0x10000000, 0x40000, now));
}

TEST(WriteWatch, KernelWriteIntoATrackedPageIsReported) {
    GuestMemory m;
    ASSERT_TRUE(m.commit_guest_range(0x10000000, 0x10000));
    m.track_guest_writes({{0x10000000, 0x10000}});
    wait_two_passes(m);
    const uint32_t kept = m.generation.load(std::memory_order_acquire);

    char path[] = "/tmp/tnrx_watch_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    ASSERT_EQ(write(fd, "texture!", 8), 8);
    // Only the protect-based fallback needs the pages prepared for the kernel.
    ASSERT_NE(m.tracker(), nullptr);
    if (!m.tracker()->sees_kernel_writes()) m.prepare_host_write(0x10005008, 8);
    ASSERT_EQ(pread(fd, m.base + 0x10005008, 8, 0), 8) << std::strerror(errno);
    close(fd);
    wait_two_passes(m);
    EXPECT_TRUE(m.pages_changed_since(0x10005000, 0x1000, kept));
    EXPECT_FALSE(m.pages_changed_since(0x10006000, 0x1000, kept));
}

TEST(WriteWatch, ReplacingTheRangesStopsReportingTheOldOnes) {
    GuestMemory m;
    ASSERT_TRUE(m.commit_guest_range(0x10000000, 0x20000));
    m.track_guest_writes({{0x10000000, 0x10000}});
    m.track_guest_writes({{0x10010000, 0x10000}});  // the thread is started once
    wait_two_passes(m);
    const uint32_t kept = m.generation.load(std::memory_order_acquire);
    m.base[0x10000000] = 1;
    m.base[0x10010000] = 1;
    wait_two_passes(m);
    EXPECT_FALSE(m.pages_changed_since(0x10000000, 0x1000, kept));
    EXPECT_TRUE(m.pages_changed_since(0x10010000, 0x1000, kept));
}

// With nothing to watch the thread makes no passes and waits; a list handed over later
// is watched from then on, and an empty list again stops the passes. Destroying the
// memory while the thread waits ends it.
TEST(WriteWatch, AnEmptyListMakesNoPassesUntilRangesCome) {
    GuestMemory m;
    ASSERT_TRUE(m.commit_guest_range(0x10000000, 0x10000));
    m.track_guest_writes({});
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(m.watch_passes.load(), 0u);
    m.track_guest_writes({{0x10000000, 0x10000}});
    wait_two_passes(m);
    const uint32_t kept = m.generation.load(std::memory_order_acquire);
    m.base[0x10001000] = 1;
    wait_two_passes(m);
    EXPECT_TRUE(m.pages_changed_since(0x10001000, 0x1000, kept));
    m.track_guest_writes({});
    // A pass under way when the list emptied may still end, however late it is
    // scheduled, but no other starts: passes every half millisecond would make dozens.
    const uint64_t passes = m.watch_passes.load();
    std::this_thread::sleep_for(25ms);
    EXPECT_LE(m.watch_passes.load(), passes + 1);
}

// Over a list of several ranges a pass queries only when the process took a page fault
// since the last: writes of this thread, of another thread and of the kernel, each made
// after passes that queried nothing, are all reported.
TEST(WriteWatch, PassesThatSkipTheirQueriesMissNoWrite) {
    GuestMemory m;
    ASSERT_TRUE(m.commit_guest_range(0x10000000, 0x20000));
    m.track_guest_writes({{0x10000000, 0x8000}, {0x10010000, 0x8000}});
    char path[] = "/tmp/tnrx_watch_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    ASSERT_EQ(write(fd, "k", 1), 1);
    ASSERT_NE(m.tracker(), nullptr);
    const bool kernel_ok = m.tracker()->sees_kernel_writes();
    const std::function<void(uint32_t)> writers[] = {
        [&m](uint32_t a) { m.base[a] = 1; },
        [&m](uint32_t a) { std::thread([&m, a] { m.base[a] = 2; }).join(); },
        [&m, fd, kernel_ok](uint32_t a) {
            if (!kernel_ok) m.prepare_host_write(a, 1);
            ASSERT_EQ(pread(fd, m.base + a, 1, 0), 1) << std::strerror(errno);
        },
    };
    uint32_t address = 0x10001000;
    for (const auto& write_page : writers) {
        wait_two_passes(m);
        wait_two_passes(m);
        const uint32_t kept = m.generation.load(std::memory_order_acquire);
        write_page(address);
        wait_two_passes(m);
        EXPECT_TRUE(m.pages_changed_since(address, 0x1000, kept)) << std::hex << address;
        EXPECT_FALSE(m.pages_changed_since(0x10000000, 0x1000, kept));
        address += 0x10000 - 0x1000;  // the other range, then back in the first
        if (address >= 0x10018000) address = 0x10003000;
    }
    close(fd);
}

// A list replaced while the watch runs is taken up, each time, by the next passes: the
// thread copies the list only when it changed, so a missed change would keep the old one.
TEST(WriteWatch, ListsReplacedWhileRunningAreTakenUp) {
    GuestMemory m;
    ASSERT_TRUE(m.commit_guest_range(0x10000000, 0x20000));
    const GuestRange first{0x10000000, 0x10000}, second{0x10010000, 0x10000};
    m.track_guest_writes({first});
    for (const GuestRange& now : {second, first, second}) {
        wait_two_passes(m);
        m.track_guest_writes({now});
        wait_two_passes(m);
        const uint32_t kept = m.generation.load(std::memory_order_acquire);
        m.base[first.address] += 1;
        m.base[second.address] += 1;
        wait_two_passes(m);
        EXPECT_EQ(m.pages_changed_since(first.address, 0x1000, kept), now.address == first.address);
        EXPECT_EQ(m.pages_changed_since(second.address, 0x1000, kept), now.address == second.address);
    }
}

// Passes of an unchanged list take no lock: the thread that replaces lists never waits
// for one, and a holder of the list's mutex does not stop the watch.
TEST(WriteWatch, PassesGoOnWhileTheListsMutexIsHeld) {
    GuestMemory m;
    ASSERT_TRUE(m.commit_guest_range(0x10000000, 0x10000));
    m.track_guest_writes({{0x10000000, 0x10000}});
    wait_two_passes(m);
    std::lock_guard<std::mutex> lock(m.ranges_mutex);
    const uint32_t kept = m.generation.load(std::memory_order_acquire);
    m.base[0x10002000] = 1;
    wait_two_passes(m);
    EXPECT_TRUE(m.pages_changed_since(0x10002000, 0x1000, kept));
}

// The reader's protocol under a running writer: a write made after the reader loaded the
// generation is always found by a later pages_changed_since against that value.
TEST(WriteWatch, ReaderProtocolMissesNoWrite) {
    GuestMemory m;
    ASSERT_TRUE(m.commit_guest_range(0x10000000, 0x10000));
    m.track_guest_writes({{0x10000000, 0x10000}});
    wait_two_passes(m);
    for (int round = 0; round < 50; ++round) {
        const uint32_t kept = m.generation.load(std::memory_order_acquire);
        m.base[0x10000000 + (round % 16) * 0x1000 + round] = static_cast<uint8_t>(round);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!m.pages_changed_since(0x10000000 + (round % 16) * 0x1000, 0x1000, kept) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50us);
        ASSERT_TRUE(m.pages_changed_since(0x10000000 + (round % 16) * 0x1000, 0x1000, kept)) << round;
    }
}

}  // namespace
