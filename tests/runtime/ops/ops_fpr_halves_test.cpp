// Floating-point register halves: which half each instruction writes, the raw exchange of
// ps_merge10, and the save and restore sequence of a callee-saved register.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "runtime/guest_ops.h"
#include "tests/runtime/ops/ops_cases.h"
#include "tests/runtime/ops/ops_guest_area.h"

using namespace tnrx::ops;
using namespace ops_test;

namespace {

// Runs guest floating-point helpers on registers that hold two doubles, ps0 and ps1, and checks
// which half each one writes or reads. Results are compared as bit patterns except for one NaN, so
// a quieted NaN, a flushed denormal or a lost sign of zero counts as a failure. The table cases go
// through the fixture, which clears guest memory before each. The later tests drive a context
// directly, first through ps_merge10 alone and then through the store, exchange, store sequence
// and its reload.
constexpr uint64_t kSignallingNaN = 0x7FF0000000000001;
// Zero exponent with all 52 fraction bits set, the largest denormal double. Flushing it to zero
// would show at once.
constexpr uint64_t kDoubleDenormal = 0x000FFFFFFFFFFFFF;
// The lfd case gives f1 no starting value yet expects this in ps1, so it has to match what
// run_case puts there beforehand.
constexpr double kF1Ps1 = -2001.5;

class OpsFprHalves : public ::testing::Test {
protected:
    // One page covers both the operands at 0x100 and the save slot at 0x810. An access outside it
    // faults, since the rest of the area stays PROT_NONE.
    void SetUp() override { area.commit(0, 0x1000); }
    void run(const std::vector<Case>& cases) {
        for (const Case& k : cases) {
            area.clear();
            run_case(k, area.mem());
        }
    }
    GuestArea area;
};

// 1.25f at 0x100, which the cases load with lfs.
State loaded_single(State s) {
    // Most significant byte first. The lfd case reads these bytes plus four cleared ones, hence
    // its 0x3FA0000000000000.
    s.mem.push_back({0x100, {0x3F, 0xA0, 0x00, 0x00}});
    return s;
}

TEST_F(OpsFprHalves, WhichHalfEachInstructionWrites) {
    const uint64_t l = bits(1.25);
    // f2 and f3 have 0 in ps1 and f6 has 9.0, so an instruction that also copied the source's ps1
    // would not leave 1.25 behind.
    const State in = loaded_single({.f = {{2, bits(3.0), 0}, {3, bits(0.5), 0}, {6, bits(-7.0), bits(9.0)}}});
    run({
        {"lfs then fadd: ps1 keeps the loaded single",
         in,
         [](GuestContext* c, uint8_t* m) {
             lfs(c, m, 1, 0, 0x100);
             fadd(c, 1, 2, 3);
         },
         {.f = {{1, bits(3.5), l}}}},
        {"lfs then fmr",
         in,
         [](GuestContext* c, uint8_t* m) {
             lfs(c, m, 1, 0, 0x100);
             fmr(c, 1, 2);
         },
         {.f = {{1, bits(3.0), l}}}},
        {"lfs then fneg, fabs, fnabs",
         in,
         [](GuestContext* c, uint8_t* m) {
             lfs(c, m, 1, 0, 0x100);
             fneg(c, 1, 2);
             fabs(c, 1, 1);
             fnabs(c, 1, 1);
         },
         {.f = {{1, bits(-3.0), l}}}},
        {"lfs then fsel",
         in,
         [](GuestContext* c, uint8_t* m) {
             lfs(c, m, 1, 0, 0x100);
             // f2 is 3.0, which is not below zero, so f3 (0.5) is chosen over f6 (-7.0).
             fsel(c, 1, 2, 3, 6);
         },
         {.f = {{1, bits(0.5), l}}}},
        {"lfs then fctiwz",
         in,
         [](GuestContext* c, uint8_t* m) {
             lfs(c, m, 1, 0, 0x100);
             // The integer 3 goes in the low word of ps0, under 0xFFF80000.
             fctiwz(c, 1, 2);
         },
         {.f = {{1, 0xFFF8000000000003, l}}}},
        {"lfs then fmadd, fsub, fmul, fdiv keep ps1",
         in,
         [](GuestContext* c, uint8_t* m) {
             lfs(c, m, 1, 0, 0x100);
             fmadd(c, 1, 2, 3, 3);  // 2.0
             fsub(c, 1, 1, 3);      // 1.5
             fmul(c, 1, 1, 2);      // 4.5
             fdiv(c, 1, 1, 3);      // 9.0
         },
         {.f = {{1, bits(9.0), l}}}},
        {"lfs f13 then fmr f13,f6 holds (f6.ps0, the loaded single)",
         in,
         [](GuestContext* c, uint8_t* m) {
             lfs(c, m, 13, 0, 0x100);
             fmr(c, 13, 6);
         },
         {.f = {{13, bits(-7.0), l}}}},
        {"single results write both halves",
         in,
         [](GuestContext* c, uint8_t*) {
             fmuls(c, 1, 2, 3);
             fadds(c, 5, 2, 3);
         },
         {.f = {{1, bits(1.5), bits(1.5)}, {5, bits(3.5), bits(3.5)}}}},
        {"frsp writes both halves",
         in,
         [](GuestContext* c, uint8_t*) { frsp(c, 1, 6); },
         {.f = {{1, bits(-7.0), bits(-7.0)}}}},
        {"lfd changes ps0 only",
         in,
         [](GuestContext* c, uint8_t* m) { lfd(c, m, 1, 0, 0x100); },
         {.f = {{1, 0x3FA0000000000000, bits(kF1Ps1)}}}},
        {"stores read ps0 only",
         {.f = {{1, bits(2.0), bits(-1.0)}}},
         [](GuestContext* c, uint8_t* m) {
             // A store that took ps1 (-1.0) would begin with 0xBF instead of 0x40.
             stfs(c, m, 1, 0, 0x100);
             stfd(c, m, 1, 0, 0x108);
         },
         {.mem = {{0x100, {0x40, 0, 0, 0}}, {0x108, {0x40, 0, 0, 0, 0, 0, 0, 0}}}}},
    });
}

TEST(OpsFprHalvesMerge, ExchangeIsBitExact) {
    GuestContext c{};
    c.f[31].ps0 = from_bits(kSignallingNaN);
    c.f[31].ps1 = from_bits(kDoubleDenormal);
    opaque(&c);
    ps_merge10(&c, 31, 31, 31);
    opaque(&c);
    EXPECT_EQ(bits(c.f[31].ps0), kDoubleDenormal);
    EXPECT_EQ(bits(c.f[31].ps1), kSignallingNaN);
    ps_merge10(&c, 31, 31, 31);
    opaque(&c);
    EXPECT_EQ(bits(c.f[31].ps0), kSignallingNaN);
    EXPECT_EQ(bits(c.f[31].ps1), kDoubleDenormal);

    // The general form takes fA's ps1 and fB's ps0, both read before fD is written.
    c.f[1] = {from_bits(1), from_bits(2)};
    c.f[2] = {from_bits(3), from_bits(4)};
    opaque(&c);
    // fD is also fB here: writing ps0 first would make ps1 2 instead of 3.
    ps_merge10(&c, 2, 1, 2);
    EXPECT_EQ(bits(c.f[2].ps0), 2u);
    EXPECT_EQ(bits(c.f[2].ps1), 3u);
}

// The prologue and epilogue steps for fN with its slot at S: stfd, ps_merge10, stfs S+8;
// later lfs S+8, lfd S.
void save_f31(GuestContext* c, uint8_t* m) {
    stfd(c, m, 31, 1, 0x10);
    // stfs stores only ps0, so ps1 has to be moved there, and only after stfd has saved the old
    // ps0.
    ps_merge10(c, 31, 31, 31);
    stfs(c, m, 31, 1, 0x18);
}
void restore_f31(GuestContext* c, uint8_t* m) {
    // lfs writes both halves, so it must come before lfd, which then replaces ps0 alone.
    lfs(c, m, 31, 1, 0x18);
    lfd(c, m, 31, 1, 0x10);
}

TEST_F(OpsFprHalves, SaveAndRestoreSequence) {
    struct Pair {
        const char* what;
        uint64_t ps0, ps1, want_ps1;
    };
    const std::vector<Pair> table = {
        {"a double and a single come back bit for bit", bits(std::numbers::pi), bits(1.5), bits(1.5)},
        {"a signalling NaN in ps0 is untouched", kSignallingNaN, bits(-0.0), bits(-0.0)},
        {"a denormal ps0 is kept", kDoubleDenormal, bits(0x1p-149), bits(0x1p-149)},
        {"a double ps1 comes back rounded to single", bits(1.0), bits(0.1), bits(double(0.1f))},
        {"a ps1 tie rounds to even", bits(1.0), bits(1.0 + 0x1p-24), bits(1.0)},
        {"a fresh register keeps +0.0 in both halves", 0, 0, 0},
    };
    for (const Pair& p : table) {
        SCOPED_TRACE(p.what);
        area.clear();
        GuestContext c{};
        // Puts the slot at 0x810: the double fills 0x810-0x817 and the single 0x818-0x81B.
        c.r[1] = 0x800;
        c.f[31] = {from_bits(p.ps0), from_bits(p.ps1)};
        opaque(&c);
        save_f31(&c, area.mem());
        c.f[31] = {123.0, 456.0};  // the body uses it as scratch
        opaque(&c);
        restore_f31(&c, area.mem());
        opaque(&c);
        EXPECT_EQ(bits(c.f[31].ps0), p.ps0);
        EXPECT_EQ(bits(c.f[31].ps1), p.want_ps1);
        for (uint32_t ea = 0x81C; ea < 0x820; ++ea)
            EXPECT_EQ(area.mem()[ea], 0) << "bytes 12-15 of the slot are never written";
    }

    // A NaN in ps1 comes back as a NaN.
    area.clear();
    GuestContext c{};
    c.r[1] = 0x800;
    c.f[31] = {1.0, std::nan("")};
    opaque(&c);
    save_f31(&c, area.mem());
    // f31 still holds the exchanged halves at this point, so both checks below depend on the
    // reload.
    restore_f31(&c, area.mem());
    EXPECT_TRUE(std::isnan(c.f[31].ps1));
    EXPECT_EQ(c.f[31].ps0, 1.0);
}

}  // namespace
