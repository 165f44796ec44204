// The fixture's branch table at 0x02000080 (4 entries, no guest bound check in front).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/calls/guest_calls.h"
#include "tests/fixtures/fixture_translation.h"
#include "tests/runtime/calls/call_test_support.h"

using namespace tnrx::fixture;
using namespace tnrx::calls_test;

namespace {

// Calls the table with each valid index in r3, which also carries the result back, so the index is
// overwritten. The count register must hold the address of the chosen entry: index 3 gives the
// table's base plus 12.
TEST(BranchTable, EachEntryLeadsWhereItsBranchLeads) {
    struct Case {
        uint32_t index;
        uint32_t r3;
        uint32_t r4;
    };
    // 0 and 3 (N - 1) branch inside; 1 goes through a stub that tail-branches out; 2
    // branches straight to another entry.
    for (const Case c : {Case{0, 10, 0}, Case{1, 0x100, 11}, Case{2, 0x100, 0}, Case{3, 10, 0}}) {
        GuestContext ctx{};
        // A recognizable value, so that a branch that wrongly links would show as a changed lr.
        ctx.lr = 0x02555550;
        ctx.r[3] = c.index;
        call_guest(&ctx, nullptr, kBranchTable);
        EXPECT_EQ(ctx.r[3], c.r3) << "index " << c.index;
        EXPECT_EQ(ctx.r[4], c.r4) << "index " << c.index;
        EXPECT_EQ(ctx.ctr, kTableBase + 4 * c.index);
        EXPECT_EQ(ctx.lr, 0x02555550u) << "the tail-call cases leave lr alone";
    }
}

struct Miss {
    const char* what;
    uint32_t index;
    const char* digits;
};

class BranchTableMiss : public testing::TestWithParam<Miss> {};

// The call ends the process, so it runs in a child, whose exit code must be 2 and whose error
// output must equal the expected line exactly.
TEST_P(BranchTableMiss, EndsWithTheNotRecompiledLineOfTheTarget) {
    GuestContext ctx{};
    ctx.r[3] = GetParam().index;
    EXPECT_EXIT(call_guest(&ctx, nullptr, kBranchTable), testing::ExitedWithCode(2),
                testing::StrEq(not_recompiled_line(GetParam().digits)));
}

// Addresses wrap at 32 bits: 4 * 0x40000004 leaves 0x10, hence 02000090, and 4 * 0xFFFFFFFF leaves
// -4, hence 0200007C.
INSTANTIATE_TEST_SUITE_P(
    Indexes, BranchTableMiss,
    testing::Values(Miss{"one_past_the_end", kTableEntries, "02000090"},
                    Miss{"wrapping_to_one_past_the_end", 0x40000000 + kTableEntries, "02000090"},
                    Miss{"minus_one", 0xFFFFFFFF, "0200007C"}),
    [](const testing::TestParamInfo<Miss>& info) { return std::string(info.param.what); });

// Multiplying by 4 drops the top two bits: index 0xC0000001 gives offset 4, so entry 1.
TEST(BranchTable, EntryNumberIsTheLow30BitsOfTheIndex) {
    GuestContext ctx{};
    for (uint32_t index : {0u, 3u, 0x40000003u, 0xC0000001u}) {
        ctx.ctr = 0x02000080 + 4 * index;
        EXPECT_EQ(tnrx::ops::bctr_entry(&ctx, 0x02000080), index & 0x3FFFFFFF);
    }
}

}  // namespace
