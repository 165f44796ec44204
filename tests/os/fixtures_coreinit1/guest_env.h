// Guest memory for the coreinit handler tests: one GuestMemory per test process with a
// scratch region (0x10000000, 1 MiB), guest stacks (0x60000000, 1 MiB) and the HLE
// object area committed; the main thread's OSThread block is the first HLE object.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include <gtest/gtest.h>

#include "runtime/guest_context.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/hle/hle_registry.h"
#include "runtime/hle/hle_state.h"

using namespace tnrx;

namespace tnrx::test {

inline constexpr uint32_t kScratch = 0x10000000;
inline constexpr uint32_t kStacks = 0x60000000;

inline GuestMemory& guest_env() {
    static GuestMemory* memory = [] {
        auto* m = new GuestMemory;
        m->commit_guest_range(kScratch, 0x100000);
        m->commit_guest_range(kStacks, 0x100000);
        m->commit_guest_range(GuestMemory::kHleAreaStart,
                              GuestMemory::kHleAreaEnd - GuestMemory::kHleAreaStart);
        hle_state()->memory = m;
        hle_state()->main_thread = m->alloc_hle_object(0x6A0, 8);
        return m;
    }();
    return *memory;
}

inline uint8_t* gmem() { return guest_env().base; }

inline void put_bytes(uint32_t address, std::string_view bytes) {
    // An empty view may hold no pointer, which memcpy must not be given even for 0 bytes.
    if (!bytes.empty()) std::memcpy(gmem() + address, bytes.data(), bytes.size());
}
// A NUL-terminated guest string.
inline void put_cstring(uint32_t address, std::string_view text) {
    put_bytes(address, text);
    gmem()[address + text.size()] = 0;
}
inline uint32_t get_be32(uint32_t address) {
    uint32_t v;
    std::memcpy(&v, gmem() + address, 4);
    return __builtin_bswap32(v);
}
inline void put_be32(uint32_t address, uint32_t value) {
    value = __builtin_bswap32(value);
    std::memcpy(gmem() + address, &value, 4);
}
inline void put_be64(uint32_t address, uint64_t value) {
    put_be32(address, uint32_t(value >> 32));
    put_be32(address + 4, uint32_t(value));
}

// Calls the handler registered under name on ctx; fails the test when there is none.
inline void call_hle(const char* name, GuestContext& ctx) {
    GuestFn fn = find_hle(name);
    if (!fn) {
        ADD_FAILURE() << "no handler registered under " << name;
        return;
    }
    fn(&ctx, gmem());
}

}  // namespace tnrx::test
