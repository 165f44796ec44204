// The shared trivial handlers: fixed results, and the two that clear a guest word or byte.
#include <gtest/gtest.h>

#include "os/common/hle_trivial.h"
#include "tests/os/fixtures_coreinit1/guest_env.h"

namespace {

using namespace tnrx::os;
using namespace tnrx::test;

// Calls the shared handlers directly, not by registered name, and checks the guest registers and
// memory they leave behind. The fixed-result handlers may change only r3, while the storing ones
// take an address in r3 and return 0 there.
TEST(TrivialHandlers, FixedResults) {
    struct Row {
        const char* what;
        GuestFn fn;
        uint32_t r3;
    };
    const Row rows[] = {
        {"hle_nop", hle_nop, 0x12345678},
        {"hle_return_zero", hle_return_zero, 0},
        {"hle_return_one", hle_return_one, 1},
        {"hle_return_two", hle_return_two, 2},
        {"hle_return_minus_one", hle_return_minus_one, 0xFFFFFFFF},
        {"hle_return_network_error", hle_return_network_error, 0xA0B12C80},
        {"hle_return_curl_error", hle_return_curl_error, 7},
    };
    for (const Row& row : rows) {
        GuestContext ctx{};
        // The preset r3 shows that hle_nop keeps it and the others overwrite it. Memory is passed
        // as null below, so these handlers must not touch it.
        ctx.r[3] = 0x12345678;
        ctx.r[4] = 0x9999;
        row.fn(&ctx, nullptr);
        EXPECT_EQ(ctx.r[3], row.r3) << row.what;
        EXPECT_EQ(ctx.r[4], 0x9999u) << row.what;
    }
}

TEST(TrivialHandlers, StoreZeroWordAndByte) {
    const uint32_t a = kScratch + 0x40;
    put_be32(a, 0xFFFFFFFF);
    put_be32(a + 4, 0xFFFFFFFF);
    GuestContext ctx{};
    ctx.r[3] = a;
    hle_store_zero_word(&ctx, gmem());
    EXPECT_EQ(ctx.r[3], 0u);
    EXPECT_EQ(get_be32(a), 0u);
    ctx.r[3] = a + 4;
    hle_store_zero_byte(&ctx, gmem());
    EXPECT_EQ(ctx.r[3], 0u);
    // Guest words are big-endian, so clearing the byte at the address clears only the top eight
    // bits.
    EXPECT_EQ(get_be32(a + 4), 0x00FFFFFFu);

    // A null pointer is left alone (address 0 is never committed).
    ctx.r[3] = 0;
    hle_store_zero_word(&ctx, gmem());
    hle_store_zero_byte(&ctx, gmem());
    EXPECT_EQ(ctx.r[3], 0u);
}

TEST(TrivialHandlers, StoreZeroWordPastTheEndOfTheSpaceEndsTheRun) {
    guest_env();
    GuestContext ctx{};
    // Four bytes from 0xFFFFFFFE would end two past 4 GB. EXPECT_EXIT runs the call in a child
    // process, so the exit doesn't end the test program.
    ctx.r[3] = 0xFFFFFFFE;
    EXPECT_EXIT(hle_store_zero_word(&ctx, gmem()), testing::ExitedWithCode(3),
                "hle_store_zero_word range FFFFFFFE\\+4 leaves the guest address space");
}

}  // namespace
