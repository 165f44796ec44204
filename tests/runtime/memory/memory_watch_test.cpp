/*
 * Sets access watches on guest pages, touches them from the CPU and checks both the list of
 * watches and the text written to stderr. A watch makes its pages inaccessible; the first access
 * faults, the handler reports it and lifts the watch, and the access then completes. The watch
 * list is global and guarded by a mutex, so the fixture clears it around each test and installs
 * the fault handler before any page is watched.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/vmem.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/memory/memory_watch.h"

using namespace tnrx;

namespace {

using ::testing::MatchesRegex;
using tnrx::platform::Protection;

// Returns a copy made under the lock, so the assertions can index it after the mutex is released.
std::vector<MemoryWatch> watches() {
    std::lock_guard<std::mutex> lock(memory_watch_mutex());
    return memory_watch_list();
}

// The watch list outlives every GuestMemory: each test starts and ends with it empty.
class MemoryWatchTest : public ::testing::Test {
protected:
    // The pages must be committed before a test watches them, since protecting an uncommitted
    // range fails and adds no watch.
    void SetUp() override {
        forget_watches();
        install_guest_fault_handler();
        ASSERT_TRUE(m.commit_guest_range(0x10000000, 0x10000));
    }
    void TearDown() override { forget_watches(); }
    static void forget_watches() {
        std::lock_guard<std::mutex> lock(memory_watch_mutex());
        memory_watch_list().clear();
    }
    GuestMemory m;
};

TEST_F(MemoryWatchTest, WatchesOnlyWholePagesInsideTheRange) {
    m.watch_guest_range(0x10000800, 0x1000, 1);  // no whole page inside
    EXPECT_TRUE(watches().empty());
    // The range 0x10000800 to 0x10002800 shrinks inwards: the start rounds up to 0x10001000 and
    // the end down to 0x10002000, leaving one page.
    m.watch_guest_range(0x10000800, 0x2000, 2);
    ASSERT_EQ(watches().size(), 1u);
    EXPECT_EQ(watches()[0].start, 0x10001000u);
    EXPECT_EQ(watches()[0].end, 0x10002000u);
    EXPECT_EQ(watches()[0].tag, 2u);
    EXPECT_EQ(m.space().protection_of(0x10000000), Protection::ReadWrite);
    EXPECT_EQ(m.space().protection_of(0x10001000), Protection::NoAccess);
    EXPECT_EQ(m.space().protection_of(0x10002000), Protection::ReadWrite);
    EXPECT_TRUE(m.is_guest_committed(0x10001000));
}

TEST_F(MemoryWatchTest, RefusesOverlapsAcceptsTouchingAndUncommittedFails) {
    m.watch_guest_range(0x10002000, 0x2000, 1);
    m.watch_guest_range(0x10003000, 0x2000, 2);  // overlaps the first
    m.watch_guest_range(0x10001000, 0x1001, 3);  // [0x10001000, 0x10002000): ends where it starts
    m.watch_guest_range(0x10004000, 0x1000, 4);  // starts at the first one's end
    m.watch_guest_range(0x20000000, 0x1000, 5);  // not committed: protection fails
    ASSERT_EQ(watches().size(), 3u);
    // Entries stay in the order they were added, not by address: tag 3 lies below tag 1 yet comes
    // second.
    EXPECT_EQ(watches()[0].tag, 1u);
    EXPECT_EQ(watches()[1].tag, 3u);
    EXPECT_EQ(watches()[2].tag, 4u);
    EXPECT_EQ(m.space().protection_of(0x10003000), Protection::NoAccess);
}

TEST_F(MemoryWatchTest, FirstReadIsReportedOnceAndSucceeds) {
    // Stored before the watch is set, because this write would otherwise be the first access and
    // use the watch up.
    m.base[0x10003010] = 0x5A;
    m.watch_guest_range(0x10003000, 0x1000, 0x10003000);
    m.watch_guest_range(0x10005000, 0x1000, 0x10005000);
    testing::internal::CaptureStderr();
    // Volatile keeps the compiler from dropping or merging the two reads, which must both reach
    // memory.
    volatile uint8_t* p = m.base;
    const uint8_t first = p[0x10003010];
    const uint8_t second = p[0x10003011];
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, 0x5A);
    EXPECT_EQ(second, 0);
    EXPECT_THAT(out, MatchesRegex("watch: CPU read from guest 10003010 in watched range 10003000-10004000 "
                                  "\\(tag 10003000\\), host thread " +
                                  std::to_string(gettid()) + "\n"));
    ASSERT_EQ(watches().size(), 1u);  // the later watch keeps its place
    EXPECT_EQ(watches()[0].start, 0x10005000u);
}

TEST_F(MemoryWatchTest, FirstWriteIsReportedAsAWrite) {
    m.watch_guest_range(0x10004000, 0x2000, 7);
    testing::internal::CaptureStderr();
    // This write to the last byte lifts the watch from both pages, so the next one, in the first
    // page, adds no second line.
    m.base[0x10005FFF] = 3;
    m.base[0x10004000] = 4;
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_THAT(out,
                MatchesRegex("watch: CPU write to guest 10005FFF in watched range 10004000-10006000 \\(tag "
                             "00000007\\), host thread [0-9]+\n"));
    EXPECT_EQ(m.base[0x10005FFF], 3);
    EXPECT_TRUE(watches().empty());
}

// With the write watch running, a watched page is still tracked once the watch lifts.
TEST_F(MemoryWatchTest, WatchedPagesStayTrackedAfterTheWatchLifts) {
    m.track_guest_writes({{0x10000000, 0x10000}});
    const auto settle = [&] {
        // Two more passes ensure that one of them began after the preceding step.
        const uint64_t target = m.watch_passes.load() + 2;
        while (m.watch_passes.load() < target) usleep(100);
    };
    settle();
    m.watch_guest_range(0x10006000, 0x1000, 1);
    settle();
    const uint32_t kept = m.generation.load(std::memory_order_acquire);
    testing::internal::CaptureStderr();
    m.base[0x10006000] = 1;
    testing::internal::GetCapturedStderr();
    settle();
    EXPECT_TRUE(m.pages_changed_since(0x10006000, 0x1000, kept));
}

}  // namespace
