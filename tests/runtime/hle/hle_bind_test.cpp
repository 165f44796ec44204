// The typed-handler binder: where each argument kind is read from, where each result kind
// is written, and that the caller's side (put_hle_args, hle_result) is the same layout.
#include "runtime/hle/hle_bind.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

using tnrx::hle::Be;
using tnrx::hle::CallSite;
using tnrx::hle::GuestPtr;
using tnrx::hle::hle_fn;
using tnrx::hle::hle_result;
using tnrx::hle::put_hle_args;

std::string seen;  // what the last typed handler was given, as text

// Takes one argument of each word-sized kind, so one call shows the narrowing and the conversion
// of each.
void words(uint32_t a, int32_t b, uint16_t c, bool d, GuestPtr<uint32_t> p) {
    seen = std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d) +
           " " + std::to_string(p.address);
}
void pair_first(uint64_t t, uint32_t after) { seen = std::to_string(t) + " " + std::to_string(after); }
void pair_after_word(uint32_t a, int64_t t, uint32_t after) {
    seen = std::to_string(a) + " " + std::to_string(t) + " " + std::to_string(after);
}
// Alternates floats and words to show that the two register files are counted separately.
void mixed(double x, uint32_t a, float y, uint32_t b, double z) {
    seen = std::to_string(x) + " " + std::to_string(a) + " " + std::to_string(y) + " " + std::to_string(b) +
           " " + std::to_string(z);
}
// Compares mem only as an address and never reads through it, so the test may pass a made-up
// pointer.
void context_args(uint8_t* mem, CallSite site, uint32_t a) {
    seen = std::to_string(mem == reinterpret_cast<uint8_t*>(0x1000)) + " " + std::to_string(site.lr) + " " +
           std::to_string(a);
}
void eight_words(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t h) {
    seen = std::to_string(h);
}

int32_t minus_two() { return -2; }
int16_t minus_one_short() { return -1; }
uint8_t byte_ff() { return 0xFF; }
bool truth() { return true; }
uint64_t ticks() { return 0x0123456789ABCDEFull; }
double half() { return 0.5; }
float third() { return 1.0f / 3.0f; }
GuestPtr<> pointer() { return GuestPtr<>{0x10203040}; }
void nothing() {}

// Gives each general register and both halves of each float register a value of their own. An
// argument read from the wrong register, or a stray write, then shows up as a wrong number instead
// of a lucky zero.
GuestContext poisoned() {
    GuestContext ctx{};
    for (uint32_t i = 0; i < 32; ++i) {
        ctx.r[i] = 0xA0A00000u + i;
        ctx.f[i] = {100.0 + i, 200.0 + i};
    }
    // Read back through CallSite, this is 33559092 in decimal.
    ctx.lr = 0x02001234;
    return ctx;
}

TEST(HleBind, ArgumentsAreReadFromTheirRegisters) {
    struct Row {
        const char* what;
        GuestFn fn;
        void (*setup)(GuestContext&);
        const char* expected;
    };
    const Row rows[] = {
        {"words from r3, narrowed, bool as non-zero, pointer", hle_fn<words>,
         [](GuestContext& c) {
             // Register r5 keeps only its low 16 bits: 0x12345678 becomes 0x5678, or 22136.
             // Register r6 holds 0x100, whose low byte is zero, so the bool is true only if the
             // whole word is tested.
             c.r[3] = 7;
             c.r[4] = 0xFFFFFFFE;
             c.r[5] = 0x12345678;
             c.r[6] = 0x100;
             c.r[7] = 0x10000000;
         },
         "7 -2 22136 1 268435456"},
        {"a 64-bit first argument in r3:r4, high word first", hle_fn<pair_first>,
         [](GuestContext& c) {
             // The pair joins as (1 << 32) + 2 = 4294967298, and the next word is then taken from
             // r5.
             c.r[3] = 0x00000001;
             c.r[4] = 0x00000002;
             c.r[5] = 9;
         },
         "4294967298 9"},
        {"a 64-bit argument after a word skips r4 and takes r5:r6", hle_fn<pair_after_word>,
         [](GuestContext& c) {
             // Register r4 keeps its poison value. Had the pair started there, the result would
             // not be -3, which is 0xFFFFFFFFFFFFFFFD split over r5 and r6.
             c.r[3] = 5;
             c.r[5] = 0xFFFFFFFF;
             c.r[6] = 0xFFFFFFFD;
             c.r[7] = 11;
         },
         "5 -3 11"},
        {"floats count from f1 apart from the words", hle_fn<mixed>,
         [](GuestContext& c) {
             c.f[1].ps0 = 1.5;
             c.r[3] = 3;
             c.f[2].ps0 = 2.25;
             c.r[4] = 4;
             c.f[3].ps0 = -8.0;
         },
         "1.500000 3 2.250000 4 -8.000000"},
        {"mem and the call site take no register", hle_fn<context_args>, [](GuestContext& c) { c.r[3] = 42; },
         "1 33559092 42"},
        {"the eighth word is r10", hle_fn<eight_words>, [](GuestContext& c) { c.r[10] = 10; }, "10"},
    };
    for (const Row& row : rows) {
        GuestContext ctx = poisoned();
        row.setup(ctx);
        // Without the clear, a handler that never ran could pass on the text of the row before.
        seen.clear();
        row.fn(&ctx, reinterpret_cast<uint8_t*>(0x1000));
        EXPECT_EQ(seen, row.expected) << row.what;
    }
}

TEST(HleBind, ResultsAreWrittenWhereTheCallerReadsThem) {
    struct Row {
        const char* what;
        GuestFn fn;
        uint32_t r3, r4;
        double ps0, ps1;
    };
    const GuestContext before = poisoned();
    // The single-precision quotient widened to double, which differs from 1.0 / 3.0 worked out in
    // double. The float row must match this rounded value exactly.
    const double third_single = double(1.0f / 3.0f);
    // Rows name the full expected r3, r4 and f1. Registers a result does not use are expected to
    // keep their value from before the call.
    const Row rows[] = {
        {"int32 sign in r3", hle_fn<minus_two>, 0xFFFFFFFE, before.r[4], before.f[1].ps0, before.f[1].ps1},
        {"int16 sign-extended", hle_fn<minus_one_short>, 0xFFFFFFFF, before.r[4], before.f[1].ps0,
         before.f[1].ps1},
        {"uint8 zero-extended", hle_fn<byte_ff>, 0xFF, before.r[4], before.f[1].ps0, before.f[1].ps1},
        {"bool as 1", hle_fn<truth>, 1, before.r[4], before.f[1].ps0, before.f[1].ps1},
        {"64-bit high word in r3, low in r4", hle_fn<ticks>, 0x01234567, 0x89ABCDEF, before.f[1].ps0,
         before.f[1].ps1},
        {"double in f1.ps0 only", hle_fn<half>, before.r[3], before.r[4], 0.5, before.f[1].ps1},
        {"float in both halves", hle_fn<third>, before.r[3], before.r[4], third_single, third_single},
        {"pointer as its address", hle_fn<pointer>, 0x10203040, before.r[4], before.f[1].ps0,
         before.f[1].ps1},
        {"void leaves r3 alone", hle_fn<nothing>, before.r[3], before.r[4], before.f[1].ps0, before.f[1].ps1},
    };
    for (const Row& row : rows) {
        GuestContext ctx = before;
        // None of these handlers takes the memory base, so null is enough.
        row.fn(&ctx, nullptr);
        EXPECT_EQ(ctx.r[3], row.r3) << row.what;
        EXPECT_EQ(ctx.r[4], row.r4) << row.what;
        EXPECT_EQ(ctx.f[1].ps0, row.ps0) << row.what;
        EXPECT_EQ(ctx.f[1].ps1, row.ps1) << row.what;
        // The result registers were checked above. Blanking them in both copies lets one memcmp
        // cover the rest of the context.
        GuestContext rest = ctx, rest_before = before;
        rest.r[3] = rest.r[4] = rest_before.r[3] = rest_before.r[4] = 0;
        rest.f[1] = rest_before.f[1] = {};
        EXPECT_EQ(std::memcmp(&rest, &rest_before, sizeof rest), 0) << row.what << ": touched another field";
    }
}

TEST(HleBind, TheCallersSideUsesTheSameLayout) {
    GuestContext ctx{};
    // The word goes to r3, the 64-bit value skips r4 for r5 and r6, and 11 follows in r7. The
    // double fills only ps0 of f1, while the float fills both halves of f2. As ctx starts zeroed,
    // the compare also proves that r4 was left alone.
    put_hle_args(ctx, uint32_t(5), int64_t(-3), 2.5, uint32_t(11), 0.25f);
    GuestContext expected{};
    expected.r[3] = 5;
    expected.r[5] = 0xFFFFFFFF;
    expected.r[6] = 0xFFFFFFFD;
    expected.r[7] = 11;
    expected.f[1].ps0 = 2.5;
    expected.f[2] = {0.25, 0.25};
    EXPECT_EQ(std::memcmp(&ctx, &expected, sizeof ctx), 0);

    GuestContext out{};
    out.r[3] = 0x01234567;
    out.r[4] = 0x89ABCDEF;
    out.f[1].ps0 = -1.5;
    EXPECT_EQ(hle_result<uint64_t>(out), 0x0123456789ABCDEFull);
    // A 32-bit result is r3 alone; the value in r4 is ignored.
    EXPECT_EQ(hle_result<int32_t>(out), 0x01234567);
    EXPECT_EQ(hle_result<double>(out), -1.5);
}

TEST(HleBind, BigEndianFieldsAndPointers) {
    struct Record {
        Be<uint32_t> word;
        Be<uint16_t> half;
        Be<float> value;
    };
    unsigned char mem[0x20] = {};
    // A guest pointer is an offset from the memory base, so the record starts at mem + 0x10.
    const GuestPtr<Record> p{0x10};
    p.at(mem)->word = 0x11223344;
    p.at(mem)->half = 0xABCD;
    p.at(mem)->value = 1.0f;
    // The float 1.0 is 0x3F800000 and follows the halfword directly at offset 6, so the big-endian
    // fields must not bring in alignment padding.
    const unsigned char expected[] = {0x11, 0x22, 0x33, 0x44, 0xAB, 0xCD, 0x3F, 0x80, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(mem + 0x10, expected, sizeof expected), 0);
    EXPECT_EQ(p.at(mem)->word.get(), 0x11223344u);
    EXPECT_EQ(uint16_t(p.at(mem)->half), 0xABCD);
    // A default pointer tests as false.
    EXPECT_FALSE(GuestPtr<Record>{});
}

}  // namespace
