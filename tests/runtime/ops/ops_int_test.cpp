// Integer arithmetic and logic: wrap-around, constants, exact high words of products, guarded
// division, 6-bit shift amounts with sraw's carry, wrapping rotate masks, cntlzw and sign
// extension.
#include <gtest/gtest.h>

#include "runtime/guest_ops.h"
#include "tests/runtime/ops/ops_cases.h"

using namespace tnrx::ops;
using namespace ops_test;

namespace {

// Checks integer helpers against exact 32-bit results, mostly through tables whose rows give the
// starting registers, a lambda that runs one or more helpers, and the state expected afterwards.
// Where a result depends on several instructions together, such as division by a constant or a
// test for zero, a loop builds a fresh context for each input and compares with the host's own
// arithmetic. The inputs cluster at the edges: sign boundaries, zero divisors, shift amounts of 32
// and above, and masks that wrap.
TEST(OpsInt, AddSubtractAndConstants) {
    run_cases({
        {"addi rD,0,-1 ignores r0",
         {},
         [](GuestContext* c, uint8_t*) { addi(c, 3, 0, -1); },
         {.r = {{3, 0xFFFFFFFF}}}},
        {"addi with a base register",
         {.r = {{4, 0x10}}},
         [](GuestContext* c, uint8_t*) { addi(c, 3, 4, -0x20); },
         {.r = {{3, 0xFFFFFFF0}}}},
        {"lis 0x8000 and li",
         {},
         [](GuestContext* c, uint8_t*) {
             // The immediate fills the upper half and the lower half becomes zero: -0x8000 shifted
             // left by 16 is 0x80000000.
             lis(c, 3, -0x8000);
             li(c, 4, -2);
         },
         {.r = {{3, 0x80000000}, {4, 0xFFFFFFFE}}}},
        {"addis on a register and on field 0",
         {.r = {{4, 0x1234}}},
         [](GuestContext* c, uint8_t*) {
             addis(c, 3, 4, 0x10);
             // A base field of 0 means the value zero, not r0, so the result is just -1 shifted
             // left by 16.
             addis(c, 5, 0, -1);
         },
         {.r = {{3, 0x00101234}, {5, 0xFFFF0000}}}},
        {"add wraps with no flag",
         {.r = {{3, 0x7FFFFFFF}, {4, 1}}},
         [](GuestContext* c, uint8_t*) { add(c, 5, 3, 4); },
         {.r = {{5, 0x80000000}}}},
        {"subf is rB - rA",
         {.r = {{3, 5}, {4, 3}}},
         [](GuestContext* c, uint8_t*) { subf(c, 5, 3, 4); },
         {.r = {{5, 0xFFFFFFFE}}}},
        {"neg of 0x80000000 stays",
         {.r = {{3, 0x80000000}, {4, 1}}},
         [](GuestContext* c, uint8_t*) {
             // Negation is the complement plus one: 0x7FFFFFFF + 1 gives 0x80000000 again, since
             // +2^31 has no signed 32-bit form.
             neg(c, 5, 3);
             neg(c, 6, 4);
         },
         {.r = {{5, 0x80000000}, {6, 0xFFFFFFFF}}}},
    });
}

// mullw and mulli keep the low 32 bits, while mulhw and mulhwu keep the high 32 bits of the 64-bit
// product. Signedness matters only for the high word: 0xFFFFFFFF squared is 0xFFFFFFFE00000001
// unsigned, but 1 when both factors are read as -1.
TEST(OpsInt, Multiplication) {
    run_cases({
        {"mullw of 0x10000 and 0x10000 is 0",
         {.r = {{3, 0x10000}, {4, 0x10000}}},
         [](GuestContext* c, uint8_t*) { mullw(c, 5, 3, 4); },
         {.r = {{5, 0}}}},
        {"mulli -1000",
         {.r = {{3, 3}}},
         [](GuestContext* c, uint8_t*) { mulli(c, 5, 3, -1000); },
         {.r = {{5, uint32_t(-3000)}}}},
        {"mulhwu of 0xFFFFFFFF squared",
         {.r = {{3, 0xFFFFFFFF}}},
         [](GuestContext* c, uint8_t*) { mulhwu(c, 5, 3, 3); },
         {.r = {{5, 0xFFFFFFFE}}}},
        {"mulhw of -1 squared",
         {.r = {{3, 0xFFFFFFFF}}},
         [](GuestContext* c, uint8_t*) { mulhw(c, 5, 3, 3); },
         {.r = {{5, 0}}}},
        {"mulhw of 0x80000000 and 2",
         {.r = {{3, 0x80000000}, {4, 2}}},
         [](GuestContext* c, uint8_t*) {
             // Same operands, two readings: signed, the product is -2^32 with high word
             // 0xFFFFFFFF; unsigned, it is 2^32 with high word 1.
             mulhw(c, 5, 3, 4);
             mulhwu(c, 6, 3, 4);
         },
         {.r = {{5, 0xFFFFFFFF}, {6, 1}}}},
        {"mulhw of 0x80000000 squared",
         {.r = {{3, 0x80000000}}},
         [](GuestContext* c, uint8_t*) { mulhw(c, 5, 3, 3); },
         {.r = {{5, 0x40000000}}}},
    });
}

// Division by a constant done as a high-word multiplication. It needs every bit of the high word
// to be exact, so a rounded product would fail near the ends of the range.
TEST(OpsInt, DivisionByReciprocal) {
    for (uint32_t x : {0u, 1u, 2u, 3u, 100u, 0x7FFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        GuestContext c{};
        c.r[3] = x;
        // This is (2^33 + 1) / 3. The high word drops 32 bits and the shift below one more: for x
        // = 100 the high word is 66 and the quotient 33.
        c.r[4] = 0xAAAAAAAB;
        opaque(&c);
        mulhwu(&c, 5, 3, 4);
        // Rotating left by 31 moves each bit one place right, and the mask from 1 clears the old
        // lowest bit, which has wrapped to the top.
        rlwinm(&c, 5, 5, 31, 1, 31);  // srwi 1
        EXPECT_EQ(c.r[5], x / 3) << x;
    }
    for (int32_t x : {0, 5, 6, 7, -1, -6, -7, 1000, -1000, INT32_MAX, INT32_MIN}) {
        GuestContext c{};
        c.r[3] = uint32_t(x);
        // This is (2^32 + 2) / 6, so the signed high word is already the quotient, rounded down.
        c.r[4] = 0x2AAAAAAB;
        opaque(&c);
        mulhw(&c, 5, 3, 4);
        // Gives -1 for a negative x and 0 otherwise. Subtracting it turns rounding down into
        // rounding toward zero: for x = -7 the high word is -2, and -2 - (-1) is -1, as in C++.
        srawi(&c, 6, 3, 31);
        subf(&c, 5, 6, 5);  // quotient - (x >> 31)
        EXPECT_EQ(int32_t(c.r[5]), x / 6) << x;
    }
}

// In C++, dividing by zero and dividing INT32_MIN by -1 are undefined, and on some hosts they
// trap, so the helpers must settle these before any host division.
TEST(OpsInt, GuardedDivision) {
    // For divw both guarded cases give 0 for a non-negative dividend and -1 for a negative one;
    // divwu by 0 gives 0 even with the top bit set. The rows 0x80000000 / 1 and 0x7FFFFFFF / -1
    // sit next to the guarded pair and must still divide normally. Ordinary quotients round toward
    // zero, so 7 / -2 is -3.
    run_cases({
        {"divw 7 / -2",
         {.r = {{3, 7}, {4, uint32_t(-2)}}},
         [](GuestContext* c, uint8_t*) { divw(c, 5, 3, 4); },
         {.r = {{5, 0xFFFFFFFD}}}},
        {"divw -7 / 2",
         {.r = {{3, uint32_t(-7)}, {4, 2}}},
         [](GuestContext* c, uint8_t*) { divw(c, 5, 3, 4); },
         {.r = {{5, 0xFFFFFFFD}}}},
        {"divw 5 / 0",
         {.r = {{3, 5}, {4, 0}}},
         [](GuestContext* c, uint8_t*) { divw(c, 5, 3, 4); },
         {.r = {{5, 0}}}},
        {"divw -5 / 0",
         {.r = {{3, uint32_t(-5)}, {4, 0}}},
         [](GuestContext* c, uint8_t*) { divw(c, 5, 3, 4); },
         {.r = {{5, 0xFFFFFFFF}}}},
        {"divw 0x80000000 / -1",
         {.r = {{3, 0x80000000}, {4, 0xFFFFFFFF}}},
         [](GuestContext* c, uint8_t*) { divw(c, 5, 3, 4); },
         {.r = {{5, 0xFFFFFFFF}}}},
        {"divw 0x80000000 / 1",
         {.r = {{3, 0x80000000}, {4, 1}}},
         [](GuestContext* c, uint8_t*) { divw(c, 5, 3, 4); },
         {.r = {{5, 0x80000000}}}},
        {"divw 0x7FFFFFFF / -1",
         {.r = {{3, 0x7FFFFFFF}, {4, 0xFFFFFFFF}}},
         [](GuestContext* c, uint8_t*) { divw(c, 5, 3, 4); },
         {.r = {{5, 0x80000001}}}},
        {"divwu 0xFFFFFFFF / 2",
         {.r = {{3, 0xFFFFFFFF}, {4, 2}}},
         [](GuestContext* c, uint8_t*) { divwu(c, 5, 3, 4); },
         {.r = {{5, 0x7FFFFFFF}}}},
        {"divwu by 0",
         {.r = {{3, 0xFFFFFFFF}, {4, 0}}},
         [](GuestContext* c, uint8_t*) { divwu(c, 5, 3, 4); },
         {.r = {{5, 0}}}},
        {"remainder by divw, mullw, subf is a itself for b = 0",
         {.r = {{3, uint32_t(-17)}, {4, 0}}},
         [](GuestContext* c, uint8_t*) {
             // The quotient is -1 here, but the product with 0 is 0, so the subtraction returns
             // the dividend.
             divw(c, 5, 3, 4);
             mullw(c, 5, 5, 4);
             subf(c, 5, 5, 3);
         },
         {.r = {{5, uint32_t(-17)}}}},
        {"remainder of -17 by 5",
         {.r = {{3, uint32_t(-17)}, {4, 5}}},
         [](GuestContext* c, uint8_t*) {
             // -17 / 5 is -3 and the product -15, leaving -2: the remainder takes the sign of the
             // dividend.
             divw(c, 5, 3, 4);
             mullw(c, 5, 5, 4);
             subf(c, 5, 5, 3);
         },
         {.r = {{5, uint32_t(-2)}}}},
        {"divw. records the quotient",
         {.r = {{3, uint32_t(-9)}, {4, 3}}},
         [](GuestContext* c, uint8_t*) { divw_rc(c, 5, 3, 4); },
         {.r = {{5, uint32_t(-3)}}, .cr = cr_field(0, 1, 0, 0, 0)}},
    });
}

TEST(OpsInt, Logic) {
    run_cases({
        {"and, or, xor, nand, nor, andc, orc, eqv",
         {.r = {{3, 0xFF00F0F0}, {4, 0x0F0FFF00}}},
         [](GuestContext* c, uint8_t*) {
             // The operands' hex digits pair up as F/0, F/F, 0/0 and 0/F, so each operation meets
             // all four bit combinations.
             and_(c, 10, 3, 4);
             or_(c, 11, 3, 4);
             xor_(c, 12, 3, 4);
             nand(c, 13, 3, 4);
             nor(c, 14, 3, 4);
             // andc and orc complement the second operand only, so swapping the operands would
             // change both results.
             andc(c, 15, 3, 4);
             orc(c, 16, 3, 4);
             eqv(c, 17, 3, 4);
         },
         {.r = {{10, 0x0F00F000},
                {11, 0xFF0FFFF0},
                {12, 0xF00F0FF0},
                {13, 0xF0FF0FFF},
                {14, 0x00F0000F},
                {15, 0xF00000F0},
                {16, 0xFFF0F0FF},
                {17, 0x0FF0F00F}}}},
        {"nor rA,rS,rS is not; mr copies",
         {.r = {{3, 0x12345678}}},
         [](GuestContext* c, uint8_t*) {
             nor(c, 4, 3, 3);
             mr(c, 5, 3);
         },
         {.r = {{4, 0xEDCBA987}, {5, 0x12345678}}}},
        {"ori, oris, xori, xoris take unsigned immediates",
         {.r = {{3, 0x00010001}}},
         [](GuestContext* c, uint8_t*) {
             // A sign-extended 0x8000 would also set the upper half, giving 0xFFFF8001 instead of
             // 0x00018001.
             ori(c, 4, 3, 0x8000);
             oris(c, 5, 3, 0x8000);
             xori(c, 6, 3, 0xFFFF);
             xoris(c, 7, 3, 0x8000);
         },
         {.r = {{4, 0x00018001}, {5, 0x80010001}, {6, 0x0001FFFE}, {7, 0x80010001}}}},
        {"xoris 0x8000 flips bit 31 of a signed integer",
         {.r = {{3, uint32_t(-5)}}},
         [](GuestContext* c, uint8_t*) { xoris(c, 3, 3, 0x8000); },
         {.r = {{3, 0x7FFFFFFB}}}},
        {"extsb and extsh",
         {.r = {{3, 0x12345680}, {4, 0x00018000}, {5, 0x7F}}},
         [](GuestContext* c, uint8_t*) {
             // Only the low byte counts: 0x80 is negative and fills the upper bits with ones,
             // whatever r3 held there.
             extsb(c, 6, 3);
             extsh(c, 7, 4);
             extsb(c, 8, 5);
         },
         {.r = {{6, 0xFFFFFF80}, {7, 0xFFFF8000}, {8, 0x7F}}}},
        {"cntlzw of 0, 1 and 0x80000000",
         {.r = {{3, 0}, {4, 1}, {5, 0x80000000}}},
         [](GuestContext* c, uint8_t*) {
             // Zero has to give 32, a case that the usual compiler builtin for leading zeros
             // leaves undefined.
             cntlzw(c, 6, 3);
             cntlzw(c, 7, 4);
             cntlzw(c, 8, 5);
         },
         {.r = {{6, 32}, {7, 31}, {8, 0}}}},
    });
    for (uint32_t x : {0u, 1u, 0x80000000u, 0xFFFFFFFFu, 0x10u}) {
        GuestContext c{};
        c.r[3] = x;
        opaque(&c);
        cntlzw(&c, 4, 3);
        // Of the counts 0 to 32 only 32 has the bit worth 32 set. Rotating left by 27 brings that
        // bit to the lowest place and the mask keeps it alone, so 32 becomes 1 and 31 becomes 0.
        rlwinm(&c, 4, 4, 27, 31, 31);
        EXPECT_EQ(c.r[4], x == 0 ? 1u : 0u) << "cntlzw then rlwinm 27,31,31 is (x == 0) for " << x;
    }
}

// The amount is taken modulo 64, so 0x5F acts as 31 and 64 as 0. From 32 to 63, slw and srw give 0
// while sraw fills the word with the sign; a plain C++ shift is undefined there. The carry is set
// only when the value is negative and a 1 bit is shifted out: -3 by 1 loses one, -4 does not.
// Several rows that expect carry 0 start with it at 1, to show that it is cleared and not merely
// left alone.
TEST(OpsInt, Shifts) {
    // rS in r3, amount in r4.
    run_cases({
        {"slw 1 by 31",
         {.r = {{3, 1}, {4, 31}}},
         [](GuestContext* c, uint8_t*) { slw(c, 5, 3, 4); },
         {.r = {{5, 0x80000000}}}},
        {"slw by 32",
         {.r = {{3, 0xFFFFFFFF}, {4, 32}}},
         [](GuestContext* c, uint8_t*) { slw(c, 5, 3, 4); },
         {.r = {{5, 0}}}},
        {"slw by 63",
         {.r = {{3, 0xFFFFFFFF}, {4, 63}}},
         [](GuestContext* c, uint8_t*) { slw(c, 5, 3, 4); },
         {.r = {{5, 0}}}},
        {"slw by 64 uses amount 0",
         {.r = {{3, 0x12345678}, {4, 64}}},
         [](GuestContext* c, uint8_t*) { slw(c, 5, 3, 4); },
         {.r = {{5, 0x12345678}}}},
        {"srw 0x80000000 by 31",
         {.r = {{3, 0x80000000}, {4, 31}}},
         [](GuestContext* c, uint8_t*) { srw(c, 5, 3, 4); },
         {.r = {{5, 1}}}},
        {"srw by 32",
         {.r = {{3, 0x80000000}, {4, 32}}},
         [](GuestContext* c, uint8_t*) { srw(c, 5, 3, 4); },
         {.r = {{5, 0}}}},
        {"srw by 0x5F uses 31",
         {.r = {{3, 0x80000000}, {4, 0x5F}}},
         [](GuestContext* c, uint8_t*) { srw(c, 5, 3, 4); },
         {.r = {{5, 1}}}},
        {"sraw 0x80000000 by 40",
         {.r = {{3, 0x80000000}, {4, 40}}},
         [](GuestContext* c, uint8_t*) { sraw(c, 5, 3, 4); },
         {.r = {{5, 0xFFFFFFFF}}, .ca = 1}},
        {"sraw 0x7FFFFFFF by 40",
         {.r = {{3, 0x7FFFFFFF}, {4, 40}}, .ca = 1},
         [](GuestContext* c, uint8_t*) { sraw(c, 5, 3, 4); },
         {.r = {{5, 0}}, .ca = 0}},
        {"sraw -4 by 1 loses no 1 bit",
         {.r = {{3, uint32_t(-4)}, {4, 1}}, .ca = 1},
         [](GuestContext* c, uint8_t*) { sraw(c, 5, 3, 4); },
         {.r = {{5, uint32_t(-2)}}, .ca = 0}},
        {"sraw -3 by 1 loses a 1 bit",
         {.r = {{3, uint32_t(-3)}, {4, 1}}},
         [](GuestContext* c, uint8_t*) { sraw(c, 5, 3, 4); },
         {.r = {{5, uint32_t(-2)}}, .ca = 1}},
        {"sraw of a positive value never carries",
         {.r = {{3, 0x7FFFFFFF}, {4, 31}}, .ca = 1},
         [](GuestContext* c, uint8_t*) { sraw(c, 5, 3, 4); },
         {.r = {{5, 0}}, .ca = 0}},
        {"sraw by 64 uses amount 0",
         {.r = {{3, 0xFFFFFFFF}, {4, 64}}, .ca = 1},
         [](GuestContext* c, uint8_t*) { sraw(c, 5, 3, 4); },
         {.r = {{5, 0xFFFFFFFF}}, .ca = 0}},
        {"srawi by 0",
         {.r = {{3, 0x80000001}}, .ca = 1},
         [](GuestContext* c, uint8_t*) { srawi(c, 5, 3, 0); },
         {.r = {{5, 0x80000001}}, .ca = 0}},
        {"srawi 0xFFFFFFFF by 1",
         {.r = {{3, 0xFFFFFFFF}}},
         [](GuestContext* c, uint8_t*) { srawi(c, 5, 3, 1); },
         {.r = {{5, 0xFFFFFFFF}}, .ca = 1}},
        {"srawi 0xFFFFFFFE by 1",
         {.r = {{3, 0xFFFFFFFE}}, .ca = 1},
         [](GuestContext* c, uint8_t*) { srawi(c, 5, 3, 1); },
         {.r = {{5, 0xFFFFFFFF}}, .ca = 0}},
        {"srawi 0x80000000 by 31",
         {.r = {{3, 0x80000000}}, .ca = 1},
         [](GuestContext* c, uint8_t*) { srawi(c, 5, 3, 31); },
         {.r = {{5, 0xFFFFFFFF}}, .ca = 0}},
        {"srawi 0x80000001 by 1",
         {.r = {{3, 0x80000001}}},
         [](GuestContext* c, uint8_t*) { srawi(c, 5, 3, 1); },
         {.r = {{5, 0xC0000000}}, .ca = 1}},
        {"srawi. records",
         {.r = {{3, 0x80000000}}},
         [](GuestContext* c, uint8_t*) { srawi_rc(c, 5, 3, 4); },
         {.r = {{5, 0xF8000000}}, .cr = cr_field(0, 1, 0, 0, 0), .ca = 0}},
    });
}

TEST(OpsInt, RotatesAndMasks) {
    // Bit 0 is the most significant. Both ends are included, and mb greater than me wraps through
    // bit 31 to bit 0.
    struct MaskCase {
        unsigned mb, me;
        uint32_t want;
    };
    // 16 to 24 is nine bits, 0xFF80. With mb = 30 and me = 1 the ones are bits 30, 31, 0 and 1.
    // With mb = 1 and me = 0 the wrap covers the whole word.
    for (const MaskCase& m : std::vector<MaskCase>{{0, 31, 0xFFFFFFFF},
                                                   {31, 0, 0x80000001},
                                                   {16, 24, 0x0000FF80},
                                                   {0, 10, 0xFFE00000},
                                                   {5, 5, 0x04000000},
                                                   {31, 31, 1},
                                                   {30, 1, 0xC0000003},
                                                   {1, 0, 0xFFFFFFFF}})
        EXPECT_EQ(mask(m.mb, m.me), m.want) << m.mb << "," << m.me;

    // The rotation comes first and the mask applies to its result. Rotating 0x12345678 left by 21
    // brings its low 11 bits, 0x678, to the top, and mask 0 to 10 keeps just those: 0xCF000000.
    // rlwnm uses only the low five bits of rB, so 33 means 1. rlwimi keeps the destination outside
    // the mask, so its rows also set r5 beforehand.
    run_cases({
        {"rlwinm 0,31,0 keeps the top and bottom bits",
         {.r = {{3, 0xFFFFFFFF}}},
         [](GuestContext* c, uint8_t*) { rlwinm(c, 5, 3, 0, 31, 0); },
         {.r = {{5, 0x80000001}}}},
        {"rlwinm 21,0,10",
         {.r = {{3, 0x12345678}}},
         [](GuestContext* c, uint8_t*) { rlwinm(c, 5, 3, 21, 0, 10); },
         {.r = {{5, 0xCF000000}}}},
        {"rlwinm as slwi 4 and srwi 4",
         {.r = {{3, 0x12345678}}},
         [](GuestContext* c, uint8_t*) {
             // The mask clears the four bits that wrap round, which makes each rotation a shift: 0
             // to 27 drops them at the bottom, 4 to 31 at the top.
             rlwinm(c, 5, 3, 4, 0, 27);
             rlwinm(c, 6, 3, 28, 4, 31);
         },
         {.r = {{5, 0x23456780}, {6, 0x01234567}}}},
        {"rlwnm with rB = 33 rotates by 1",
         {.r = {{3, 0x80000001}, {4, 33}}},
         [](GuestContext* c, uint8_t*) { rlwnm(c, 5, 3, 4, 0, 31); },
         {.r = {{5, 0x00000003}}}},
        {"rlwimi inserts under MASK(16, 24), rA outside unchanged",
         {.r = {{3, 0x000001FF}, {5, 0xAAAAAAAA}}},
         [](GuestContext* c, uint8_t*) { rlwimi(c, 5, 3, 7, 16, 24); },
         {.r = {{5, 0xAAAAFFAA}}}},
        {"rlwimi with a wrapping mask",
         {.r = {{3, 0xFFFFFFFF}, {5, 0}}},
         [](GuestContext* c, uint8_t*) { rlwimi(c, 5, 3, 0, 31, 0); },
         {.r = {{5, 0x80000001}}}},
    });
}

}  // namespace
