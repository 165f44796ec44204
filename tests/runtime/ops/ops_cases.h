// Table-driven checks of the per-instruction helpers. A case gives the registers, flags and
// guest bytes it starts from, runs its helpers, and lists every field that must change and
// its value; every context field it does not list must keep its starting value.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "runtime/guest_context.h"

namespace ops_test {

using Op = void (*)(GuestContext* ctx, uint8_t* mem);

struct Reg {
    unsigned n;
    uint32_t v;
};
struct Fpr {
    unsigned n;
    uint64_t ps0, ps1;
};
struct Bit {
    unsigned n;
    uint8_t v;
};
struct Bytes {
    uint32_t ea;
    std::vector<uint8_t> b;
};

struct State {
    std::vector<Reg> r = {};
    std::vector<Fpr> f = {};
    std::vector<Bit> cr = {};
    std::vector<Bytes> mem = {};
    std::optional<uint8_t> ca = {};
    std::optional<uint32_t> reserve_addr = {}, reserve_value = {};
    std::optional<uint8_t> reserve_valid = {};
};

struct Case {
    const char* what;
    State in;
    Op op;
    State out;
};

constexpr uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }
inline double from_bits(uint64_t b) { return std::bit_cast<double>(b); }

// The four bytes of CR field n.
inline std::vector<Bit> cr_field(unsigned n, uint8_t lt, uint8_t gt, uint8_t eq, uint8_t so) {
    return {{4 * n, lt}, {4 * n + 1, gt}, {4 * n + 2, eq}, {4 * n + 3, so}};
}

// Keeps the compiler from evaluating a helper on values it can see at compile time.
inline void opaque(const void* p) { asm volatile("" : : "r"(p) : "memory"); }

// Starting record: every register distinct and non-zero, so that a stray write shows.
inline GuestContext patterned_context() {
    GuestContext c{};
    for (unsigned i = 0; i < 32; ++i) {
        c.r[i] = 0xA5A50000u + i;
        c.f[i].ps0 = 1000.25 + i;
        c.f[i].ps1 = -2000.5 - i;
    }
    c.lr = 0x0200ABC0;
    c.ctr = 0x77;
    return c;
}

inline void apply(GuestContext& c, uint8_t* mem, const State& s) {
    for (const Reg& r : s.r) c.r[r.n] = r.v;
    for (const Fpr& f : s.f) {
        c.f[f.n].ps0 = from_bits(f.ps0);
        c.f[f.n].ps1 = from_bits(f.ps1);
    }
    for (const Bit& b : s.cr) c.cr[b.n] = b.v;
    if (s.ca) c.xer_ca = *s.ca;
    if (s.reserve_addr) c.reserve_addr = *s.reserve_addr;
    if (s.reserve_value) c.reserve_value = *s.reserve_value;
    if (s.reserve_valid) c.reserve_valid = *s.reserve_valid;
    if (mem)
        for (const Bytes& m : s.mem)
            for (size_t i = 0; i < m.b.size(); ++i) mem[uint32_t(m.ea + i)] = m.b[i];
}

inline void expect_same(const GuestContext& want, const GuestContext& got) {
    for (unsigned i = 0; i < 32; ++i) EXPECT_EQ(want.r[i], got.r[i]) << "r" << i;
    for (unsigned i = 0; i < 32; ++i) {
        EXPECT_EQ(bits(want.f[i].ps0), bits(got.f[i].ps0)) << std::hex << "f" << std::dec << i << ".ps0";
        EXPECT_EQ(bits(want.f[i].ps1), bits(got.f[i].ps1)) << std::hex << "f" << std::dec << i << ".ps1";
    }
    for (unsigned i = 0; i < 32; ++i) EXPECT_EQ(int(want.cr[i]), int(got.cr[i])) << "cr[" << i << "]";
    EXPECT_EQ(want.lr, got.lr) << "lr";
    EXPECT_EQ(want.ctr, got.ctr) << "ctr";
    EXPECT_EQ(int(want.xer_so), int(got.xer_so)) << "xer_so";
    EXPECT_EQ(int(want.xer_ca), int(got.xer_ca)) << "xer_ca";
    EXPECT_EQ(want.reserve_addr, got.reserve_addr) << "reserve_addr";
    EXPECT_EQ(want.reserve_value, got.reserve_value) << "reserve_value";
    EXPECT_EQ(int(want.reserve_valid), int(got.reserve_valid)) << "reserve_valid";
}

// Runs one case on a patterned record; mem may be null for cases that touch no guest memory.
inline void run_case(const Case& k, uint8_t* mem = nullptr) {
    SCOPED_TRACE(k.what);
    GuestContext ctx = patterned_context();
    apply(ctx, mem, k.in);
    GuestContext want = ctx;
    apply(want, nullptr, k.out);
    opaque(&ctx);
    opaque(mem);
    k.op(&ctx, mem);
    opaque(&ctx);
    expect_same(want, ctx);
    if (!mem) return;
    for (const Bytes& m : k.out.mem) {
        for (size_t i = 0; i < m.b.size(); ++i) {
            EXPECT_EQ(int(m.b[i]), int(mem[uint32_t(m.ea + i)]))
                << std::hex << "guest byte 0x" << uint32_t(m.ea + i);
        }
    }
}

inline void run_cases(const std::vector<Case>& cases, uint8_t* mem = nullptr) {
    for (const Case& k : cases) run_case(k, mem);
}

}  // namespace ops_test
