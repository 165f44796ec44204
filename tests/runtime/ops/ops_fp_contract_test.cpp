// Guest code must never fuse a separate multiply and add: this program is built with FMA
// instructions available (-mfma), so only -ffp-contract=off in the guest flags keeps fmul
// followed by fadd, and a plain a*b+c, rounded twice. The values make the two differ:
// (1 + 2^-30)^2 - (1 + 2^-29) is 2^-60 exactly but 0 after rounding the product.
#include <gtest/gtest.h>

#include "runtime/guest_ops.h"
#include "tests/runtime/ops/ops_cases.h"

using namespace tnrx::ops;
using namespace ops_test;

namespace {

constexpr double kA = 1.0 + 0x1p-30;
constexpr double kSum = 1.0 + 0x1p-29;

[[gnu::noinline]] double plain_multiply_add(double a, double b, double c) { return a * b + c; }

class OpsFpContract : public ::testing::Test {
protected:
    void SetUp() override {
        if (!__builtin_cpu_supports("fma")) GTEST_SKIP() << "host has no FMA instructions";
    }
};

TEST_F(OpsFpContract, SeparateMultiplyAndAddRoundTwice) {
    GuestContext c{};
    c.f[2].ps0 = kA;
    c.f[3].ps0 = kA;
    c.f[4].ps0 = -kSum;
    c.f[5].ps0 = kSum;
    opaque(&c);
    fmul(&c, 1, 2, 3);  // fmul f1,f2,f3
    fadd(&c, 1, 1, 4);  // fadd f1,f1,f4
    fmul(&c, 6, 2, 3);
    fsub(&c, 6, 6, 5);
    fmul(&c, 7, 2, 3);
    fsub(&c, 7, 5, 7);
    opaque(&c);
    EXPECT_EQ(bits(c.f[1].ps0), bits(0.0)) << "fmul + fadd was fused";
    EXPECT_EQ(bits(c.f[6].ps0), bits(0.0)) << "fmul + fsub was fused";
    EXPECT_EQ(bits(c.f[7].ps0), bits(0.0)) << "fsub of a product was fused";

    volatile double a = kA, s = -kSum;
    EXPECT_EQ(plain_multiply_add(a, a, s), 0.0) << "a*b+c was contracted";
}

TEST_F(OpsFpContract, MultiplyAddFamilyIsFused) {
    GuestContext c{};
    c.f[2].ps0 = kA;
    c.f[3].ps0 = kA;
    c.f[4].ps0 = -kSum;
    opaque(&c);
    fmadd(&c, 1, 2, 3, 4);
    opaque(&c);
    EXPECT_EQ(c.f[1].ps0, 0x1p-60);
}

}  // namespace
