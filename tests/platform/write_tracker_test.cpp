/*
 * Runs the same checks against each kind of write tracker: which pages of an address space were
 * written since the last collect. The fixture commits the whole space and creates the tracker on
 * it; a test then collects once to settle old marks, writes, and compares the page numbers of the
 * next collect. A collect also re-arms what it reports, so the order of writes and collects
 * decides each expected list. Kinds that miss kernel writes need prepare_host_write first, and
 * changes of protection must be announced through protection_changed.
 */
#include "platform/write_tracker.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "platform/vmem.h"

using namespace tnrx::platform;
using Kind = WriteTracker::Kind;

namespace {

constexpr uint64_t kSpace = 256 * kPageSize;

class WriteTrackerTest : public ::testing::TestWithParam<Kind> {
protected:
    // The space is committed before the tracker exists, so the tests start with every page
    // accessible. A kind the system cannot provide skips the test instead of failing it.
    void SetUp() override {
        space = AddressSpace::reserve(kSpace, kPageSize);
        ASSERT_TRUE(space);
        ASSERT_TRUE(space->commit(0, kSpace));
        tracker = create_write_tracker(*space, GetParam());
        if (!tracker) GTEST_SKIP() << write_tracker_kind_name(GetParam()) << " is not available here";
        ASSERT_EQ(tracker->kind(), GetParam());
    }

    // Starts from an empty vector on each call, so a result holds the pages of that collect alone.
    // Page numbers count from the base of the space, not from the offset asked for.
    std::vector<uint32_t> collect(uint64_t offset = 0, uint64_t size = kSpace) {
        std::vector<uint32_t> pages;
        EXPECT_TRUE(tracker->collect(offset, size, pages));
        return pages;
    }

    // Declared before the tracker, so it is destroyed after it: the tracker is created on this
    // space and must not outlive it.
    std::unique_ptr<AddressSpace> space;
    std::unique_ptr<WriteTracker> tracker;
};

TEST_P(WriteTrackerTest, ReportsEachWrittenPageOnceThenRearms) {
    collect();  // settle whatever counts as written before tracking
    EXPECT_TRUE(collect().empty());
    space->base()[5 * kPageSize + 1] = 1;
    space->base()[5 * kPageSize + 2] = 2;  // same page again
    space->base()[200 * kPageSize] = 3;
    EXPECT_EQ(collect(), (std::vector<uint32_t>{5, 200}));
    EXPECT_TRUE(collect().empty());
    space->base()[5 * kPageSize] = 4;  // re-armed: seen again
    EXPECT_EQ(collect(), (std::vector<uint32_t>{5}));
}

TEST_P(WriteTrackerTest, ReportsOnlyThePagesOfTheAskedRange) {
    collect();
    space->base()[10 * kPageSize] = 1;
    space->base()[20 * kPageSize] = 1;
    // Covers pages 15 to 24. Page 10 lies outside, so its mark must survive this collect and show
    // up in the next one.
    EXPECT_EQ(collect(15 * kPageSize, 10 * kPageSize), (std::vector<uint32_t>{20}));
    EXPECT_EQ(collect(0, 15 * kPageSize), (std::vector<uint32_t>{10}));
}

TEST_P(WriteTrackerTest, ReadsAreNotWrites) {
    collect();
    volatile uint8_t sink = 0;
    // The volatile sink keeps these reads from being optimized away; without them the test would
    // pass without touching a page.
    for (uint64_t p = 0; p < 16; ++p) sink = sink + space->base()[p * kPageSize];
    (void)sink;
    EXPECT_TRUE(collect().empty());
}

TEST_P(WriteTrackerTest, KernelWriteIntoTrackedPage) {
    collect();
    char path[] = "/tmp/tnrx_tracker_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The open descriptor keeps the unlinked file alive, so nothing is left behind even if a later
    // assertion ends the test.
    unlink(path);
    ASSERT_EQ(write(fd, "guest", 5), 5);
    uint8_t* dst = space->base() + 7 * kPageSize + 100;
    if (!tracker->sees_kernel_writes()) {
        // Armed pages refuse the kernel until prepared: the write is not lost silently.
        EXPECT_EQ(pread(fd, dst, 5, 0), -1);
        EXPECT_EQ(errno, EFAULT);
        tracker->prepare_host_write(7 * kPageSize + 100, 5);
    }
    // Reads from offset 0 whatever the file position, which the write above left at 5. The page
    // must be reported below even where it was prepared beforehand.
    EXPECT_EQ(pread(fd, dst, 5, 0), 5);
    close(fd);
    EXPECT_EQ(std::memcmp(dst, "guest", 5), 0);
    EXPECT_EQ(collect(), (std::vector<uint32_t>{7}));
}

// Writes made on another thread before a collect starts are all reported by it.
TEST_P(WriteTrackerTest, WritesFromAnotherThreadAreReported) {
    collect();
    std::atomic<uint32_t> published{0}, acknowledged{0};
    std::thread writer([&] {
        for (uint32_t i = 1; i <= 500; ++i) {
            space->base()[(i % 64) * kPageSize + (i % 4000)] = static_cast<uint8_t>(i);
            published.store(i, std::memory_order_release);
            while (acknowledged.load(std::memory_order_acquire) != i) std::this_thread::yield();
        }
    });
    // The two threads move in lockstep, so each collect sees exactly one new write: write 70 lands
    // in page 70 % 64 = 6. Each page comes round again after 64 writes, which also checks that
    // re-arming works for writes of another thread.
    for (uint32_t i = 1; i <= 500; ++i) {
        while (published.load(std::memory_order_acquire) != i) std::this_thread::yield();
        auto pages = collect(0, 64 * kPageSize);
        EXPECT_EQ(pages, (std::vector<uint32_t>{i % 64})) << "write " << i;
        acknowledged.store(i, std::memory_order_release);
    }
    writer.join();
}

// Committing armed pages again, or lifting a no-access watch from them, makes them
// writable behind the tracker's back; once told, it must go on seeing their writes.
TEST_P(WriteTrackerTest, PagesMadeWritableAgainStayTracked) {
    collect();
    ASSERT_TRUE(space->commit(4 * kPageSize, 2 * kPageSize));
    tracker->protection_changed(4 * kPageSize, 2 * kPageSize);
    ASSERT_TRUE(space->protect(8 * kPageSize, kPageSize, Protection::NoAccess));
    ASSERT_TRUE(space->protect(8 * kPageSize, kPageSize, Protection::ReadWrite));
    tracker->protection_changed(8 * kPageSize, kPageSize);
    // Page 4 is left alone in the first round and written only in the second, so a page that was
    // changed but not yet written must stay tracked too.
    collect();  // may count the changed pages once
    space->base()[5 * kPageSize] = 1;
    space->base()[8 * kPageSize] = 1;
    EXPECT_EQ(collect(), (std::vector<uint32_t>{5, 8}));
    space->base()[4 * kPageSize] = 1;
    EXPECT_EQ(collect(), (std::vector<uint32_t>{4}));
}

TEST_P(WriteTrackerTest, PagesCommittedLaterAreTrackedAndUncommittedOnesNeverReported) {
    auto fresh = AddressSpace::reserve(kSpace, 0);
    ASSERT_TRUE(fresh);
    // The fixture's tracker goes first, so that only one tracker is alive at a time.
    tracker.reset();
    auto t = create_write_tracker(*fresh, GetParam());
    ASSERT_TRUE(t);
    std::vector<uint32_t> pages;
    EXPECT_TRUE(t->collect(0, kSpace, pages));  // may count unarmed pages once
    pages.clear();
    EXPECT_TRUE(t->collect(0, kSpace, pages));
    EXPECT_TRUE(pages.empty());
    // Committed after the tracker was created, and without a call to protection_changed: the
    // tracker has to pick the page up by itself.
    ASSERT_TRUE(fresh->commit(3 * kPageSize, kPageSize));
    fresh->base()[3 * kPageSize] = 1;
    EXPECT_TRUE(t->collect(0, kSpace, pages));
    EXPECT_EQ(pages, (std::vector<uint32_t>{3}));
}

// A caller skips its collects while may_have_written() says no: every kind of write into
// an armed page (this thread's, another thread's, the kernel's, the first one into a page
// never touched) must make it say yes, and the collect that follows must report the page.
TEST_P(WriteTrackerTest, NoWriteIsHiddenFromMayHaveWritten) {
    char path[] = "/tmp/tnrx_tracker_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    ASSERT_EQ(write(fd, "k", 1), 1);
    struct Case {
        const char* what;
        uint32_t page;
        // Receives the address of the page's first byte. An ASSERT in it leaves only this
        // function, not the whole test.
        std::function<void(uint8_t*)> write;
    };
    const Case cases[] = {
        {"this thread", 3, [](uint8_t* p) { *p = 1; }},
        {"another thread", 4, [](uint8_t* p) { std::thread([p] { *p = 1; }).join(); }},
        {"the kernel", 5, [fd](uint8_t* p) { ASSERT_EQ(pread(fd, p, 1, 0), 1) << std::strerror(errno); }},
    };
    space->base()[3 * kPageSize] = 0;  // touched before tracking; pages 6 and up never are
    collect();
    for (const Case& c : cases) {
        // The answer is ignored because a yes without a write is allowed; only a no that hides a
        // write is an error.
        tracker->may_have_written();
        // Made for each case where the kind needs it, though only the kernel's write would fail
        // without it. The write to page 100 below goes unprepared.
        if (!tracker->sees_kernel_writes()) tracker->prepare_host_write(c.page * kPageSize, 1);
        c.write(space->base() + c.page * kPageSize);
        EXPECT_TRUE(tracker->may_have_written()) << c.what;
        EXPECT_EQ(collect(), (std::vector<uint32_t>{c.page})) << c.what;
    }
    tracker->may_have_written();
    space->base()[100 * kPageSize] = 1;
    EXPECT_TRUE(tracker->may_have_written()) << "first write into an untouched page";
    EXPECT_EQ(collect(), (std::vector<uint32_t>{100}));
    close(fd);
}

// The last function turns each kind into a test name; gtest accepts only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(Kinds, WriteTrackerTest,
                         ::testing::Values(Kind::PagemapScan, Kind::PagemapRead, Kind::Protect),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Kind::PagemapScan: return std::string("PagemapScan");
                                 case Kind::PagemapRead: return std::string("PagemapRead");
                                 case Kind::Protect: return std::string("Protect");
                             }
                             return std::string("x");
                         });

}  // namespace
