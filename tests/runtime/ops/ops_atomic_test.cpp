// lwarx / stwcx.: the value-based reservation, its failure cases, the game's atomic-add and
// compare-and-swap loops in translated form, and two threads contending on one word. This
// program is built with ThreadSanitizer.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "runtime/guest_ops.h"
#include "tests/runtime/ops/ops_cases.h"

using namespace tnrx::ops;
using namespace ops_test;

namespace {

// Guest memory for these tests: a small block stands in for the low guest addresses.
alignas(64) uint8_t guest[0x1000];

// Zeroes the whole block before each case, so bytes left by one case can't reach the next and a
// case that lists no memory starts from words of 0. The clearing has to come before run_case,
// which writes the case's own starting bytes into the block.
void run_on_guest(const std::vector<Case>& cases) {
    for (const Case& k : cases) {
        std::memset(guest, 0, sizeof guest);
        run_case(k, guest);
    }
}

// Bytes 12 34 56 78 at 0x100, read on this little-endian host as one unswapped word.
constexpr uint32_t kRaw12345678 = 0x78563412;

// Every expectation spells out the reservation fields, because expect_same compares them even when
// a case is about something else. reserve_value holds the word as the host reads it: bytes 00 00
// 00 01 put 1 in r5 but 0x01000000 in the reservation. After a stwcx. only reserve_valid drops to
// 0; the address and value stay as lwarx left them.
TEST(OpsAtomic, ReservationPair) {
    const State word_12345678 = {.r = {{3, 0x100}}, .mem = {{0x100, {0x12, 0x34, 0x56, 0x78}}}};
    run_on_guest({
        {"lwarx loads like lwz and records the raw word",
         word_12345678,
         [](GuestContext* c, uint8_t* m) { lwarx(c, m, 5, 0, 3); },
         {.r = {{5, 0x12345678}}, .reserve_addr = 0x100, .reserve_value = kRaw12345678, .reserve_valid = 1}},
        {"lwarx with a base register",
         {.r = {{3, 0xF0}, {4, 0x10}}, .mem = {{0x100, {0, 0, 0, 1}}}},
         [](GuestContext* c, uint8_t* m) { lwarx(c, m, 5, 3, 4); },
         {.r = {{5, 1}}, .reserve_addr = 0x100, .reserve_value = 0x01000000, .reserve_valid = 1}},
        {"a held reservation: stwcx. stores big-endian and reports eq",
         {.r = {{3, 0x100}, {6, 0xA1B2C3D4}}, .mem = {{0x100, {0x12, 0x34, 0x56, 0x78}}}},
         [](GuestContext* c, uint8_t* m) {
             // The word is untouched between the pair, so the raw value still matches and r6 is
             // stored. The reservation is used up by success as well.
             lwarx(c, m, 5, 0, 3);
             stwcx_rc(c, m, 6, 0, 3);
         },
         {.r = {{5, 0x12345678}},
          .cr = cr_field(0, 0, 0, 1, 0),
          .mem = {{0x100, {0xA1, 0xB2, 0xC3, 0xD4}}},
          .reserve_addr = 0x100,
          .reserve_value = kRaw12345678,
          .reserve_valid = 0}},
        {"stwcx. to another address fails without writing",
         {.r = {{3, 0x100}, {4, 0x104}, {6, 0xFFFFFFFF}},
          .mem = {{0x100, {0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0}}}},
         [](GuestContext* c, uint8_t* m) {
             // The reservation is for 0x100 and the store aims at 0x104. Both words are listed in
             // the expected bytes, so a write to either one would show.
             lwarx(c, m, 5, 0, 3);
             stwcx_rc(c, m, 6, 0, 4);
         },
         {.r = {{5, 0x12345678}},
          .cr = cr_field(0, 0, 0, 0, 0),
          .mem = {{0x100, {0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0}}},
          .reserve_addr = 0x100,
          .reserve_value = kRaw12345678,
          .reserve_valid = 0}},
        {"a store of another value in between makes it fail, keeping that value",
         {.r = {{3, 0x100}, {6, 0xFFFFFFFF}, {7, 0x55}}},
         [](GuestContext* c, uint8_t* m) {
             // The block was cleared, so lwarx records 0. The stw then puts 0x55 there, the
             // comparison with 0 fails, and r6 must not overwrite it.
             lwarx(c, m, 5, 0, 3);
             stw(c, m, 7, 0, 0x100);
             stwcx_rc(c, m, 6, 0, 3);
         },
         {.r = {{5, 0}},
          .cr = cr_field(0, 0, 0, 0, 0),
          .mem = {{0x100, {0, 0, 0, 0x55}}},
          .reserve_addr = 0x100,
          .reserve_value = 0,
          .reserve_valid = 0}},
        {"the reservation is value-based: changed and changed back still succeeds",
         {.r = {{3, 0x100}, {6, 9}, {7, 0x55}, {8, 0}}},
         [](GuestContext* c, uint8_t* m) {
             // The two plain stores take the word from 0 to 0x55 and back to 0. Only the value is
             // compared, so the stwcx. can't tell and stores 9.
             lwarx(c, m, 5, 0, 3);
             stw(c, m, 7, 0, 0x100);
             stw(c, m, 8, 0, 0x100);
             stwcx_rc(c, m, 6, 0, 3);
         },
         {.r = {{5, 0}},
          .cr = cr_field(0, 0, 0, 1, 0),
          .mem = {{0x100, {0, 0, 0, 9}}},
          .reserve_addr = 0x100,
          .reserve_value = 0,
          .reserve_valid = 0}},
        {"a second stwcx. without a new lwarx fails",
         {.r = {{3, 0x100}, {6, 1}, {7, 2}}},
         [](GuestContext* c, uint8_t* m) {
             // The first stwcx. stores 1 and ends the reservation. The second must leave that 1 in
             // place, and the expected cr0, with eq clear, is the one it wrote over the first's
             // success.
             lwarx(c, m, 5, 0, 3);
             stwcx_rc(c, m, 6, 0, 3);
             stwcx_rc(c, m, 7, 0, 3);
         },
         {.r = {{5, 0}},
          .cr = cr_field(0, 0, 0, 0, 0),
          .mem = {{0x100, {0, 0, 0, 1}}},
          .reserve_addr = 0x100,
          .reserve_value = 0,
          .reserve_valid = 0}},
        {"cr0.so of stwcx. is xer_so",
         {.r = {{3, 0x100}, {6, 1}}},
         [](GuestContext* c, uint8_t* m) {
             // State has no entry for xer_so, so the operation sets it itself and puts it back to
             // 0 before expect_same compares it with the starting record.
             c->xer_so = 1;
             lwarx(c, m, 5, 0, 3);
             stwcx_rc(c, m, 6, 0, 3);
             c->xer_so = 0;
         },
         {.r = {{5, 0}},
          .cr = cr_field(0, 0, 0, 1, 1),
          .mem = {{0x100, {0, 0, 0, 1}}},
          .reserve_addr = 0x100,
          .reserve_value = 0,
          .reserve_valid = 0}},
    });
}

// The game's atomic add: r3 = word address, r4 = addend; returns the old value in r3.
void guest_02002000(GuestContext* ctx, uint8_t* mem) {
// A retry has to come back to the lwarx and not just to the stwcx., since a failed store ends the
// reservation and the sum in r6 may be built on an outdated word.
loop:
    lwarx(ctx, mem, 5, 0, 3);        // lwarx r5,0,r3
    add(ctx, 6, 5, 4);               // add r6,r5,r4
    stwcx_rc(ctx, mem, 6, 0, 3);     // stwcx. r6,0,r3
    // cr[2] is the eq byte of cr0, which stwcx. sets to 1 only when it stored.
    if (ctx->cr[2] == 0) goto loop;  // bne- loop
    // r5 is the value from the pass that succeeded, so a word of 40 with addend 5 leaves 45 in
    // memory and 40 in r3. This overwrites the address, which a caller must load again before the
    // next call.
    or_(ctx, 3, 5, 5);               // mr r3,r5
}  // blr

// The game's compare-and-swap: r3 = word address, r4 = expected, r5 = new value,
// r6 = where the observed value goes; returns 1 when it swapped, else 0.
void guest_02002100(GuestContext* ctx, uint8_t* mem) {
loop:
    // Each retry reloads and compares afresh, because another thread may have changed the word to
    // something other than r4.
    lwarx(ctx, mem, 7, 0, 3);          // lwarx r7,0,r3
    cmplw(ctx, 0, 7, 4);               // cmplw r7,r4
    // This branch leaves without a stwcx., so the reservation made above stays valid on return.
    if (ctx->cr[2] == 0) goto differ;  // bne differ
    stwcx_rc(ctx, mem, 5, 0, 3);       // stwcx. r5,0,r3
    if (ctx->cr[2] == 0) goto loop;    // bne- loop
    // Written only after the swap succeeded; r7 equals the expected value here, while on the other
    // path it is the value that differed.
    stw(ctx, mem, 7, 6, 0);            // stw r7,0(r6)
    li(ctx, 3, 1);                     // li r3,1
    return;                            // blr
differ:
    stw(ctx, mem, 7, 6, 0);  // stw r7,0(r6)
    li(ctx, 3, 0);           // li r3,0
}  // blr

TEST(OpsAtomic, GameLoops) {
    // The expected reserve values are the old words in host byte order: 40 is 0x28 in the last
    // guest byte, which reads as 0x28000000. In the mismatch case cr0 comes from cmplw of 6
    // against 7, hence lt.
    run_on_guest({
        {"atomic add returns the old value",
         {.r = {{3, 0x200}, {4, 5}}, .mem = {{0x200, {0, 0, 0, 40}}}},
         guest_02002000,
         {.r = {{3, 40}, {5, 40}, {6, 45}},
          .cr = cr_field(0, 0, 0, 1, 0),
          .mem = {{0x200, {0, 0, 0, 45}}},
          .reserve_addr = 0x200,
          .reserve_value = 0x28000000,
          .reserve_valid = 0}},
        {"compare-and-swap with a matching word swaps",
         {.r = {{3, 0x200}, {4, 7}, {5, 8}, {6, 0x300}}, .mem = {{0x200, {0, 0, 0, 7}}}},
         guest_02002100,
         {.r = {{3, 1}, {7, 7}},
          .cr = cr_field(0, 0, 0, 1, 0),
          .mem = {{0x200, {0, 0, 0, 8}}, {0x300, {0, 0, 0, 7}}},
          .reserve_addr = 0x200,
          .reserve_value = 0x07000000,
          .reserve_valid = 0}},
        {"compare-and-swap with another word stores what it saw and keeps the reservation",
         {.r = {{3, 0x200}, {4, 7}, {5, 8}, {6, 0x300}}, .mem = {{0x200, {0, 0, 0, 6}}}},
         guest_02002100,
         {.r = {{3, 0}, {7, 6}},
          .cr = cr_field(0, 1, 0, 0, 0),
          .mem = {{0x200, {0, 0, 0, 6}}, {0x300, {0, 0, 0, 6}}},
          .reserve_addr = 0x200,
          .reserve_value = 0x06000000,
          .reserve_valid = 1}},
    });
}

// Each thread has its own context and therefore its own reservation; only the guest word is
// shared. The counter just grows and never wraps here, so an equal value means that no other add
// came in between. A lost update would leave the total below 2000000.
TEST(OpsAtomic, TwoThreadsCountToTwoMillion) {
    constexpr uint32_t kCounter = 0x400;
    constexpr int kPerThread = 1000000;
    store_u32(guest, kCounter, 0);
    auto worker = [] {
        GuestContext ctx{};
        for (int i = 0; i < kPerThread; ++i) {
            // Both arguments are set on every pass because the call returns the old count in r3,
            // which would otherwise serve as the next address.
            ctx.r[3] = kCounter;
            ctx.r[4] = 1;
            guest_02002000(&ctx, guest);
        }
    };
    std::thread a(worker), b(worker);
    // Both joins must precede the final load, which then sees every add without racing the
    // workers.
    a.join();
    b.join();
    EXPECT_EQ(load_u32(guest, kCounter), 2u * kPerThread);
}

}  // namespace
