// The one-time build of the call table: one build for racing first calls, and a retry
// after a failed allocation. This program links with -Wl,--wrap=calloc to see the
// table's allocation (129 slots for the fixture's 0x02000000-0x02000200 range).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "runtime/calls/guest_calls.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/fixture_translation.h"
#include "tests/runtime/calls/call_test_support.h"

using namespace tnrx::fixture;
using namespace tnrx::calls_test;

namespace {
constexpr size_t kSlots = (kLast + 4 - kSetR3) / 4;
std::atomic<int> table_allocations{0};
std::atomic<bool> fail_next_table{false};
}  // namespace

extern "C" void* __real_calloc(size_t count, size_t size);
extern "C" void* __wrap_calloc(size_t count, size_t size) {
    if (count == kSlots && size == sizeof(GuestFn)) {
        ++table_allocations;
        if (fail_next_table.exchange(false)) return nullptr;
    }
    return __real_calloc(count, size);
}

namespace {

// Each test runs alone in a process: the call table is built once per process.
TEST(CallTableBuild, RacingFirstCallsSeeOneBuild) {
    if (!alone_in_process()) return;
    std::atomic<int> right{0};
    run_together(8, [&](unsigned i) {
        GuestContext ctx{};
        call_guest(&ctx, nullptr, i % 2 ? kSetR3 : kLast);
        if (ctx.r[3] == (i % 2 ? 0x100u : 0x200u)) ++right;
    });
    EXPECT_EQ(right.load(), 8);
    EXPECT_EQ(table_allocations.load(), 1);
}

TEST(CallTableBuild, AFailedBuildPropagatesAndTheNextCallBuildsAgain) {
    if (!alone_in_process()) return;
    fail_next_table = true;
    GuestContext ctx{};
    EXPECT_THROW(call_guest(&ctx, nullptr, kSetR3), std::bad_alloc);
    EXPECT_EQ(last_call_target(), 0u);
    call_guest(&ctx, nullptr, kSetR3);
    EXPECT_EQ(ctx.r[3], 0x100u);
    EXPECT_EQ(table_allocations.load(), 2);
}

}  // namespace
