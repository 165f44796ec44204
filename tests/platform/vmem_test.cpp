/*
 * Exercises a reserved address range whose pages are committed, protected, populated and queried
 * by offset from its base. Each test reserves a space of its own, with or without a guard behind
 * it, and commits pages before using them; only the death test touches pages that must fault. A
 * refused commit or protect must leave the pages as they were.
 */
#include "platform/vmem.h"

#include <gtest/gtest.h>

using namespace tnrx::platform;

namespace {

constexpr uint64_t kSpace = 64 * kPageSize;

TEST(AddressSpace, CommitRoundsOutToPagesAndQueriesSplitRegions) {
    auto s = AddressSpace::reserve(kSpace, 4 * kPageSize);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->is_committed(0));
    ASSERT_TRUE(s->commit(3 * kPageSize + 100, kPageSize));  // touches pages 3 and 4
    EXPECT_FALSE(s->is_committed(2 * kPageSize + 4095));
    EXPECT_TRUE(s->is_committed(3 * kPageSize));
    EXPECT_TRUE(s->is_committed(4 * kPageSize + 4095));
    EXPECT_FALSE(s->is_committed(5 * kPageSize));
    s->base()[4 * kPageSize + 8] = 7;  // writable

    // A query gives the whole run of neighbouring pages in the same state, not just the page asked
    // for: offset 0 yields pages 0 to 2, an offset inside page 3 yields pages 3 and 4.
    auto r = s->query(0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->start, 0u);
    EXPECT_EQ(r->end, 3 * kPageSize);
    EXPECT_FALSE(r->committed);
    r = s->query(3 * kPageSize + 5);
    EXPECT_EQ(r->start, 3 * kPageSize);
    EXPECT_EQ(r->end, 5 * kPageSize);
    EXPECT_TRUE(r->committed);
    EXPECT_EQ(r->protection, Protection::ReadWrite);

    // A change of protection splits a committed run: pages 3 and 4 become two regions of one page
    // each.
    ASSERT_TRUE(s->protect(4 * kPageSize, kPageSize, Protection::NoAccess));
    r = s->query(3 * kPageSize);
    EXPECT_EQ(r->end, 4 * kPageSize);
    r = s->query(4 * kPageSize);
    EXPECT_EQ(r->end, 5 * kPageSize);
    EXPECT_EQ(r->protection, Protection::NoAccess);
    EXPECT_TRUE(s->is_committed(4 * kPageSize));  // committed whatever its protection

    r = s->query(5 * kPageSize);
    EXPECT_EQ(r->end, kSpace);
    EXPECT_FALSE(s->query(kSpace));
}

TEST(AddressSpace, RefusesRangesOutsideOrUncommitted) {
    auto s = AddressSpace::reserve(kSpace, kPageSize);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->commit(kSpace - kPageSize, 2 * kPageSize));  // into the guard
    EXPECT_FALSE(s->commit(kSpace, 1));
    // The last page lies inside the space, yet the refused commit that began there must not have
    // committed it.
    EXPECT_FALSE(s->is_committed(kSpace - kPageSize));
    ASSERT_TRUE(s->commit(0, kPageSize));
    EXPECT_FALSE(s->protect(0, 2 * kPageSize, Protection::ReadOnly));  // page 1 uncommitted
    EXPECT_EQ(s->protection_of(0), Protection::ReadWrite);
    EXPECT_TRUE(s->contains(s->base() + kSpace));  // the guard belongs to the reservation
    EXPECT_FALSE(s->contains(s->base() + kSpace + kPageSize));
    // An empty range is no error: it succeeds without committing anything.
    EXPECT_TRUE(s->commit(0, 0));
}

TEST(AddressSpace, RecommitMakesPagesReadWriteAgain) {
    auto s = AddressSpace::reserve(kSpace, 0);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->commit(0, kPageSize));
    s->base()[10] = 42;
    ASSERT_TRUE(s->protect(0, kPageSize, Protection::ReadOnly));
    ASSERT_TRUE(s->commit(0, kPageSize));
    EXPECT_EQ(s->protection_of(0), Protection::ReadWrite);
    s->base()[10] += 1;  // contents kept, page writable
    EXPECT_EQ(s->base()[10], 43);
}

TEST(AddressSpace, PopulateKeepsContentsAndRefusesWhatItCannotMap) {
    auto s = AddressSpace::reserve(kSpace, kPageSize);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->commit(0, 4 * kPageSize));
    s->base()[kPageSize + 3] = 9;
    EXPECT_TRUE(s->populate(0, 4 * kPageSize));
    EXPECT_EQ(s->base()[kPageSize + 3], 9);
    // Page 3 was never written, so populating it must give zeros.
    EXPECT_EQ(s->base()[3 * kPageSize], 0);
    EXPECT_TRUE(s->populate(0, 0));
    EXPECT_FALSE(s->populate(kSpace - kPageSize, 2 * kPageSize));  // into the guard
    EXPECT_FALSE(s->populate(8 * kPageSize, kPageSize));           // not committed
}

TEST(AddressSpaceDeathTest, UncommittedAndGuardPagesFault) {
    auto s = AddressSpace::reserve(kSpace, kPageSize);
    ASSERT_TRUE(s);
    // Volatile keeps the compiler from dropping reads whose values go unused; without the reads
    // nothing would fault.
    volatile uint8_t* p = s->base();
    EXPECT_DEATH((void)p[0], "");
    EXPECT_DEATH((void)p[kSpace + 16], "");
}

}  // namespace
