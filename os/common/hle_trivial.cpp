#include "os/common/hle_trivial.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/hle/hle_registry.h"

namespace tnrx::os {

void hle_nop(GuestContext*, uint8_t*) {}
void hle_return_zero(GuestContext* ctx, uint8_t*) { ctx->r[3] = 0; }
void hle_return_one(GuestContext* ctx, uint8_t*) { ctx->r[3] = 1; }
void hle_return_two(GuestContext* ctx, uint8_t*) { ctx->r[3] = 2; }
void hle_return_minus_one(GuestContext* ctx, uint8_t*) { ctx->r[3] = 0xFFFFFFFFu; }
void hle_return_network_error(GuestContext* ctx, uint8_t*) { ctx->r[3] = kNetworkErrorResult; }
void hle_return_curl_error(GuestContext* ctx, uint8_t*) { ctx->r[3] = 7; }

void hle_store_zero_word(GuestContext* ctx, uint8_t* mem) {
    store_out(mem, "hle_store_zero_word", ctx->r[3], 0);
    ctx->r[3] = 0;
}

void hle_store_zero_byte(GuestContext* ctx, uint8_t* mem) {
    if (ctx->r[3] != 0) mem[ctx->r[3]] = 0;
    ctx->r[3] = 0;
}

void register_hle_table(std::span<const HleHandler> table) {
    for (const HleHandler& h : table) register_hle(h.name, h.fn);
}

void require_guest_range(const char* call, uint32_t address, uint64_t size) {
    if (uint64_t(address) + size <= (uint64_t(1) << 32)) return;
    std::fflush(stdout);
    std::fprintf(stderr, "guest memory fault: %s range %08X+%llX leaves the guest address space\n",
                 call, address, static_cast<unsigned long long>(size));
    std::fflush(stderr);
    _exit(3);
}

}  // namespace tnrx::os
