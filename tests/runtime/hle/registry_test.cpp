/*
 * Tests the tables that tie names and guest addresses to host functions: handlers by import name,
 * thunks by made-up guest address, and hook slots by the address of a guest function. Handlers and
 * thunks are looked up on demand, while a hook slot is an atomic pointer that callers keep and
 * reload. The thunk tests renew their table first because they expect exact addresses.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

#include "runtime/hle/hle_registry.h"

using namespace tnrx;

namespace {

// The two handlers leave different values in r3, so a test can tell which one ran.
void handler_a(GuestContext* ctx, uint8_t*) { ctx->r[3] = 1; }
void handler_b(GuestContext* ctx, uint8_t*) { ctx->r[3] = 2; }

TEST(HleRegistry, LastRegistrationOfANameWins) {
    register_hle("coreinit.OSYieldThread", handler_a);
    register_hle("coreinit.OSYieldThread", handler_b);
    EXPECT_EQ(find_hle("coreinit.OSYieldThread"), &handler_b);
}

TEST(HleRegistry, LookupIsExact) {
    register_hle("nn_act.GetSlotNo__Q2_2nn3actFv", handler_a);
    EXPECT_EQ(find_hle("nn_act.GetSlotNo__Q2_2nn3actFv"), &handler_a);
    EXPECT_EQ(find_hle("nn_act.getslotno__Q2_2nn3actFv"), nullptr);
    EXPECT_EQ(find_hle("nn_act.GetSlotNo"), nullptr);
    EXPECT_EQ(find_hle("GetSlotNo__Q2_2nn3actFv"), nullptr);
    EXPECT_EQ(find_hle(""), nullptr);
}

TEST(GuestThunks, AddressesStartAtC1000000FourApart) {
    // Numbering starts over with the new table, so the addresses below do not depend on thunks
    // made by other tests.
    guest_thunk_table.renew();
    EXPECT_EQ(make_guest_thunk(handler_a), 0xC1000000u);
    EXPECT_EQ(make_guest_thunk(handler_a), 0xC1000004u);  // a new address for the same function
    EXPECT_EQ(find_thunk(0xC1000000), &handler_a);
    EXPECT_EQ(find_thunk(0xC1000004), &handler_a);
    // An address between two thunks is not rounded down to the one before it.
    EXPECT_EQ(find_thunk(0xC1000002), nullptr);
    EXPECT_EQ(find_thunk(0xC1000008), nullptr);
    // Registering at an address already handed out replaces its function.
    register_thunk(0xC1000004, handler_b);
    EXPECT_EQ(find_thunk(0xC1000004), &handler_b);
}

// Threads making thunks while others register and look up handlers (the two mutexes in
// their one order) get every address exactly once, contiguous from 0xC1000000.
TEST(GuestThunks, ConcurrentCallersGetDistinctAddresses) {
    guest_thunk_table.renew();
    constexpr int kThreads = 8, kEach = 500;
    std::vector<std::vector<uint32_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Each thread writes only to its own vector, so the results need no lock. Odd
                // threads use handler_a and even ones handler_b, which the lookup after the join
                // relies on.
                got[t].push_back(make_guest_thunk(t % 2 ? handler_a : handler_b));
                register_hle("mod.name", handler_a);
                (void)find_thunk(0xC1000000);
            }
        });
    for (auto& t : threads) t.join();
    std::vector<uint32_t> all;
    for (int t = 0; t < kThreads; ++t) {
        all.insert(all.end(), got[t].begin(), got[t].end());
        for (uint32_t a : got[t]) ASSERT_EQ(find_thunk(a), t % 2 ? &handler_a : &handler_b);
    }
    std::sort(all.begin(), all.end());
    // Sorted, the 4000 addresses must run without a gap or repeat, from 0xC1000000 to 0xC1003E7C.
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], 0xC1000000u + 4 * i);
}

TEST(HookSlots, OneSlotPerAddressNullUntilSet) {
    std::atomic<GuestFn>* slot = hook_slot(0x02001230);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->load(), nullptr);
    EXPECT_EQ(hook_slot(0x02001230), slot);
    EXPECT_NE(hook_slot(0x02001234), slot);
    // Slots stay where they are while the map grows.
    for (uint32_t a = 0x03000000; a < 0x03000000 + 4 * 1000; a += 4) hook_slot(a);
    EXPECT_EQ(hook_slot(0x02001230), slot);

    // Setting a hook stores into the slot already handed out, so a pointer taken earlier sees the
    // change.
    EXPECT_EQ(set_hook(0x02001230, handler_a), slot);
    EXPECT_EQ(slot->load(), &handler_a);
    set_hook(0x02001230, nullptr);
    EXPECT_EQ(slot->load(), nullptr);
    EXPECT_EQ(set_hook(0x02009990, handler_b)->load(), &handler_b);  // set before any lookup
}

// What a trampoline does: look the slot up once, then read it on every call.
void trampoline(GuestContext* ctx, uint8_t* mem) {
    // The address is looked up once per process, which works only because a slot never moves.
    static std::atomic<GuestFn>* const slot = hook_slot(0x02005550);
    // The slot is loaded once into f, so the null test and the call use the same function even if
    // another thread clears the hook in between.
    if (GuestFn f = slot->load(std::memory_order_acquire)) return f(ctx, mem);
    ctx->r[3] = 99;  // the recompiled body
}

TEST(HookSlots, OverrideIsSeenByTheNextCallOnAnyThread) {
    GuestContext ctx{};
    set_hook(0x02005550, handler_a);
    trampoline(&ctx, nullptr);
    EXPECT_EQ(ctx.r[3], 1u);
    // The join makes sure the store has happened before the next call reads the slot.
    std::thread([] { set_hook(0x02005550, nullptr); }).join();
    trampoline(&ctx, nullptr);
    EXPECT_EQ(ctx.r[3], 99u);
    std::thread([] { set_hook(0x02005550, handler_b); }).join();
    trampoline(&ctx, nullptr);
    EXPECT_EQ(ctx.r[3], 2u);
}

}  // namespace
