// Guest loads and stores: wrapped effective addresses, rA|0, update forms, byte order and
// widths, lmw/stmw per register, and the floating-point halves each access writes.
#include <gtest/gtest.h>

#include "runtime/guest_ops.h"
#include "tests/runtime/ops/ops_cases.h"
#include "tests/runtime/ops/ops_guest_area.h"

using namespace tnrx::ops;
using namespace ops_test;

namespace {

// Hands tables of guest instructions, alone or in short chains, to run_case together with the
// registers and bytes expected afterwards. The fixture owns a sparse guest memory in which SetUp
// commits just the ranges the cases touch, so a case that reaches a new address range needs a
// commit there first. run() clears that memory before each case, which keeps the cases independent
// of their order. Several expectations rest on this clearing, since they read bytes the case never
// listed and expect zero.
class OpsMemory : public ::testing::Test {
protected:
    void SetUp() override {
        area.commit(0x00000000, 0x1000);
        // The top page and the page at 0 are both committed because the wrap cases cross between
        // them: a multi-word access that starts at 0xFFFFFFFC has to continue at address 0.
        area.commit(0xFFFFF000, 0x1000);
        area.commit(0x10000000, 0x1000);
        // Serves the lis/lwz pair, where 0x10200000 - 0x2464 = 0x101FDB9C lands one page below the
        // 0x1020 upper half.
        area.commit(0x101FD000, 0x1000);
        area.commit(0x600F0000, 0x10000);
    }
    void run(const std::vector<Case>& cases) {
        for (const Case& k : cases) {
            // Clearing comes before run_case so that the bytes a case lists are placed on zeroed
            // memory, not on what the previous case stored.
            area.clear();
            run_case(k, area.mem());
        }
    }
    GuestArea area;
};

// Sums are taken modulo 2^32: 0xFFFFFFF0 + 0x14 gives address 4 in the lwzx case. Update forms
// write that sum back to rA after the load. In the last case r3 is both target and base, and it
// must end as 0x10000004, not as the loaded 7.
TEST_F(OpsMemory, IntegerLoads) {
    run({
        {"lwz r5,-8(r3) with r3 = 4 reads 0xFFFFFFFC",
         {.r = {{3, 4}}, .mem = {{0xFFFFFFFC, {0x11, 0x22, 0x33, 0x44}}}},
         [](GuestContext* c, uint8_t* m) { lwz(c, m, 5, 3, -8); },
         {.r = {{5, 0x11223344}}}},
        {"lwz with base field 0 ignores r0",
         {.mem = {{0x100, {0xDE, 0xAD, 0xBE, 0xEF}}}},
         [](GuestContext* c, uint8_t* m) { lwz(c, m, 5, 0, 0x100); },
         {.r = {{5, 0xDEADBEEF}}}},
        {"lwz unaligned",
         {.mem = {{0x10000001, {1, 2, 3, 4}}}},
         [](GuestContext* c, uint8_t* m) {
             // Base field 0 with displacement 0 reads address 0, which is cleared memory, hence
             // the expected 0 in r5.
             lwz(c, m, 5, 0, 0);
             // The absolute form takes the finished address. Its odd start at 0x10000001 must
             // still assemble the four bytes in order, without rounding down to a word boundary.
             lwz_at(c, m, 6, 0x10000001);
         },
         {.r = {{5, 0}, {6, 0x01020304}}}},
        {"lwzx wraps the sum",
         {.r = {{3, 0xFFFFFFF0}, {4, 0x14}}, .mem = {{4, {0, 0, 0x12, 0x34}}}},
         [](GuestContext* c, uint8_t* m) { lwzx(c, m, 5, 3, 4); },
         {.r = {{5, 0x1234}}}},
        {"lwzx with base field 0 is rB alone",
         {.r = {{4, 0x10000008}}, .mem = {{0x10000008, {0, 0, 0, 9}}}},
         [](GuestContext* c, uint8_t* m) { lwzx(c, m, 5, 0, 4); },
         {.r = {{5, 9}}}},
        {"lwzu loads then updates rA",
         {.r = {{3, 0x10000000}}, .mem = {{0x10000008, {0xCA, 0xFE, 0xF0, 0x0D}}}},
         [](GuestContext* c, uint8_t* m) { lwzu(c, m, 5, 3, 8); },
         {.r = {{5, 0xCAFEF00D}, {3, 0x10000008}}}},
        {"lwzux",
         {.r = {{3, 0x10000010}, {4, 0xFFFFFFF0}}, .mem = {{0x10000000, {0, 0, 1, 0}}}},
         [](GuestContext* c, uint8_t* m) { lwzux(c, m, 5, 3, 4); },
         {.r = {{5, 0x100}, {3, 0x10000000}, {4, 0xFFFFFFF0}}}},
        {"lha sign-extends 0x8000, lhz zero-extends it",
         {.mem = {{0x200, {0x80, 0x00}}}},
         [](GuestContext* c, uint8_t* m) {
             // Both loads read the same halfword, so the only difference between 0xFFFF8000 and
             // 0x00008000 is the extension.
             lha(c, m, 5, 0, 0x200);
             lhz(c, m, 6, 0, 0x200);
         },
         {.r = {{5, 0xFFFF8000}, {6, 0x00008000}}}},
        {"lhau, lhzx, lhaux",
         {.r = {{3, 0x1FE}, {4, 2}, {7, 0x200}}, .mem = {{0x200, {0x81, 0x23}}}},
         [](GuestContext* c, uint8_t* m) {
             // 0x1FE + 2 = 0x200, where 0x8123 has its top bit set and becomes 0xFFFF8123.
             lhau(c, m, 5, 3, 2);
             lhzx(c, m, 6, 0, 7);
             // Has to follow the lhzx, which needs r7 still at 0x200. This load moves r7 to 0x202
             // and reads cleared bytes there, so r8 is 0.
             lhaux(c, m, 8, 7, 4);
         },
         {.r = {{5, 0xFFFF8123}, {3, 0x200}, {6, 0x8123}, {8, 0}, {7, 0x202}}}},
        {"lhzu, lhzux",
         {.r = {{3, 0x100}, {4, 0x100}}, .mem = {{0x200, {0xFF, 0xFE}}}},
         [](GuestContext* c, uint8_t* m) {
             lhzu(c, m, 5, 3, 0x100);
             // Uses the r3 that the lhzu just moved to 0x200: 0x100 + 0x200 = 0x300, an empty
             // halfword, and r4 takes that address.
             lhzux(c, m, 6, 4, 3);
         },
         {.r = {{5, 0xFFFE}, {3, 0x200}, {6, 0}, {4, 0x300}}}},
        {"lbz zero-extends; lbzx, lbzu, lbzux",
         {.r = {{3, 0x10000000}, {4, 3}}, .mem = {{0x10000000, {0xFF, 0x80, 0x7F, 0x01}}}},
         [](GuestContext* c, uint8_t* m) {
             lbz(c, m, 5, 3, 0);
             lbzx(c, m, 6, 3, 4);
             // From here the base moves. This reads 0x80 at 0x10000001, and the next load adds r4
             // = 3 to the new r3, reaching 0x10000004, one byte past the listed data, so r8 is 0.
             lbzu(c, m, 7, 3, 1);
             lbzux(c, m, 8, 3, 4);
         },
         {.r = {{5, 0xFF}, {6, 0x01}, {7, 0x80}, {8, 0}, {3, 0x10000004}}}},
        {"lis r3,0x1020 then lwz r3,-0x2464(r3) reads 0x101FDB9C; the constant form agrees",
         {.mem = {{0x101FDB9C, {0x0B, 0xAD, 0xF0, 0x0D}}}},
         [](GuestContext* c, uint8_t* m) {
             lis(c, 3, 0x1020);
             // r3 is base and target at once, so the address must be formed before the loaded word
             // replaces it.
             lwz(c, m, 3, 3, -0x2464);
             lis(c, 4, 0x1020);
             lwz_at(c, m, 4, 0x101FDB9C);
         },
         {.r = {{3, 0x0BADF00D}, {4, 0x0BADF00D}}}},
        {"load with update into its own base keeps EA in rA",
         {.r = {{3, 0x10000000}}, .mem = {{0x10000004, {0, 0, 0, 7}}}},
         [](GuestContext* c, uint8_t* m) { lwzu(c, m, 3, 3, 4); },
         {.r = {{3, 0x10000004}}}},
    });
}

// Wrapping and update rules match the loads, with one more order to keep: stwu with the same
// register as source and base must store the old value. With r1 = 0x600FFFE0 the word 0x600FFFE0
// goes to 0x600FFFD0, and only then does r1 become 0x600FFFD0.
TEST_F(OpsMemory, IntegerStores) {
    run({
        {"stw is big-endian",
         {.r = {{5, 0x11223344}}},
         [](GuestContext* c, uint8_t* m) { stw(c, m, 5, 0, 0x100); },
         {.mem = {{0x100, {0x11, 0x22, 0x33, 0x44}}}}},
        {"stw at -4(r3) with r3 = 0 wraps to the top word",
         {.r = {{3, 0}, {5, 0xA1B2C3D4}}},
         [](GuestContext* c, uint8_t* m) { stw(c, m, 5, 3, -4); },
         {.mem = {{0xFFFFFFFC, {0xA1, 0xB2, 0xC3, 0xD4}}, {0, {0, 0, 0, 0}}}}},
        {"sth and stb store only the low bits",
         {.r = {{5, 0xFFFF1234}, {6, 0xFFFFFF56}}, .mem = {{0x100, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}}}},
         [](GuestContext* c, uint8_t* m) {
             // The surrounding 0xAA bytes reveal a store that is too wide. The halfword covers
             // 0x100 and 0x101, the byte covers 0x103, and 0x102 must keep its 0xAA.
             sth(c, m, 5, 0, 0x100);
             stb(c, m, 6, 0, 0x103);
         },
         {.mem = {{0x100, {0x12, 0x34, 0xAA, 0x56, 0xAA, 0xAA}}}}},
        {"stwu r1,-16(r1) stores the old r1",
         {.r = {{1, 0x600FFFE0}}},
         [](GuestContext* c, uint8_t* m) { stwu(c, m, 1, 1, -16); },
         {.r = {{1, 0x600FFFD0}}, .mem = {{0x600FFFD0, {0x60, 0x0F, 0xFF, 0xE0}}}}},
        {"stwux r11,r1,r12 aligns the frame down",
         {.r = {{1, 0x600FFFD8}, {11, 0x600FFFE0}, {12, uint32_t(-8)}}},
         [](GuestContext* c, uint8_t* m) { stwux(c, m, 11, 1, 12); },
         {.r = {{1, 0x600FFFD0}}, .mem = {{0x600FFFD0, {0x60, 0x0F, 0xFF, 0xE0}}}}},
        {"stwx, sthu, sthx, sthux, stbu, stbx, stbux",
         {.r = {{3, 0x10000000}, {4, 0x10}, {5, 0x01020304}, {6, 0x0506}, {7, 0x07}}},
         [](GuestContext* c, uint8_t* m) {
             // r3 carries over from line to line, so reordering these calls changes the later
             // addresses. The word here, the sthux halfword and the stbu byte end up side by side
             // from 0x10000010 to 0x10000016, which lets one expected run of bytes check all
             // three, with a trailing zero behind them.
             stwx(c, m, 5, 3, 4);   // 0x10000010
             sthu(c, m, 6, 3, 4);   // 0x10000004, r3 -> 0x10000004
             sthx(c, m, 6, 0, 3);   // 0x10000004 again
             sthux(c, m, 6, 3, 4);  // 0x10000014, r3 -> 0x10000014
             stbu(c, m, 7, 3, 2);   // 0x10000016, r3 -> 0x10000016
             stbx(c, m, 7, 3, 4);   // 0x10000026
             stbux(c, m, 7, 3, 4);  // 0x10000026, r3 -> 0x10000026
         },
         {.r = {{3, 0x10000026}},
          .mem = {{0x10000004, {0x05, 0x06}},
                  {0x10000010, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00}},
                  {0x10000026, {0x07}}}}},
        {"stmw r29,-8(r3) with r3 = 4 wraps per register",
         {.r = {{3, 4}, {29, 0x29292929}, {30, 0x30303030}, {31, 0x31313131}}},
         [](GuestContext* c, uint8_t* m) { stmw(c, m, 29, 3, -8); },
         {.mem = {{0xFFFFFFFC, {0x29, 0x29, 0x29, 0x29}},
                  {0, {0x30, 0x30, 0x30, 0x30, 0x31, 0x31, 0x31, 0x31}}}}},
    });
}

// The address wraps between registers: 4 - 8 = 0xFFFFFFFC for r29, then 0 for r30 and 4 for r31.
// Treating the block as one contiguous copy from the first address would run off the top of guest
// memory.
TEST_F(OpsMemory, LoadMultipleWrapsPerRegister) {
    run({
        {"lmw r29,-8(r3) with r3 = 4",
         {.r = {{3, 4}}, .mem = {{0xFFFFFFFC, {0, 0, 0, 0x29}}, {0, {0, 0, 0, 0x30, 0, 0, 0, 0x31}}}},
         [](GuestContext* c, uint8_t* m) { lmw(c, m, 29, 3, -8); },
         {.r = {{29, 0x29}, {30, 0x30}, {31, 0x31}}}},
        {"stmw then lmw from r14 round-trips eighteen registers",
         {.r = {{1, 0x600FFF00}}},
         [](GuestContext* c, uint8_t* m) {
             stmw(c, m, 14, 1, 0x10);
             // Clearing the registers leaves memory as the only source for what lmw puts back. The
             // two expected words are the first and last slots: r14 at 0x600FFF10, and r31 at
             // 0x600FFF10 + 17 * 4 = 0x600FFF54.
             for (unsigned i = 14; i < 32; ++i) c->r[i] = 0;
             lmw(c, m, 14, 1, 0x10);
         },
         {.mem = {{0x600FFF10, {0xA5, 0xA5, 0x00, 0x0E}}, {0x600FFF54, {0xA5, 0xA5, 0x00, 0x1F}}}}},
    });
}

// A denormal as a single but a normal number as a double: the biased exponent is 1023 - 149 = 874
// = 0x36A and the fraction is zero. The matching single has the bits 0x00000001.
constexpr uint64_t kF32Denormal = 0x36A0000000000000;  // 2^-149 as a double

// Each expected register lists ps0 and then ps1. Single loads write both halves, while double
// loads and fctiwz leave ps1 alone; the expected -2001.5 in f1 and -2002.5 in f2 are ps1 values
// that no instruction in those cases wrote. A double that starts at 0xFFFFFFFC is split into two
// words, the second at address 0.
TEST_F(OpsMemory, FloatingPointAccesses) {
    run({
        {"lfs of 0x3F800000 fills both halves; lfd then changes ps0 only",
         {.mem = {{0x100, {0x3F, 0x80, 0, 0}}, {0x108, {0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}}}},
         [](GuestContext* c, uint8_t* m) {
             lfs(c, m, 1, 0, 0x100);
             // The copy gives f2 a known 1.0 in ps1, so the lfd into f2 shows that it replaces ps0
             // only, while f1 still holds the lfs result for its own check.
             c->f[2] = c->f[1];
             lfd(c, m, 2, 0, 0x108);
         },
         {.f = {{1, bits(1.0), bits(1.0)}, {2, 0x400921FB54442D18, bits(1.0)}}}},
        {"lfs of a single denormal is exact in both halves",
         {.mem = {{0x100, {0, 0, 0, 1}}}},
         [](GuestContext* c, uint8_t* m) { lfs(c, m, 1, 0, 0x100); },
         {.f = {{1, kF32Denormal, kF32Denormal}}}},
        {"stfs of 0.1 stores 0x3DCCCCCD and reads ps0 only",
         {.f = {{1, bits(0.1), bits(7.0)}}},
         [](GuestContext* c, uint8_t* m) { stfs(c, m, 1, 0, 0x100); },
         {.mem = {{0x100, {0x3D, 0xCC, 0xCC, 0xCD}}}}},
        {"stfs keeps a single denormal",
         {.f = {{1, kF32Denormal, 0}}},
         [](GuestContext* c, uint8_t* m) { stfs(c, m, 1, 0, 0x100); },
         {.mem = {{0x100, {0, 0, 0, 1}}}}},
        {"stfd of 1.5",
         {.f = {{1, bits(1.5), 0}}},
         [](GuestContext* c, uint8_t* m) { stfd(c, m, 1, 0, 0x100); },
         {.mem = {{0x100, {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}}}}},
        {"lfd at 0xFFFFFFFC takes its low word from address 0",
         {.r = {{3, 0xFFFFFFFC}},
          .mem = {{0xFFFFFFFC, {0x3F, 0xF0, 0x00, 0x00}}, {0, {0x00, 0x00, 0x00, 0x01}}}},
         [](GuestContext* c, uint8_t* m) { lfd(c, m, 1, 3, 0); },
         {.f = {{1, 0x3FF0000000000001, bits(-2001.5)}}}},
        {"stfd at 0xFFFFFFFC puts its low word at address 0",
         {.r = {{3, 0xFFFFFFFC}}, .f = {{1, 0x0102030405060708, 0}}},
         [](GuestContext* c, uint8_t* m) { stfdx(c, m, 1, 0, 3); },
         {.mem = {{0xFFFFFFFC, {1, 2, 3, 4}}, {0, {5, 6, 7, 8}}}}},
        {"stfiwx after fctiwz stores the integer, not the upper word",
         {.r = {{3, 0x100}}, .f = {{2, bits(-2.9), 0}}},
         [](GuestContext* c, uint8_t* m) {
             // Truncation toward zero turns -2.9 into -2, that is 0xFFFFFFFE in the low word of
             // ps0. The word 0xFFF80000 above it must not reach memory.
             fctiwz(c, 1, 2);
             stfiwx(c, m, 1, 0, 3);
         },
         {.f = {{1, 0xFFF80000FFFFFFFE, bits(-2001.5)}}, .mem = {{0x100, {0xFF, 0xFF, 0xFF, 0xFE}}}}},
        {"lfsu, lfdux, stfsu, stfdu update rA",
         {.r = {{3, 0x10000000}, {4, 8}, {5, 0x10000100}},
          .mem = {{0x10000004, {0xBF, 0xC0, 0, 0}}, {0x1000000C, {0x40, 0, 0, 0, 0, 0, 0, 0}}}},
         [](GuestContext* c, uint8_t* m) {
             lfsu(c, m, 1, 3, 4);   // 0x10000004: -1.5
             lfdux(c, m, 2, 3, 4);  // 0x1000000C: 2.0
             // The two stores swap widths with the loads: 2.0 came in as a double and leaves as
             // the single 0x40000000, and -1.5 came in as a single and leaves as the double
             // 0xBFF8000000000000. They touch, so one run of twelve bytes checks both.
             stfsu(c, m, 2, 5, 4);  // 0x10000104
             stfdu(c, m, 1, 5, 4);  // 0x10000108
         },
         {.r = {{3, 0x1000000C}, {5, 0x10000108}},
          .f = {{1, bits(-1.5), bits(-1.5)}, {2, bits(2.0), bits(-2002.5)}},
          .mem = {{0x10000104, {0x40, 0, 0, 0, 0xBF, 0xF8, 0, 0, 0, 0, 0, 0}}}}},
        {"lfsx, lfdx, stfsx, stfsux, stfdux",
         {.r = {{3, 0x10000000}, {4, 0x20}}, .mem = {{0x10000020, {0x40, 0x40, 0, 0}}}},
         [](GuestContext* c, uint8_t* m) {
             lfsx(c, m, 1, 3, 4);    // 3.0 from 0x10000020
             // Read as a double, 0x40400000 followed by four cleared bytes is 0x4040000000000000,
             // which is 32.0 and not 3.0.
             lfdx(c, m, 2, 3, 4);    // the same 8 bytes as a double
             stfsux(c, m, 1, 3, 4);  // 0x10000020, r3 -> 0x10000020
             stfdux(c, m, 1, 3, 4);  // 0x10000040, r3 -> 0x10000040
             stfsx(c, m, 1, 3, 4);   // 0x10000060
         },
         {.r = {{3, 0x10000040}},
          .f = {{1, bits(3.0), bits(3.0)}, {2, 0x4040000000000000, bits(-2002.5)}},
          .mem = {{0x10000040, {0x40, 0x08, 0, 0, 0, 0, 0, 0}}, {0x10000060, {0x40, 0x40, 0, 0}}}}},
    });
}

}  // namespace
