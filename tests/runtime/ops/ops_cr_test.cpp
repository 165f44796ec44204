// Condition register and XER: compares into a field, record forms, mfcr packing, and the
// carry of every carrying form, including the game's idioms built on them.
#include <gtest/gtest.h>

#include "runtime/guest_ops.h"
#include "tests/runtime/ops/ops_cases.h"

using namespace tnrx::ops;
using namespace ops_test;

namespace {

// These cases pass no guest memory, so run_case gets a null block and checks the context alone.
// Each one names the four bytes of a single field; the other 28 must keep their starting values,
// which catches a compare that spills into a neighbouring field.
TEST(OpsCr, Compares) {
    run_cases({
        {"cmpwi -1 with 0xFFFFFFFF is equal",
         {.r = {{3, 0xFFFFFFFF}}},
         [](GuestContext* c, uint8_t*) { cmpwi(c, 0, 3, -1); },
         {.cr = cr_field(0, 0, 0, 1, 0)}},
        {"cmplwi 0xFFFF compares with 65535, not -1",
         {.r = {{3, 0xFFFFFFFF}}},
         [](GuestContext* c, uint8_t*) { cmplwi(c, 0, 3, 0xFFFF); },
         {.cr = cr_field(0, 0, 1, 0, 0)}},
        {"cmplwi 0: lt never set, gt for non-zero",
         {.r = {{3, 0x80000000}}},
         [](GuestContext* c, uint8_t*) { cmplwi(c, 0, 3, 0); },
         {.cr = cr_field(0, 0, 1, 0, 0)}},
        {"cmplwi 0 of 0",
         {.r = {{3, 0}}},
         [](GuestContext* c, uint8_t*) { cmplwi(c, 0, 3, 0); },
         {.cr = cr_field(0, 0, 0, 1, 0)}},
        {"0x80000000 against 1: signed less",
         {.r = {{3, 0x80000000}, {4, 1}}},
         [](GuestContext* c, uint8_t*) { cmpw(c, 0, 3, 4); },
         {.cr = cr_field(0, 1, 0, 0, 0)}},
        {"0x80000000 against 1: unsigned greater",
         {.r = {{3, 0x80000000}, {4, 1}}},
         [](GuestContext* c, uint8_t*) { cmplw(c, 0, 3, 4); },
         {.cr = cr_field(0, 0, 1, 0, 0)}},
        {"a compare into cr7 writes only cr7 and copies xer_so",
         {.r = {{3, 5}}, .cr = cr_field(0, 1, 1, 1, 1)},
         [](GuestContext* c, uint8_t*) {
             // xer_so is raised only around the compare, since a case can't list it and it must be
             // back at 0 for the final check. 5 against 6 gives lt, and so follows xer_so. cr0
             // starts as all ones and isn't listed in the result, so it must survive.
             c->xer_so = 1;
             cmpwi(c, 7, 3, 6);
             c->xer_so = 0;
         },
         {.cr = cr_field(7, 1, 0, 0, 1)}},
        {"every field of a compare is overwritten",
         {.r = {{3, 9}}, .cr = cr_field(0, 1, 1, 1, 1)},
         [](GuestContext* c, uint8_t*) { cmpwi(c, 0, 3, 9); },
         {.cr = cr_field(0, 0, 0, 1, 0)}},
    });
}

// A record form compares its 32-bit result with 0 as a signed number and puts the outcome in cr0.
// That is why 0x7FFFFFFF + 1 is expected to report lt: the wrapped result 0x80000000 is negative,
// whatever the true sum was.
TEST(OpsCr, RecordForms) {
    run_cases({
        {"add. wrapping to 0x80000000",
         {.r = {{3, 0x7FFFFFFF}, {4, 1}}},
         [](GuestContext* c, uint8_t*) { add_rc(c, 5, 3, 4); },
         {.r = {{5, 0x80000000}}, .cr = cr_field(0, 1, 0, 0, 0)}},
        {"andi. 1 of an odd value",
         {.r = {{3, 7}}},
         [](GuestContext* c, uint8_t*) { andi_rc(c, 5, 3, 1); },
         {.r = {{5, 1}}, .cr = cr_field(0, 0, 1, 0, 0)}},
        {"andi. 1 of an even value",
         {.r = {{3, 6}}},
         [](GuestContext* c, uint8_t*) { andi_rc(c, 5, 3, 1); },
         {.r = {{5, 0}}, .cr = cr_field(0, 0, 0, 1, 0)}},
        {"andis. keeps the high half",
         {.r = {{3, 0x8001FFFF}}},
         [](GuestContext* c, uint8_t*) { andis_rc(c, 5, 3, 0x8000); },
         {.r = {{5, 0x80000000}}, .cr = cr_field(0, 1, 0, 0, 0)}},
        {"mr. of a negative value",
         {.r = {{3, 0xFFFFFFF0}}},
         [](GuestContext* c, uint8_t*) { mr_rc(c, 5, 3); },
         {.r = {{5, 0xFFFFFFF0}}, .cr = cr_field(0, 1, 0, 0, 0)}},
        {"subf. to zero",
         {.r = {{3, 42}, {4, 42}}},
         [](GuestContext* c, uint8_t*) { subf_rc(c, 5, 3, 4); },
         {.r = {{5, 0}}, .cr = cr_field(0, 0, 0, 1, 0)}},
        {"rlwinm. as a bit test",
         {.r = {{3, 0x00000004}}},
         [](GuestContext* c, uint8_t*) { rlwinm_rc(c, 5, 3, 0, 29, 29); },
         {.r = {{5, 4}}, .cr = cr_field(0, 0, 1, 0, 0)}},
        {"extsb. of 0x80",
         {.r = {{3, 0x12345680}}},
         [](GuestContext* c, uint8_t*) { extsb_rc(c, 5, 3); },
         {.r = {{5, 0xFFFFFF80}}, .cr = cr_field(0, 1, 0, 0, 0)}},
        {"and. and or. ",
         {.r = {{3, 0xF0}, {4, 0x0F}}},
         [](GuestContext* c, uint8_t*) {
             // The two results disagree on purpose: 0xF0 & 0x0F is 0 and sets eq, then the or
             // gives 0xFF and sets gt. The expected cr0 has gt alone, so the second instruction
             // must also clear the eq left by the first.
             and_rc(c, 5, 3, 4);
             or_rc(c, 6, 3, 4);
         },
         {.r = {{5, 0}, {6, 0xFF}}, .cr = cr_field(0, 0, 1, 0, 0)}},
        {"the so byte of a record form is xer_so",
         {.r = {{3, 1}}},
         [](GuestContext* c, uint8_t*) {
             // Set and restored inside the operation, as in the compare case, so that only the
             // copy in cr0 remains to be seen.
             c->xer_so = 1;
             mr_rc(c, 5, 3);
             c->xer_so = 0;
         },
         {.r = {{5, 1}}, .cr = cr_field(0, 0, 1, 0, 1)}},
    });
}

// cr[n] lands in bit 31 - n of the packed word, counting bit 0 as the lowest. So cr[1] gives
// 0x40000000 and cr[6] gives 0x02000000, together 0x42000000. The second case sets at least one
// byte in each of the eight fields, so swapped fields or a reversed nibble would change the
// result.
TEST(OpsCr, MoveFromCrAndCrBits) {
    run_cases({
        {"cr0 = (0, 1, 0, 0) and cr[6] = 1 gives 0x42000000",
         {.cr = {{1, 1}, {6, 1}}},
         [](GuestContext* c, uint8_t*) { mfcr(c, 3); },
         {.r = {{3, 0x42000000}}}},
        {"each field packs into its nibble, cr7.so in bit 0",
         {.cr = {{0, 1}, {7, 1}, {9, 1}, {14, 1}, {16, 1}, {23, 1}, {25, 1}, {30, 1}, {31, 1}}},
         [](GuestContext* c, uint8_t*) { mfcr(c, 3); },
         {.r = {{3, 0x81428143}}}},
        {"crset 6 then mfcr; crclr 6 clears it again",
         {},
         [](GuestContext* c, uint8_t*) {
             // The first mfcr goes to r3 and the second to r4, which keeps both states visible. As
             // cr[6] ends at 0 again, the case lists no condition bits in its result.
             crset(c, 6);
             mfcr(c, 3);
             crclr(c, 6);
             mfcr(c, 4);
         },
         {.r = {{3, 0x02000000}, {4, 0}}}},
        {"cmpw then mfcr and rlwinm extracts gt as 0 or 1",
         {.r = {{3, 5}, {4, 2}}},
         [](GuestContext* c, uint8_t*) {
             // 5 is greater than 2, so cr[1] is set and mfcr yields 0x40000000. Rotating left by 2
             // carries that bit round to the lowest place, and the mask 31..31 drops everything
             // else, leaving 1.
             cmpw(c, 0, 3, 4);
             mfcr(c, 5);
             rlwinm(c, 5, 5, 2, 31, 31);
         },
         {.r = {{5, 1}}, .cr = cr_field(0, 0, 1, 0, 0)}},
    });
    // A value-initialised record has all condition bytes 0, unlike one whose fields were never
    // set. It must pack to 0, and its xer_so of 0 is what the compare copies into cr[3].
    GuestContext fresh{};
    EXPECT_EQ(pack_cr(&fresh), 0u);
    cmpwi(&fresh, 0, 3, 0);
    EXPECT_EQ(fresh.cr[3], 0) << "a fresh record's first compare has so = 0";
}

// CA is the carry out of a 32-bit unsigned addition. Subtraction works as ~rA + rB + 1, so CA = 1
// means that no borrow occurred: 77 - 77 sets it and 77 - 78 clears it. Many cases that expect 0
// start from ca = 1, so a helper that forgot to write the flag would fail them.
TEST(OpsCr, Carries) {
    run_cases({
        {"addic -12044 of 0x10120000 carries",
         {.r = {{3, 0x10120000}}},
         [](GuestContext* c, uint8_t*) { addic(c, 4, 3, -12044); },
         {.r = {{4, 0x1011D0F4}}, .ca = 1}},
        {"addic -12044 of 100 does not",
         {.r = {{3, 100}}, .ca = 1},
         [](GuestContext* c, uint8_t*) { addic(c, 4, 3, -12044); },
         {.r = {{4, uint32_t(100 - 12044)}}, .ca = 0}},
        {"lis + addic builds a constant with its carry",
         {},
         [](GuestContext* c, uint8_t*) {
             // The immediate is sign-extended, so adding -29052 to 0x10130000 gives 0x10128E84 and
             // wraps past 32 bits. A negative immediate therefore carries whenever the register is
             // at least as large as its magnitude.
             lis(c, 3, 0x1013);
             addic(c, 3, 3, -29052);
         },
         {.r = {{3, 0x10128E84}}, .ca = 1}},
        {"lis + addic without carry",
         {.ca = 1},
         [](GuestContext* c, uint8_t*) {
             // A positive immediate added to 0x103D0000 stays within 32 bits, so the CA of 1 that
             // the case starts with must be cleared.
             lis(c, 3, 0x103D);
             addic(c, 3, 3, 0x6100);
         },
         {.r = {{3, 0x103D6100}}, .ca = 0}},
        {"addic. records",
         {.r = {{3, 1}}},
         [](GuestContext* c, uint8_t*) { addic_rc(c, 3, 3, -1); },
         {.r = {{3, 0}}, .cr = cr_field(0, 0, 0, 1, 0), .ca = 1}},
        {"addc carries out of bit 31",
         {.r = {{3, 0xFFFFFFFF}, {4, 2}}},
         [](GuestContext* c, uint8_t*) { addc(c, 5, 3, 4); },
         {.r = {{5, 1}}, .ca = 1}},
        {"subfc with rA = rB: no borrow",
         {.r = {{3, 77}, {4, 77}}},
         [](GuestContext* c, uint8_t*) { subfc(c, 5, 3, 4); },
         {.r = {{5, 0}}, .ca = 1}},
        {"subfc with rA = rB + 1 borrows",
         {.r = {{3, 78}, {4, 77}}, .ca = 1},
         [](GuestContext* c, uint8_t*) { subfc(c, 5, 3, 4); },
         {.r = {{5, 0xFFFFFFFF}}, .ca = 0}},
        {"subfic 0 of 0",
         {.r = {{3, 0}}},
         [](GuestContext* c, uint8_t*) { subfic(c, 5, 3, 0); },
         {.r = {{5, 0}}, .ca = 1}},
        {"subfic 0 of 5",
         {.r = {{3, 5}}, .ca = 1},
         [](GuestContext* c, uint8_t*) { subfic(c, 5, 3, 0); },
         {.r = {{5, 0xFFFFFFFB}}, .ca = 0}},
        {"subfic 4 of 4 and of 5",
         {.r = {{3, 4}, {4, 5}}},
         [](GuestContext* c, uint8_t*) {
             // The first subtraction is 4 - 4, with no borrow. Its CA is saved in r6 before the
             // second, 4 - 5, overwrites the flag with 0.
             subfic(c, 5, 3, 4);
             c->r[6] = c->xer_ca;
             subfic(c, 7, 4, 4);
         },
         {.r = {{5, 0}, {6, 1}, {7, 0xFFFFFFFF}}, .ca = 0}},
        {"subfic -1 of 5 sign-extends the immediate",
         {.r = {{3, 5}}},
         [](GuestContext* c, uint8_t*) { subfic(c, 5, 3, -1); },
         {.r = {{5, 0xFFFFFFFA}}, .ca = 1}},
        {"adde 0xFFFFFFFF + 0 + CA",
         {.r = {{3, 0xFFFFFFFF}, {4, 0}}, .ca = 1},
         [](GuestContext* c, uint8_t*) { adde(c, 5, 3, 4); },
         {.r = {{5, 0}}, .ca = 1}},
        {"addze with CA = 0 keeps rA",
         {.r = {{3, 0xFFFFFFFF}}},
         [](GuestContext* c, uint8_t*) { addze(c, 5, 3); },
         {.r = {{5, 0xFFFFFFFF}}, .ca = 0}},
        {"addze 0xFFFFFFFF with CA = 1",
         {.r = {{3, 0xFFFFFFFF}}, .ca = 1},
         [](GuestContext* c, uint8_t*) { addze(c, 5, 3); },
         {.r = {{5, 0}}, .ca = 1}},
        {"subfze 0 with CA = 1",
         {.r = {{3, 0}}, .ca = 1},
         [](GuestContext* c, uint8_t*) { subfze(c, 5, 3); },
         {.r = {{5, 0}}, .ca = 1}},
        {"subfze 1 with CA = 1",
         {.r = {{3, 1}}, .ca = 1},
         [](GuestContext* c, uint8_t*) { subfze(c, 5, 3); },
         {.r = {{5, 0xFFFFFFFF}}, .ca = 0}},
        {"subfe rD,rX,rX gives 0xFFFFFFFF from CA = 0",
         {.r = {{3, 1234}}},
         [](GuestContext* c, uint8_t*) { subfe(c, 5, 3, 3); },
         {.r = {{5, 0xFFFFFFFF}}, .ca = 0}},
        {"subfe rD,rX,rX gives 0 from CA = 1",
         {.r = {{3, 1234}}, .ca = 1},
         [](GuestContext* c, uint8_t*) { subfe(c, 5, 3, 3); },
         {.r = {{5, 0}}, .ca = 1}},
        {"64-bit add on pairs: addc low, adde high",
         {.r = {{3, 0x00000001}, {4, 0xFFFFFFFF}, {5, 0x00000002}, {6, 0x00000001}}},
         [](GuestContext* c, uint8_t*) {
             // The low halves must go first, because adde takes in the carry they produce.
             // 0xFFFFFFFF + 1 gives 0 with CA = 1, and the high halves then give 1 + 2 + 1 = 4
             // with no carry.
             addc(c, 8, 4, 6);
             adde(c, 7, 3, 5);
         },
         {.r = {{7, 0x00000004}, {8, 0}}, .ca = 0}},
        {"64-bit subtract on pairs: subfc low, subfe high",
         {.r = {{3, 0x00000001}, {4, 0x00000000}, {5, 0x00000000}, {6, 0x00000001}}},
         [](GuestContext* c, uint8_t*) {
             // The low halves compute 0 - 1, giving 0xFFFFFFFF and CA = 0 for the borrow. The high
             // halves then compute 1 - 0 less that borrow, which is 0, and end with CA = 1.
             subfc(c, 8, 6, 4);
             subfe(c, 7, 5, 3);
         },
         {.r = {{7, 0}, {8, 0xFFFFFFFF}}, .ca = 1}},
    });
}

TEST(OpsCr, NonZeroIdiom) {
    // addic r0,rX,-1 ; subfe rD,r0,rX  yields rD = (rX != 0).
    for (uint32_t x : {0u, 1u, 2u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        // A new record for each value, so that no carry or register is left over from the previous
        // pass.
        GuestContext c{};
        c.r[3] = x;
        opaque(&c);
        // Adding -1 carries for every x except 0, so CA already holds the answer at this point.
        addic(&c, 0, 3, -1);
        // This computes ~(x - 1) + x + CA, which reduces to CA. For x = 2 that is ~1 + 2 + 1 = 1
        // after wrapping; for x = 0 it is ~0xFFFFFFFF + 0 + 0 = 0. The carry must reach this step
        // unchanged.
        subfe(&c, 4, 0, 3);
        EXPECT_EQ(c.r[4], x != 0 ? 1u : 0u) << std::hex << x;
    }
}

}  // namespace
