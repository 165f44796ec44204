/*
 * Performs a guest DMA copy synchronously with an optional byte swap, and returns a new time stamp
 * even for zero words.
 */
#include <cstring>
#include <utility>

#include "os/common/hle_trivial.h"
#include "os/system/offline_stubs.h"
#include "os/system/system_state.h"

namespace tnrx::os {

constinit ModuleState<OfflineState> offline_module;

uint64_t DMAECopyMem(uint8_t* mem, uint32_t dst, uint32_t src, uint32_t words, uint32_t mode) {
    // Widened first: 0x40000000 words are 4 GB, which would be 0 in 32 bits.
    const uint64_t bytes = uint64_t{words} * 4;
    if (bytes != 0) {
        require_guest_range("DMAECopyMem", src, bytes);
        require_guest_range("DMAECopyMem", dst, bytes);
        // Source and destination may overlap. Swapping happens afterwards, in the destination
        // only.
        std::memmove(mem + dst, mem + src, size_t(bytes));
        uint8_t* p = mem + dst;
        if (mode == 1) {
            // Bytes 11 22 33 44 become 22 11 44 33; mode 2 gives 44 33 22 11.
            for (uint64_t i = 0; i < bytes; i += 2) std::swap(p[i], p[i + 1]);
        } else if (mode == 2) {
            for (uint64_t i = 0; i < bytes; i += 4) {
                uint32_t v;
                std::memcpy(&v, p + i, 4);
                v = __builtin_bswap32(v);
                std::memcpy(p + i, &v, 4);
            }
        }
    }
    return offline_module.get().dma_time_stamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace tnrx::os
