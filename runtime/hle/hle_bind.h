// Typed HLE handlers: a handler is written as a plain function of its arguments and
// result, and hle_fn<f> adapts it to the GuestFn contract, reading the arguments from the
// registers in order and writing the result back:
//   integers, enums, bool and GuestPtr<T>   the next of r3..r10 (bool: register != 0;
//                                           narrower integers take the register's low bits)
//   64-bit integers                         the next odd-even pair (r3:r4, r5:r6, r7:r8,
//                                           r9:r10), high word in the lower register; an
//                                           even register left free before it is skipped
//   float, double                           the next of f1..f8 (ps0)
//   uint8_t* (first parameter only)         mem, the guest memory base; takes no register
//   CallSite                                the caller's lr; takes no register
// Results: nothing for void; a 32-bit-or-narrower value, bool or GuestPtr in r3
// (sign- or zero-extended); a 64-bit value in r3:r4, high word in r3; double in f1.ps0,
// float in both halves of f1 (as single-precision results are held).
// A handler that needs more than registers (stack arguments, varargs, calling back into
// guest code, results beyond r3:r4/f1) stays a raw GuestFn.
//
// put_hle_args and hle_result are the same layout seen from the caller's side: native code
// (and tests) set up a call with them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "runtime/guest_context.h"

namespace tnrx::hle {

// A guest address standing for a T in guest memory (0 is null). at(mem) is the host
// address; nothing checks the range.
template <typename T = void>
struct GuestPtr {
    uint32_t address = 0;

    explicit operator bool() const { return address != 0; }
    T* at(uint8_t* mem) const { return reinterpret_cast<T*>(mem + address); }
};

// A value as it lies in guest memory: big-endian, unaligned. For the fields of guest
// records that GuestPtr points at.
template <typename T>
struct Be {
    static_assert(std::is_trivially_copyable_v<T> &&
                  (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8));
    unsigned char bytes[sizeof(T)];

    T get() const {
        T v;
        unsigned char host[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i) host[i] = bytes[sizeof(T) - 1 - i];
        std::memcpy(&v, host, sizeof(T));
        return v;
    }
    void set(T v) {
        unsigned char host[sizeof(T)];
        std::memcpy(host, &v, sizeof(T));
        for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = host[sizeof(T) - 1 - i];
    }
    operator T() const { return get(); }
    Be& operator=(T v) {
        set(v);
        return *this;
    }
};

// The guest address the handler was called from (lr at entry).
struct CallSite {
    uint32_t lr;
};

namespace bind_detail {

template <typename T>
struct is_guest_ptr : std::false_type {};
template <typename T>
struct is_guest_ptr<GuestPtr<T>> : std::true_type {};

enum class Kind : uint8_t { gpr, pair, fpr, mem, call_site };

template <typename T>
constexpr Kind kind_of() {
    if constexpr (std::is_same_v<T, uint8_t*>) return Kind::mem;
    else if constexpr (std::is_same_v<T, CallSite>) return Kind::call_site;
    else if constexpr (std::is_floating_point_v<T>) return Kind::fpr;
    else if constexpr (is_guest_ptr<T>::value) return Kind::gpr;
    else {
        static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "not a register argument");
        return sizeof(T) == 8 ? Kind::pair : Kind::gpr;
    }
}

struct Slot {
    Kind kind;
    uint8_t reg;  // first register of the slot (r or f index)
};

// Where each parameter lives; also the first free r and f register after them.
template <typename... A>
struct Layout {
    static constexpr Kind kinds[sizeof...(A) + 1] = {kind_of<A>()..., Kind::mem};

    struct Result {
        std::array<Slot, sizeof...(A) + 1> slots{};
        unsigned next_gpr = 3;
        unsigned next_fpr = 1;
    };

    static constexpr Result compute() {
        Result out;
        for (size_t i = 0; i < sizeof...(A); ++i) {
            switch (kinds[i]) {
                case Kind::gpr: out.slots[i] = {Kind::gpr, uint8_t(out.next_gpr++)}; break;
                case Kind::pair:
                    if (out.next_gpr % 2 == 0) ++out.next_gpr;
                    out.slots[i] = {Kind::pair, uint8_t(out.next_gpr)};
                    out.next_gpr += 2;
                    break;
                case Kind::fpr: out.slots[i] = {Kind::fpr, uint8_t(out.next_fpr++)}; break;
                default: out.slots[i] = {kinds[i], 0}; break;
            }
        }
        return out;
    }

    static constexpr Result value = compute();
    static_assert(value.next_gpr <= 11, "arguments past r10 are on the stack: keep a raw GuestFn");
    static_assert(value.next_fpr <= 9, "arguments past f8 are on the stack: keep a raw GuestFn");
};

template <typename... A>
constexpr bool mem_first() {
    constexpr Kind kinds[sizeof...(A) + 1] = {kind_of<A>()..., Kind::gpr};
    for (size_t i = 1; i < sizeof...(A); ++i)
        if (kinds[i] == Kind::mem) return false;
    return true;
}

template <typename T>
T read(const GuestContext* ctx, uint8_t* mem, Slot s) {
    if constexpr (std::is_same_v<T, uint8_t*>) return mem;
    else if constexpr (std::is_same_v<T, CallSite>) return CallSite{ctx->lr};
    else if constexpr (std::is_floating_point_v<T>) return static_cast<T>(ctx->f[s.reg].ps0);
    else if constexpr (is_guest_ptr<T>::value) return T{ctx->r[s.reg]};
    else if constexpr (std::is_same_v<T, bool>) return ctx->r[s.reg] != 0;
    else if constexpr (sizeof(T) == 8)
        return static_cast<T>(uint64_t(ctx->r[s.reg]) << 32 | ctx->r[s.reg + 1]);
    else return static_cast<T>(ctx->r[s.reg]);
}

template <typename T>
void write(GuestContext* ctx, Slot s, T v) {
    if constexpr (std::is_floating_point_v<T>) {
        ctx->f[s.reg].ps0 = static_cast<double>(v);
        if constexpr (std::is_same_v<T, float>) ctx->f[s.reg].ps1 = static_cast<double>(v);
    } else if constexpr (is_guest_ptr<T>::value) {
        ctx->r[s.reg] = v.address;
    } else if constexpr (std::is_same_v<T, bool>) {
        ctx->r[s.reg] = v ? 1u : 0u;
    } else if constexpr (sizeof(T) == 8) {
        ctx->r[s.reg] = static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32);
        ctx->r[s.reg + 1] = static_cast<uint32_t>(static_cast<uint64_t>(v));
    } else if constexpr (std::is_enum_v<T>) {
        ctx->r[s.reg] = static_cast<uint32_t>(static_cast<std::underlying_type_t<T>>(v));
    } else {
        // Signed narrower values are sign-extended, unsigned ones zero-extended.
        ctx->r[s.reg] =
            static_cast<uint32_t>(static_cast<std::conditional_t<std::is_signed_v<T>, int32_t, uint32_t>>(v));
    }
}

template <typename R>
constexpr Slot result_slot() {
    if constexpr (std::is_floating_point_v<R>) return {Kind::fpr, 1};
    else return {kind_of<R>(), 3};
}

template <auto F>
struct Adapter;

template <typename R, typename... A, R (*F)(A...)>
struct Adapter<F> {
    static_assert(mem_first<A...>(), "mem (uint8_t*) may only be the first parameter");
    using L = Layout<A...>;

    template <size_t... I>
    static void call(GuestContext* ctx, uint8_t* mem, std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            F(read<A>(ctx, mem, L::value.slots[I])...);
        } else {
            R r = F(read<A>(ctx, mem, L::value.slots[I])...);
            write<R>(ctx, result_slot<R>(), r);
        }
    }
    static void fn(GuestContext* ctx, uint8_t* mem) { call(ctx, mem, std::index_sequence_for<A...>{}); }
};

template <typename... A, size_t... I>
void put(GuestContext& ctx, std::index_sequence<I...>, A... args) {
    (write<A>(&ctx, Layout<A...>::value.slots[I], args), ...);
}

}  // namespace bind_detail

// The GuestFn that runs the typed handler F. Arguments are read in parameter order before F
// runs, so F may not see the registers change under it.
template <auto F>
inline constexpr GuestFn hle_fn = &bind_detail::Adapter<F>::fn;

// Puts args into ctx where a callee of parameters (A...) reads them. mem and CallSite are
// not register arguments and cannot be passed here.
template <typename... A>
void put_hle_args(GuestContext& ctx, A... args) {
    static_assert(((bind_detail::kind_of<A>() != bind_detail::Kind::mem &&
                    bind_detail::kind_of<A>() != bind_detail::Kind::call_site) &&
                   ...));
    bind_detail::put(ctx, std::index_sequence_for<A...>{}, args...);
}

// The result of type R that a callee left in ctx.
template <typename R>
R hle_result(const GuestContext& ctx) {
    return bind_detail::read<R>(&ctx, nullptr, bind_detail::result_slot<R>());
}

}  // namespace tnrx::hle
