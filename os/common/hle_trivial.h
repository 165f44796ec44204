// Shared handlers for guest calls whose only effect is a fixed result (any module
// registers them under as many names as it needs), the registration table of a module's
// handlers, and the small guest-memory helpers the handlers share. Any thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "runtime/guest_context.h"
#include "runtime/ops/ops_memory.h"

namespace tnrx::os {

constexpr uint32_t kNetworkErrorResult = 0xA0B12C80;  // offline network and account calls

void hle_nop(GuestContext* ctx, uint8_t* mem);                   // r3 unchanged
void hle_return_zero(GuestContext* ctx, uint8_t* mem);           // r3 = 0
void hle_return_one(GuestContext* ctx, uint8_t* mem);            // r3 = 1
void hle_return_two(GuestContext* ctx, uint8_t* mem);            // r3 = 2
void hle_return_minus_one(GuestContext* ctx, uint8_t* mem);      // r3 = 0xFFFFFFFF
void hle_return_network_error(GuestContext* ctx, uint8_t* mem);  // r3 = 0xA0B12C80
void hle_return_curl_error(GuestContext* ctx, uint8_t* mem);     // r3 = 7
void hle_store_zero_word(GuestContext* ctx, uint8_t* mem);  // word 0 at r3 unless r3 == 0; r3 = 0
void hle_store_zero_byte(GuestContext* ctx, uint8_t* mem);  // byte 0 at r3 unless r3 == 0; r3 = 0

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
