// A fixture translation in the form the recompiler emits, one helper per guest instruction:
// frames built with stwu and stwux, the return address carried through r0, a register-save
// ladder, shared entry and exit routines, and floating-point save slots. After the outermost
// call r1, r14-r31, f14-f31 (ps1 as a single) and lr are as the caller left them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "runtime/guest_ops.h"
#include "tests/runtime/ops/ops_cases.h"
#include "tests/runtime/ops/ops_guest_area.h"

using namespace tnrx::ops;
using namespace ops_test;

namespace {

// Control transfers are written as the plain record writes and host calls they become:
// mflr/mtlr copy between r0 and lr, bl sets lr and calls, b is a tail call, blr a return.
void guest_02001000(GuestContext* ctx, uint8_t* mem);
void guest_02001100(GuestContext* ctx, uint8_t* mem);
void guest_02001300(GuestContext* ctx, uint8_t* mem);
void guest_02001380(GuestContext* ctx, uint8_t* mem);
void guest_02001400(GuestContext* ctx, uint8_t* mem);
void guest_02001410(GuestContext* ctx, uint8_t* mem);
void guest_02001480(GuestContext* ctx, uint8_t* mem);
void guest_02001484(GuestContext* ctx, uint8_t* mem);
void guest_02001488(GuestContext* ctx, uint8_t* mem);
void guest_0200148c(GuestContext* ctx, uint8_t* mem);

// Saves r28-r31 through the ladder, calls 0x02001100 with r3 and f1, restores with lmw.
void guest_02001000(GuestContext* ctx, uint8_t* mem) {
    ctx->r[0] = ctx->lr;        // mflr r0
    or_(ctx, 11, 1, 1);         // mr r11,r1
    stwu(ctx, mem, 1, 1, -32);  // stwu r1,-32(r1)
    ctx->lr = 0x02001010;       // bl 0x02001480
    guest_02001480(ctx, mem);
    li(ctx, 28, -1);  // li r28,-1 ... the body clobbers what it saved
    li(ctx, 29, -1);
    li(ctx, 30, -1);
    li(ctx, 31, -1);
    ctx->lr = 0x02001020;  // bl 0x02001100
    guest_02001100(ctx, mem);
    addi(ctx, 11, 1, 32);        // addi r11,r1,32
    lmw(ctx, mem, 28, 11, -16);  // lmw r28,-16(r11)
    lwz(ctx, mem, 0, 11, 4);     // lwz r0,4(r11)
    ctx->lr = ctx->r[0];         // mtlr r0
    or_(ctx, 1, 11, 11);         // mr r1,r11
}  // blr

// Saves f31, f30 (stfd, ps_merge10, stfs) and r30-r31 (stmw); returns r3 + 7 and
// f1 + single(2 * f1), using f31 and f30 across a call.
void guest_02001100(GuestContext* ctx, uint8_t* mem) {
    stwu(ctx, mem, 1, 1, -64);    // stwu r1,-64(r1)
    ctx->r[0] = ctx->lr;          // mflr r0
    stw(ctx, mem, 0, 1, 68);      // stw r0,68(r1)
    stfd(ctx, mem, 31, 1, 48);    // stfd f31,48(r1)
    ps_merge10(ctx, 31, 31, 31);  // ps_merge10 f31,f31,f31
    stfs(ctx, mem, 31, 1, 56);    // stfs f31,56(r1)
    stfd(ctx, mem, 30, 1, 32);    // stfd f30,32(r1)
    ps_merge10(ctx, 30, 30, 30);  // ps_merge10 f30,f30,f30
    stfs(ctx, mem, 30, 1, 40);    // stfs f30,40(r1)
    stmw(ctx, mem, 30, 1, 24);    // stmw r30,24(r1)
    fmr(ctx, 31, 1);              // fmr f31,f1
    fadds(ctx, 30, 31, 31);       // fadds f30,f31,f31
    or_(ctx, 31, 3, 3);           // mr r31,r3
    li(ctx, 30, 7);               // li r30,7
    ctx->lr = 0x0200113c;         // bl 0x02001300
    guest_02001300(ctx, mem);
    fadd(ctx, 1, 31, 30);      // fadd f1,f31,f30
    add(ctx, 3, 31, 30);       // add r3,r31,r30
    lfs(ctx, mem, 31, 1, 56);  // lfs f31,56(r1)
    lfd(ctx, mem, 31, 1, 48);  // lfd f31,48(r1)
    lfs(ctx, mem, 30, 1, 40);  // lfs f30,40(r1)
    lfd(ctx, mem, 30, 1, 32);  // lfd f30,32(r1)
    lmw(ctx, mem, 30, 1, 24);  // lmw r30,24(r1)
    lwz(ctx, mem, 0, 1, 68);   // lwz r0,68(r1)
    ctx->lr = ctx->r[0];       // mtlr r0
    addi(ctx, 1, 1, 64);       // addi r1,r1,64
}  // blr

// Leaves its frame to the shared entry and exit routines.
void guest_02001300(GuestContext* ctx, uint8_t* mem) {
    ctx->r[0] = ctx->lr;   // mflr r0
    ctx->lr = 0x02001308;  // bl 0x02001400
    guest_02001400(ctx, mem);
    ctx->lr = 0x0200130c;  // bl 0x02001380
    guest_02001380(ctx, mem);
    return guest_02001410(ctx, mem);  // b 0x02001410
}

// A 16-byte-aligned frame (stwux), f31 saved from r11 and used as scratch.
void guest_02001380(GuestContext* ctx, uint8_t* mem) {
    ctx->r[0] = ctx->lr;            // mflr r0
    stw(ctx, mem, 0, 1, 4);         // stw r0,4(r1)
    or_(ctx, 11, 1, 1);             // mr r11,r1
    stwu(ctx, mem, 1, 1, -48);      // stwu r1,-48(r1)
    rlwinm(ctx, 12, 1, 0, 28, 31);  // clrlwi r12,r1,28
    neg(ctx, 12, 12);               // neg r12,r12
    stwux(ctx, mem, 11, 1, 12);     // stwux r11,r1,r12
    stfd(ctx, mem, 31, 11, -16);    // stfd f31,-16(r11)
    ps_merge10(ctx, 31, 31, 31);    // ps_merge10 f31,f31,f31
    stfs(ctx, mem, 31, 11, -8);     // stfs f31,-8(r11)
    fneg(ctx, 31, 1);               // fneg f31,f1
    fctiwz(ctx, 31, 31);            // fctiwz f31,f31
    li(ctx, 3, -1);                 // li r3,-1
    lfs(ctx, mem, 31, 11, -8);      // lfs f31,-8(r11)
    lfd(ctx, mem, 31, 11, -16);     // lfd f31,-16(r11)
    lwz(ctx, mem, 0, 11, 4);        // lwz r0,4(r11)
    ctx->lr = ctx->r[0];            // mtlr r0
    or_(ctx, 1, 11, 11);            // mr r1,r11
}  // blr

// Shared entry routine, called right after mflr r0.
void guest_02001400(GuestContext* ctx, uint8_t* mem) {
    stwu(ctx, mem, 1, 1, -8);  // stwu r1,-8(r1)
    stw(ctx, mem, 0, 1, 12);   // stw r0,12(r1)
}  // blr

// Shared exit routine, reached by a branch: returns straight to the function's caller.
void guest_02001410(GuestContext* ctx, uint8_t* mem) {
    lwz(ctx, mem, 0, 1, 12);  // lwz r0,12(r1)
    addi(ctx, 1, 1, 8);       // addi r1,r1,8
    ctx->lr = ctx->r[0];      // mtlr r0
}  // blr

// Register-save ladder from r11: each entry stores one register and runs on into the next.
void guest_02001480(GuestContext* ctx, uint8_t* mem) {
    stw(ctx, mem, 28, 11, -16);  // stw r28,-16(r11)
    return guest_02001484(ctx, mem);
}
void guest_02001484(GuestContext* ctx, uint8_t* mem) {
    stw(ctx, mem, 29, 11, -12);  // stw r29,-12(r11)
    return guest_02001488(ctx, mem);
}
void guest_02001488(GuestContext* ctx, uint8_t* mem) {
    stw(ctx, mem, 30, 11, -8);  // stw r30,-8(r11)
    return guest_0200148c(ctx, mem);
}
void guest_0200148c(GuestContext* ctx, uint8_t* mem) {
    stw(ctx, mem, 31, 11, -4);  // stw r31,-4(r11)
    stw(ctx, mem, 0, 11, 4);    // stw r0,4(r11)
    ctx->r[31] = ctx->lr;       // mflr r31
}  // blr

constexpr uint32_t kStackTop = 0x600FFFE0;
constexpr uint32_t kCallerLr = 0x02000ABC;

class OpsFrame : public ::testing::Test {
protected:
    void SetUp() override { area.commit(0x600F0000, 0x10000); }
    uint32_t word(uint32_t ea) { return load_u32(area.mem(), ea); }

    GuestArea area;
};

// The caller's preserved registers: distinct integers, doubles in ps0 and singles in ps1.
GuestContext caller_context() {
    GuestContext c{};
    c.r[1] = kStackTop;
    c.r[3] = 35;
    c.f[1].ps0 = 2.5;
    c.lr = kCallerLr;
    for (unsigned i = 14; i < 32; ++i) {
        c.r[i] = 0x1000u * i + 0xABC;
        c.f[i].ps0 = std::numbers::pi * i;
        c.f[i].ps1 = double(1.0f / float(i));
    }
    c.f[30].ps0 = from_bits(0x7FF0000000000001);  // a signalling NaN passes through the slots
    c.f[31].ps1 = double(0x1p-140f);              // so does a single denormal
    return c;
}

TEST_F(OpsFrame, CalleesKeepTheContract) {
    const GuestContext before = caller_context();
    GuestContext ctx = before;
    guest_02001000(&ctx, area.mem());

    EXPECT_EQ(ctx.r[1], kStackTop);
    EXPECT_EQ(ctx.lr, kCallerLr);
    for (unsigned i = 14; i < 32; ++i) {
        EXPECT_EQ(ctx.r[i], before.r[i]) << "r" << i;
        EXPECT_EQ(bits(ctx.f[i].ps0), bits(before.f[i].ps0)) << "f" << i << ".ps0";
        EXPECT_EQ(bits(ctx.f[i].ps1), bits(before.f[i].ps1)) << "f" << i << ".ps1";
    }
    EXPECT_EQ(ctx.r[3], 42u);
    EXPECT_EQ(ctx.f[1].ps0, 7.5);

    // The frames left in guest memory: back chains hold the old r1, return addresses sit at
    // the caller's r1 + 4, the aligned frame's back chain is the unaligned caller's r1.
    EXPECT_EQ(word(kStackTop + 4), kCallerLr);
    EXPECT_EQ(word(0x600FFFC0), kStackTop);
    EXPECT_EQ(word(0x600FFFC4), 0x02001020u);
    EXPECT_EQ(word(0x600FFF80), 0x600FFFC0u);
    EXPECT_EQ(word(0x600FFF84), 0x0200113Cu);
    EXPECT_EQ(word(0x600FFF78), 0x600FFF80u);
    EXPECT_EQ(word(0x600FFF7C), 0x0200130Cu);
    EXPECT_EQ(word(0x600FFF40), 0x600FFF78u);
    EXPECT_EQ(word(0x600FFFDC), before.r[31]) << "r31 saved just below the caller's r1";
}

TEST_F(OpsFrame, DoubleInTheSecondHalfComesBackAsSingle) {
    GuestContext ctx = caller_context();
    ctx.f[31].ps1 = 0.1;
    ctx.f[30].ps1 = std::nan("");
    guest_02001000(&ctx, area.mem());
    EXPECT_EQ(bits(ctx.f[31].ps1), bits(double(0.1f)));
    EXPECT_TRUE(std::isnan(ctx.f[30].ps1));
    EXPECT_EQ(bits(ctx.f[31].ps0), bits(std::numbers::pi * 31));
}

TEST_F(OpsFrame, FreshContextStaysZero) {
    GuestContext ctx{};
    ctx.r[1] = kStackTop;
    guest_02001000(&ctx, area.mem());
    EXPECT_EQ(ctx.lr, 0u);
    EXPECT_EQ(word(kStackTop + 4), 0u) << "the saved return address of a fresh entry is 0";
    EXPECT_EQ(ctx.r[1], kStackTop);
    for (unsigned i = 14; i < 32; ++i) {
        EXPECT_EQ(ctx.r[i], 0u) << "r" << i;
        EXPECT_EQ(bits(ctx.f[i].ps0), 0u) << "f" << i;
        EXPECT_EQ(bits(ctx.f[i].ps1), 0u) << "f" << i;
    }
}

}  // namespace
