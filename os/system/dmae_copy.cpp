#include <atomic>
#include <cstring>
#include <utility>

#include "os/common/hle_trivial.h"
#include "os/system/offline_stubs.h"

namespace tnrx::os {
namespace {

// Raised by every copy; atomic because any guest thread may copy.
std::atomic<uint32_t> dma_time_stamp{0};

}  // namespace

void DMAECopyMem(GuestContext* ctx, uint8_t* mem) {
    const uint32_t dst = ctx->r[3];
    const uint32_t src = ctx->r[4];
    const uint64_t words = ctx->r[5];
    const uint32_t mode = ctx->r[6];
    const uint64_t bytes = words * 4;
    if (bytes != 0) {
        require_guest_range("DMAECopyMem", src, bytes);
        require_guest_range("DMAECopyMem", dst, bytes);
        std::memmove(mem + dst, mem + src, size_t(bytes));
        uint8_t* p = mem + dst;
        if (mode == 1) {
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
    ctx->r[3] = 0;
    ctx->r[4] = dma_time_stamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace tnrx::os
