#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "platform/vmem.h"
#include "runtime/memory/guest_memory.h"

using namespace tnrx;

namespace {

TEST(GuestMemorySpace, PublishesItselfAndWithdrawsOnDestruction) {
    EXPECT_EQ(guest_memory(), nullptr);
    {
        GuestMemory m;
        EXPECT_EQ(guest_memory(), &m);
        EXPECT_EQ(guest_memory_base, m.base);
        EXPECT_EQ(m.generation.load(), 0u);
        EXPECT_EQ(m.page_generations[GuestMemory::kPageCount - 1].load(), 0u);
    }
    EXPECT_EQ(guest_memory(), nullptr);
    EXPECT_EQ(guest_memory_base, nullptr);
}

TEST(GuestMemorySpace, CommitCoversEveryOverlappedPage) {
    GuestMemory m;
    EXPECT_FALSE(m.is_guest_committed(0x10000000));
    ASSERT_TRUE(m.commit_guest_range(0x10000FFF, 2));  // two pages
    EXPECT_TRUE(m.is_guest_committed(0x10000000));
    EXPECT_TRUE(m.is_guest_committed(0x10001FFF));
    EXPECT_FALSE(m.is_guest_committed(0x10002000));
    m.base[0x10001FFF] = 5;
}

// The end is computed in 64 bits: a range reaching 0xFFFFFFFF commits the top pages and
// does not wrap to page 0; one that passes 4 GB is refused.
TEST(GuestMemorySpace, CommitAtTheTopOfTheSpace) {
    GuestMemory m;
    ASSERT_TRUE(m.commit_guest_range(0xFFFFE000, 0x2000));
    EXPECT_TRUE(m.is_guest_committed(0xFFFFFFFF));
    EXPECT_FALSE(m.is_guest_committed(0));
    m.base[0xFFFFFFFFu] = 1;
    EXPECT_FALSE(m.commit_guest_range(0xFFFFF000, 0x2000));
    EXPECT_FALSE(m.is_guest_committed(0));
}

TEST(GuestMemorySpace, ReservationFailureThrowsAndPublishesNothing) {
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    // 2 GB more address space than the process has: 4 GB cannot be reserved. Counted from
    // what it has, which a sanitizer's shadow memory makes terabytes.
    unsigned long long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    ASSERT_NE(statm, nullptr);
    ASSERT_EQ(std::fscanf(statm, "%llu", &pages), 1);
    std::fclose(statm);
    rlimit small = old;
    small.rlim_cur = pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) + (1ull << 31);
    ASSERT_LT(small.rlim_cur, old.rlim_cur);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &small), 0);
    try {
        GuestMemory m;
        ADD_FAILURE() << "reservation succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot reserve 4 GB of address space for guest memory");
    }
    setrlimit(RLIMIT_AS, &old);
    EXPECT_EQ(guest_memory(), nullptr);
    EXPECT_EQ(guest_memory_base, nullptr);
}

}  // namespace
