// A translation whose last entry is the highest word address, 0xFFFFFFFC: the call
// table's end (last + 4) must not wrap to 0, or every entry would be out of range.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/calls/guest_calls.h"
#include "tests/fixtures/fixture_tables.h"
#include "tests/runtime/calls/call_test_support.h"

using namespace tnrx::calls_test;

void guest_ffffff00(GuestContext* ctx, uint8_t*) { ctx->r[3] = 0xF00; }
void guest_fffffffc(GuestContext* ctx, uint8_t*) { ctx->r[3] = 0xFFC; }

TNRX_FIXTURE_FUNCTION_TABLE({0xFFFFFF00, guest_ffffff00}, {0xFFFFFFFC, guest_fffffffc});
TNRX_FIXTURE_IMPORT_TABLE();
TNRX_FIXTURE_EXECUTABLE_SHA1("da39a3ee5e6b4b0d3255bfef95601890afd80709");

namespace {

TEST(CallGuestTopOfMemory, TheFirstAndTheLastWordAddressResolve) {
    GuestContext ctx{};
    call_guest(&ctx, nullptr, 0xFFFFFFFC);
    EXPECT_EQ(ctx.r[3], 0xFFCu);
    call_guest(&ctx, nullptr, 0xFFFFFF00);
    EXPECT_EQ(ctx.r[3], 0xF00u);
}

TEST(CallGuestTopOfMemory, AddressesBetweenStayUnresolved) {
    GuestContext ctx{};
    EXPECT_EXIT(call_guest(&ctx, nullptr, 0xFFFFFFF8), testing::ExitedWithCode(2),
                testing::StrEq(not_recompiled_line("FFFFFFF8")));
}

}  // namespace
