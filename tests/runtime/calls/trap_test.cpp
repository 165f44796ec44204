// Traps: the fixture's always-firing trap, and the TO conditions of tw and twi.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/calls/guest_calls.h"
#include "tests/fixtures/fixture_translation.h"

using namespace tnrx::fixture;

namespace {

TEST(GuestTrap, TheTrappingFunctionEndsTheRunNamingTheTrapInstruction) {
    GuestContext ctx{};
    EXPECT_EXIT(call_guest(&ctx, nullptr, kTrap), testing::ExitedWithCode(2),
                testing::StrEq("recomp: guest trap (tw/twi) at 020000C4\n"));
}

TEST(GuestTrap, ConditionsFollowTheToBits) {
    struct Case {
        unsigned to;
        uint32_t a;
        uint32_t b;
        bool fires;
    };
    const Case cases[] = {
        {16, 0xFFFFFFFF, 0, true},  // signed less: -1 < 0
        {16, 0, 0xFFFFFFFF, false},
        {8, 0, 0xFFFFFFFF, true},  // signed greater: 0 > -1
        {4, 5, 5, true},           // equal
        {4, 5, 6, false},
        {2, 0, 0xFFFFFFFF, true},  // unsigned less
        {2, 0xFFFFFFFF, 0, false},
        {1, 0xFFFFFFFF, 0, true},  // unsigned greater
        {24, 3, 3, false},         // less or greater, but equal
        {0, 1, 2, false},          // no condition selected
        {31, 9, 9, true},          // the unconditional trap
        {31, 0, 0x80000000, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tnrx::ops::trap_condition(c.to, c.a, c.b), c.fires)
            << "TO " << c.to << " a " << c.a << " b " << c.b;
}

TEST(GuestTrap, TwiComparesWithTheSignExtendedImmediate) {
    GuestContext ctx{};
    ctx.r[3] = 0xFFFFFFFF;
    tnrx::ops::twi(&ctx, 4, 3, 1, 0x02000010);  // not equal: goes on
    tnrx::ops::tw(&ctx, 16, 3, 3, 0x02000014);  // not less than itself: goes on
    EXPECT_EXIT(tnrx::ops::twi(&ctx, 4, 3, -1, 0x02000018), testing::ExitedWithCode(2),
                testing::StrEq("recomp: guest trap (tw/twi) at 02000018\n"));
}

}  // namespace
