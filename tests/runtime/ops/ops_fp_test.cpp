// Scalar floating point: double results in ps0 only, single results rounded once more and
// written to both halves, the fused multiply-add family, bit-exact sign operations and fsel,
// fctiwz with saturation and its upper word, fcmpu/fcmpo, and the host's default NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/guest_ops.h"
#include "tests/runtime/ops/ops_cases.h"

using namespace tnrx::ops;
using namespace ops_test;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr uint64_t kDefaultNaN = 0xFFF8000000000000;  // x86-64's invalid-operation result
// Differs from kDefaultNaN in the sign bit alone, so a result check can tell the two apart.
constexpr uint64_t kQuietNaN = 0x7FF8000000000000;
// The top mantissa bit is clear, which makes it signalling. The bit below it and the lowest bit
// are set so that a check can see which part of the payload survives.
constexpr uint64_t kSignallingNaN = 0x7FF4000000000001;
constexpr uint64_t kDenormal = 0x0000000000000001;     // 2^-1074
constexpr uint64_t kNegDenormal = 0x8000000000000001;  // -2^-1074
// f1's starting ps1 in the patterned record: what "ps1 unchanged" compares against.
constexpr double kF1Ps1 = -2001.5;

// The destination is f1; operands are f2 (a), f3 (c or b) and f4 (b of the multiply-adds).
Case binary(const char* what, double a, double b, Op op, uint64_t ps0, uint64_t ps1) {
    // Operands are passed as doubles but results as bit patterns, so that -0.0 and NaNs are told
    // apart exactly. f1 isn't among the inputs, so a double operation has to leave its patterned
    // ps1, kF1Ps1, in place, while a single operation has to replace it.
    return {what, {.f = {{2, bits(a), 0}, {3, bits(b), 0}}}, op, {.f = {{1, ps0, ps1}}}};
}
// The arguments follow the instruction's operand order a, c, b: the product is a * c and b is the
// term added or subtracted.
Case fused(const char* what, double a, double c, double b, Op op, uint64_t ps0, uint64_t ps1) {
    return {what, {.f = {{2, bits(a), 0}, {3, bits(c), 0}, {4, bits(b), 0}}}, op, {.f = {{1, ps0, ps1}}}};
}

// Double operations expect kF1Ps1 in the second half, single ones the same rounded value twice.
// The denormal cases sit at the edge of the single range: 2^-139 / 2^10 is 2^-149, the smallest
// single, and must not be flushed to 0, while 2^-150 lies halfway between that and 0 and rounds to
// the even 0.
TEST(OpsFp, Arithmetic) {
    // Exactly halfway between the singles 1.0 and 1 + 2^-23. Adding 2^-80 is lost when the sum is
    // rounded to double, and the tie then goes to 1.0; rounding once straight to single would have
    // given 1 + 2^-23.
    const double one_ulp24 = 1.0 + 0x1p-24;
    // Its square is 1 + 2^-29 + 2^-60, too long for a double. Taking away 1 + 2^-29 leaves 2^-60
    // if the operation is fused and 0 if the product is rounded first.
    const double near1 = 1.0 + 0x1p-30;
    // In the case about unrounded operands, (1 + 2^-24) + 2^-24 is 1 + 2^-23, which a single can
    // hold. Rounding the first operand to single beforehand would turn it into 1.0 and the sum
    // would tie back to 1.0. The negated forms flip the sign of the finished result, so 1 * 1 - 1
    // gives +0.0 and then -0.0.
    run_cases({
        binary(
            "fadds 1 + 2^-24 ties to even in both halves", 1.0, 0x1p-24,
            [](GuestContext* c, uint8_t*) { fadds(c, 1, 2, 3); }, bits(1.0), bits(1.0)),
        binary(
            "fadd of the same keeps the double and ps1", 1.0, 0x1p-24,
            [](GuestContext* c, uint8_t*) { fadd(c, 1, 2, 3); }, bits(1.0000000596046448), bits(kF1Ps1)),
        binary(
            "fadds rounds twice: (1 + 2^-24) + 2^-80 gives 1.0", one_ulp24, 0x1p-80,
            [](GuestContext* c, uint8_t*) { fadds(c, 1, 2, 3); }, bits(1.0), bits(1.0)),
        binary(
            "fadds does not round its operands first", 1.0 + 0x1p-24, 0x1p-24,
            [](GuestContext* c, uint8_t*) { fadds(c, 1, 2, 3); }, bits(1.0000001192092896),
            bits(1.0000001192092896)),
        binary(
            "fsub", 1.5, 0.25, [](GuestContext* c, uint8_t*) { fsub(c, 1, 2, 3); }, bits(1.25), bits(kF1Ps1)),
        binary(
            "fsubs", 1.0, 0x1p-30, [](GuestContext* c, uint8_t*) { fsubs(c, 1, 2, 3); }, bits(1.0),
            bits(1.0)),
        binary(
            "fmul", 0.1, 0.1, [](GuestContext* c, uint8_t*) { fmul(c, 1, 2, 3); }, bits(0.1 * 0.1),
            bits(kF1Ps1)),
        binary(
            "fmuls", 0.1, 0.1, [](GuestContext* c, uint8_t*) { fmuls(c, 1, 2, 3); },
            bits(double(float(0.1 * 0.1))), bits(double(float(0.1 * 0.1)))),
        binary(
            "fdiv", 1.0, 3.0, [](GuestContext* c, uint8_t*) { fdiv(c, 1, 2, 3); }, bits(1.0 / 3.0),
            bits(kF1Ps1)),
        binary(
            "fdivs", 1.0, 3.0, [](GuestContext* c, uint8_t*) { fdivs(c, 1, 2, 3); },
            bits(double(1.0f / 3.0f)), bits(double(1.0f / 3.0f))),
        binary(
            "fdivs keeps a single denormal result", 0x1p-139, 0x1p10,
            [](GuestContext* c, uint8_t*) { fdivs(c, 1, 2, 3); }, bits(0x1p-149), bits(0x1p-149)),
        binary(
            "fmuls ties below the smallest single denormal round to even (0)", 0x1p-140, 0x1p-10,
            [](GuestContext* c, uint8_t*) { fmuls(c, 1, 2, 3); }, 0, 0),
        binary(
            "frsp of 1e39 is +infinity in both halves", 0.0, 1e39,
            [](GuestContext* c, uint8_t*) { frsp(c, 1, 3); }, bits(kInf), bits(kInf)),
        binary(
            "frsp of 0.1", 0.0, 0.1, [](GuestContext* c, uint8_t*) { frsp(c, 1, 3); }, bits(double(0.1f)),
            bits(double(0.1f))),
        fused(
            "fmadd is fused", near1, near1, -(1.0 + 0x1p-29),
            [](GuestContext* c, uint8_t*) { fmadd(c, 1, 2, 3, 4); }, bits(0x1p-60), bits(kF1Ps1)),
        fused(
            "fmsub is fused", near1, near1, 1.0 + 0x1p-29,
            [](GuestContext* c, uint8_t*) { fmsub(c, 1, 2, 3, 4); }, bits(0x1p-60), bits(kF1Ps1)),
        fused(
            "fnmsub is fused and negated", near1, near1, 1.0 + 0x1p-29,
            [](GuestContext* c, uint8_t*) { fnmsub(c, 1, 2, 3, 4); }, bits(-0x1p-60), bits(kF1Ps1)),
        fused(
            "fnmadd of an exact +0.0 gives -0.0", 1.0, 1.0, -1.0,
            [](GuestContext* c, uint8_t*) { fnmadd(c, 1, 2, 3, 4); }, 0x8000000000000000, bits(kF1Ps1)),
        fused(
            "fmadds rounds the fused result to single", 2.0, 3.0, 0.1,
            [](GuestContext* c, uint8_t*) { fmadds(c, 1, 2, 3, 4); }, bits(double(6.1f)), bits(double(6.1f))),
        fused(
            "fmsubs", 2.0, 3.0, 0.1, [](GuestContext* c, uint8_t*) { fmsubs(c, 1, 2, 3, 4); },
            bits(double(5.9f)), bits(double(5.9f))),
        fused(
            "fnmadds negates after rounding", 2.0, 3.0, 0.1,
            [](GuestContext* c, uint8_t*) { fnmadds(c, 1, 2, 3, 4); }, bits(double(-6.1f)),
            bits(double(-6.1f))),
        fused(
            "fnmsubs", 2.0, 3.0, 0.1, [](GuestContext* c, uint8_t*) { fnmsubs(c, 1, 2, 3, 4); },
            bits(double(-5.9f)), bits(double(-5.9f))),
        fused(
            "fnmadds of an exact +0.0 gives -0.0 in both halves", 1.0, 1.0, -1.0,
            [](GuestContext* c, uint8_t*) { fnmadds(c, 1, 2, 3, 4); }, 0x8000000000000000,
            0x8000000000000000),
    });
}

// Operations that make a NaN out of ordinary operands are expected to give the host's pattern with
// the sign bit set. A NaN that comes in as an operand keeps its own sign and payload and only
// gains the quiet bit, so 0x7FF4000000000001 becomes 0x7FFC000000000001 in fadd. frsp also drops
// the lowest payload bit, since a single has no room for it.
TEST(OpsFp, InvalidOperationsAndInfinities) {
    run_cases({
        binary(
            "0 / 0", 0.0, 0.0, [](GuestContext* c, uint8_t*) { fdiv(c, 1, 2, 3); }, kDefaultNaN,
            bits(kF1Ps1)),
        binary(
            "inf - inf", kInf, kInf, [](GuestContext* c, uint8_t*) { fsub(c, 1, 2, 3); }, kDefaultNaN,
            bits(kF1Ps1)),
        binary(
            "0 * inf", 0.0, kInf, [](GuestContext* c, uint8_t*) { fmul(c, 1, 2, 3); }, kDefaultNaN,
            bits(kF1Ps1)),
        binary(
            "1 / 0", 1.0, 0.0, [](GuestContext* c, uint8_t*) { fdiv(c, 1, 2, 3); }, bits(kInf), bits(kF1Ps1)),
        binary(
            "-1 / 0", -1.0, 0.0, [](GuestContext* c, uint8_t*) { fdiv(c, 1, 2, 3); }, bits(-kInf),
            bits(kF1Ps1)),
        binary(
            "fdivs 0 / 0 writes the default NaN to both halves", 0.0, 0.0,
            [](GuestContext* c, uint8_t*) { fdivs(c, 1, 2, 3); }, kDefaultNaN, kDefaultNaN),
        binary(
            "overflow to infinity", 1e308, 1e308, [](GuestContext* c, uint8_t*) { fmul(c, 1, 2, 3); },
            bits(kInf), bits(kF1Ps1)),
        {"frsp of a signalling NaN is quiet, keeping sign and upper payload",
         {.f = {{3, kSignallingNaN, 0}}},
         [](GuestContext* c, uint8_t*) { frsp(c, 1, 3); },
         {.f = {{1, 0x7FFC000000000000, 0x7FFC000000000000}}}},
        {"a NaN operand gives a quiet NaN",
         {.f = {{2, kSignallingNaN, 0}, {3, bits(1.0), 0}}},
         [](GuestContext* c, uint8_t*) { fadd(c, 1, 2, 3); },
         {.f = {{1, 0x7FFC000000000001, bits(kF1Ps1)}}}},
    });
}

// These operations work on the bit pattern and do no arithmetic, so a signalling NaN has to come
// through without being made quiet. fsel tests a >= 0: -0.0 passes and selects c, while a NaN
// fails the comparison and selects b. The case with -2^-1074 would pick the wrong operand if
// denormals were treated as zero.
TEST(OpsFp, SignOperationsAndSelect) {
    run_cases({
        {"fneg of a quiet NaN flips only the sign",
         {.f = {{2, kQuietNaN, 0}}},
         [](GuestContext* c, uint8_t*) { fneg(c, 1, 2); },
         {.f = {{1, 0xFFF8000000000000, bits(kF1Ps1)}}}},
        {"fabs of -0.0, fnabs of +0.0",
         {.f = {{2, 0x8000000000000000, 0}, {3, 0, 0}}},
         [](GuestContext* c, uint8_t*) {
             // The results go to different registers so that both can be checked. f5 keeps its own
             // patterned ps1, -2000.5 - 5 = -2005.5.
             fabs(c, 1, 2);
             fnabs(c, 5, 3);
         },
         {.f = {{1, 0, bits(kF1Ps1)}, {5, 0x8000000000000000, bits(-2005.5)}}}},
        {"fmr, fneg, fabs keep a signalling NaN's payload",
         {.f = {{2, 0xFFF0000000000001, 0}}},
         [](GuestContext* c, uint8_t*) {
             // The input has its quiet bit clear and its sign set. The copy must match it bit for
             // bit, while fneg and fabs both clear the sign and must agree with each other.
             fmr(c, 1, 2);
             fneg(c, 5, 2);
             fabs(c, 6, 2);
         },
         {.f = {{1, 0xFFF0000000000001, bits(kF1Ps1)},
                {5, 0x7FF0000000000001, bits(-2005.5)},
                {6, 0x7FF0000000000001, bits(-2006.5)}}}},
        {"fsel with a = -0.0 selects c",
         {.f = {{2, 0x8000000000000000, 0}, {3, kSignallingNaN, 0}, {4, bits(2.0), 0}}},
         [](GuestContext* c, uint8_t*) { fsel(c, 1, 2, 3, 4); },
         {.f = {{1, kSignallingNaN, bits(kF1Ps1)}}}},
        {"fsel with a = NaN selects b",
         {.f = {{2, kQuietNaN, 0}, {3, bits(1.0), 0}, {4, kDenormal, 0}}},
         [](GuestContext* c, uint8_t*) { fsel(c, 1, 2, 3, 4); },
         {.f = {{1, kDenormal, bits(kF1Ps1)}}}},
        {"fsel with a = -2^-1074 selects b",
         {.f = {{2, kNegDenormal, 0}, {3, bits(1.0), 0}, {4, bits(2.0), 0}}},
         [](GuestContext* c, uint8_t*) { fsel(c, 1, 2, 3, 4); },
         {.f = {{1, bits(2.0), bits(kF1Ps1)}}}},
        {"fsel with a = +0.0 selects c",
         {.f = {{2, 0, 0}, {3, bits(1.0), 0}, {4, bits(2.0), 0}}},
         [](GuestContext* c, uint8_t*) { fsel(c, 1, 2, 3, 4); },
         {.f = {{1, bits(1.0), bits(kF1Ps1)}}}},
    });
}

// The integer result sits in the low word of ps0, under an upper word expected to be 0xFFF80000
// for every input, including -0.0 and -0.5, which both convert to a plain 0.
TEST(OpsFp, ConvertToIntegerTowardZero) {
    struct Conv {
        double in;
        uint64_t want;
    };
    // The rows crowd around the limits. 2147483647.9 truncates to the largest integer, and larger
    // inputs stay there. -2147483648.5 truncates to the smallest one and is still in range. Either
    // NaN gives 0x80000000, the same low word as a large negative input. Truncation goes toward
    // zero, so -2.9 gives -2, or 0xFFFFFFFE.
    const std::vector<Conv> table = {
        {std::nan(""), 0xFFF8000080000000},  {-std::nan(""), 0xFFF8000080000000},
        {kInf, 0xFFF800007FFFFFFF},          {1e10, 0xFFF800007FFFFFFF},
        {3.0e9, 0xFFF800007FFFFFFF},         {2147483647.9, 0xFFF800007FFFFFFF},
        {2147483647.0, 0xFFF800007FFFFFFF},  {2147483646.5, 0xFFF800007FFFFFFE},
        {-2147483647.5, 0xFFF8000080000001}, {-2147483648.0, 0xFFF8000080000000},
        {-2147483648.5, 0xFFF8000080000000}, {-1e10, 0xFFF8000080000000},
        {-3.0e9, 0xFFF8000080000000},        {-kInf, 0xFFF8000080000000},
        {-1.5, 0xFFF80000FFFFFFFF},          {3.99, 0xFFF8000000000003},
        {2.9, 0xFFF8000000000002},           {-2.9, 0xFFF80000FFFFFFFE},
        {-0.0, 0xFFF8000000000000},          {-0.5, 0xFFF8000000000000},
        {0.999, 0xFFF8000000000000},
    };
    for (const Conv& k : table) {
        // Names the failing row by its input, as the table has no text for its rows.
        SCOPED_TRACE(k.in);
        // The patterned record gives f1 a known ps1, which the last check of the loop relies on.
        GuestContext c = patterned_context();
        c.f[2].ps0 = k.in;
        opaque(&c);
        fctiwz(&c, 1, 2);
        opaque(&c);
        // Compared as bits because each expected pattern is a NaN when read as a double, and a NaN
        // never equals itself.
        EXPECT_EQ(bits(c.f[1].ps0), k.want);
        EXPECT_EQ(bits(c.f[1].ps1), bits(kF1Ps1)) << "ps1 keeps its value";
    }
}

TEST(OpsFp, Compares) {
    // Builds a case for fcmpu into cr0. The inner lambda captures nothing, which lets it convert
    // to the plain function pointer that Case holds; the operands reach it through f2 and f3.
    auto cmp = [](const char* what, double a, double b, std::vector<Bit> want) {
        return Case{what,
                    {.f = {{2, bits(a), 0}, {3, bits(b), 0}}},
                    [](GuestContext* c, uint8_t*) { fcmpu(c, 0, 2, 3); },
                    {.cr = want}};
    };
    // Exactly one of the four bytes is set by each compare, with so standing for unordered here.
    // In the fcmpo case xer_so is 0, so a 1 in cr1's so byte can come only from the NaN, and the
    // preset cr0 must stay as it was.
    run_cases({
        cmp("NaN: unordered only", std::nan(""), 1.0, cr_field(0, 0, 0, 0, 1)),
        cmp("NaN on the right", 1.0, std::nan(""), cr_field(0, 0, 0, 0, 1)),
        cmp("-0.0 equals +0.0", -0.0, 0.0, cr_field(0, 0, 0, 1, 0)),
        cmp("less", 1.0, 2.0, cr_field(0, 1, 0, 0, 0)),
        cmp("greater", 2.0, -kInf, cr_field(0, 0, 1, 0, 0)),
        cmp("equal infinities", kInf, kInf, cr_field(0, 0, 0, 1, 0)),
        {"fcmpo into cr1 writes only cr1, so from the NaN not xer_so",
         {.f = {{2, kSignallingNaN, 0}}, .cr = cr_field(0, 1, 0, 1, 0)},
         [](GuestContext* c, uint8_t*) { fcmpo(c, 1, 2, 2); },
         {.cr = cr_field(1, 0, 0, 0, 1)}},
        {"self-compare of a number is eq",
         {.f = {{2, bits(-3.5), 0}}},
         [](GuestContext* c, uint8_t*) { fcmpu(c, 0, 2, 2); },
         {.cr = cr_field(0, 0, 0, 1, 0)}},
        {"fcmpu then mfcr and a rotate gives lt as 0 or 1",
         {.f = {{2, bits(1.0), 0}, {3, bits(2.0), 0}}},
         [](GuestContext* c, uint8_t*) {
             // 1.0 is less than 2.0, so cr[0] is set and mfcr gives 0x80000000. Rotating left by 1
             // moves that bit to the lowest place, and the mask keeps it alone.
             fcmpu(c, 0, 2, 3);
             mfcr(c, 3);
             rlwinm(c, 3, 3, 1, 31, 31);
         },
         {.r = {{3, 1}}, .cr = cr_field(0, 1, 0, 0, 0)}},
    });
}

// With 0x43300000 as its upper word a double lies at 2^52 or just above, where neighbouring
// doubles are 1 apart. The low word therefore counts whole units: a low word of 5 means 2^52 + 5,
// and the subtraction gives 5.0 exactly.
TEST(OpsFp, IntegerConversionIdiom) {
    // lfd of 0x43300000:n minus 2^52 is n; the signed form flips bit 31 first and subtracts
    // 2^52 + 2^31.
    run_cases({
        {"unsigned 5",
         {.f = {{2, 0x4330000000000005, 0}, {3, bits(0x1p52), 0}}},
         [](GuestContext* c, uint8_t*) { fsub(c, 1, 2, 3); },
         {.f = {{1, bits(5.0), bits(kF1Ps1)}}}},
        {"signed -5 with fsubs",
         {.r = {{3, uint32_t(-5)}}, .f = {{3, bits(0x1p52 + 0x1p31), 0}}},
         [](GuestContext* c, uint8_t*) {
             // Flipping bit 31 adds 2^31 to a signed value and makes it non-negative: -5 is
             // 0xFFFFFFFB and becomes 0x7FFFFFFB, or 2^31 - 5. Subtracting 2^52 + 2^31 removes
             // both offsets and leaves -5.
             xoris(c, 3, 3, 0x8000);
             // The double is put together directly in the register, because these cases run with a
             // null guest memory pointer. Only ps0 is written, so f2 keeps its patterned ps1 of
             // -2002.5.
             c->f[2].ps0 = from_bits(0x4330000000000000 | c->r[3]);
             // The single form writes -5.0 to both halves of f1, unlike the fsub in the unsigned
             // case, which leaves ps1 alone.
             fsubs(c, 1, 2, 3);
         },
         {.r = {{3, 0x7FFFFFFB}},
          .f = {{1, bits(-5.0), bits(-5.0)}, {2, 0x433000007FFFFFFB, bits(-2002.5)}}}},
    });
}

}  // namespace
