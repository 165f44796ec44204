/*
 * Supplies the plain functions behind the fixed-result handlers, passes handler tables to the
 * registry and stops the process when a guest range leaves 4 GB.
 */
#include "os/common/hle_trivial.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/hle/hle_registry.h"

namespace tnrx::os {

void hle_nop(GuestContext*, uint8_t*) {}

namespace trivial_detail {
uint32_t return_zero() { return 0; }
uint32_t return_one() { return 1; }
uint32_t return_two() { return 2; }
uint32_t return_minus_one() { return 0xFFFFFFFFu; }
uint32_t return_network_error() { return kNetworkErrorResult; }
uint32_t return_curl_error() { return 7; }

uint32_t store_zero_word(uint8_t* mem, uint32_t out) {
    store_out(mem, "hle_store_zero_word", out, 0);
    return 0;
}

uint32_t store_zero_byte(uint8_t* mem, uint32_t out) {
    // Unlike a word, a single byte cannot cross the 4 GB end, so no range check is needed.
    if (out != 0) mem[out] = 0;
    return 0;
}
}  // namespace trivial_detail

void register_hle_table(std::span<const HleHandler> table) {
    for (const HleHandler& h : table) register_hle(h.name, h.fn);
}

void require_guest_range(const char* call, uint32_t address, uint64_t size) {
    // The 64-bit sum lets a range end exactly at 4 GB: 0xFFFFFFFC + 4 passes.
    if (uint64_t(address) + size <= (uint64_t(1) << 32)) return;
    std::fflush(stdout);
    std::fprintf(stderr, "guest memory fault: %s range %08X+%llX leaves the guest address space\n", call,
                 address, static_cast<unsigned long long>(size));
    // _exit does not flush stdio, so both streams are flushed by hand.
    std::fflush(stderr);
    _exit(3);
}

}  // namespace tnrx::os
