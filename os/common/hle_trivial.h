// Shared handlers for guest calls whose only effect is a fixed result (any module
// registers them under as many names as it needs), the registration table of a module's
// handlers, and the small guest-memory helpers the handlers share. Any thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "runtime/guest_context.h"
#include "runtime/hle/hle_bind.h"
#include "runtime/ops/ops_memory.h"

namespace tnrx::os {

// Handlers are typed functions adapted with hle_fn (runtime/hle/hle_bind.h).
using tnrx::hle::CallSite;
using tnrx::hle::GuestPtr;
using tnrx::hle::hle_fn;

constexpr uint32_t kNetworkErrorResult = 0xA0B12C80;  // offline network and account calls

void hle_nop(GuestContext* ctx, uint8_t* mem);  // r3 unchanged

namespace trivial_detail {
uint32_t return_zero();
uint32_t return_one();
uint32_t return_two();
uint32_t return_minus_one();
uint32_t return_network_error();
uint32_t return_curl_error();
uint32_t store_zero_word(uint8_t* mem, uint32_t out);
uint32_t store_zero_byte(uint8_t* mem, uint32_t out);
}  // namespace trivial_detail

inline constexpr GuestFn hle_return_zero = hle_fn<trivial_detail::return_zero>;            // 0
inline constexpr GuestFn hle_return_one = hle_fn<trivial_detail::return_one>;              // 1
inline constexpr GuestFn hle_return_two = hle_fn<trivial_detail::return_two>;              // 2
inline constexpr GuestFn hle_return_minus_one = hle_fn<trivial_detail::return_minus_one>;  // 0xFFFFFFFF
inline constexpr GuestFn hle_return_network_error =
    hle_fn<trivial_detail::return_network_error>;                                            // 0xA0B12C80
inline constexpr GuestFn hle_return_curl_error = hle_fn<trivial_detail::return_curl_error>;  // 7
// Word (byte) 0 at the first argument unless it is 0; the result is 0.
inline constexpr GuestFn hle_store_zero_word = hle_fn<trivial_detail::store_zero_word>;
inline constexpr GuestFn hle_store_zero_byte = hle_fn<trivial_detail::store_zero_byte>;

// One row of a module's registration table: the full handler name and its function.
struct HleHandler {
    const char* name;  // "module.export"
    GuestFn fn;
};
// register_hle for every row, in order; called before the game runs.
void register_hle_table(std::span<const HleHandler> table);

// For handlers that take a guest range from registers or guest records: returns when
// [address, address + size) lies inside the 4 GB space; otherwise reports the range as a
// guest memory fault on stderr and ends the process at once with exit code 3, before
// any host access.
void require_guest_range(const char* call, uint32_t address, uint64_t size);

// Big-endian words in guest memory (the caller has checked the range): the same raw
// accessors translated code uses.
using tnrx::ops::load_u32;
using tnrx::ops::store_u32;

// Stores value at a guest out-pointer unless it is 0; a pointer whose word would pass
// 4 GB ends the process as a guest memory fault.
inline void store_out(uint8_t* mem, const char* call, uint32_t address, uint32_t value) {
    if (address == 0) return;
    require_guest_range(call, address, 4);
    store_u32(mem, address, value);
}

}  // namespace tnrx::os
