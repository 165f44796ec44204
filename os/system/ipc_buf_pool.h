// IPC buffer pools: blocks of a guest buffer handed out in order, wrapping round to its
// start and never freed. Pools by buffer address under the IPC mutex; any thread.
#pragma once

#include <cstdint>

namespace tnrx::os {

struct IpcBufPool {
    uint32_t start = 0;         // buffer address, the pool's key and handle
    uint64_t end = 0;           // start + size, at most 4 GB: no block leaves the space
    uint32_t element_size = 1;  // 1 when created with 0
    uint64_t cursor = 0;        // next free address; 64 bits so that it never wraps
};

// Creates (or replaces) the pool at buffer; returns size / element size.
uint32_t create_ipc_pool(uint32_t buffer, uint32_t size, uint32_t element_size);
// The next block for a request of size bytes (at least the element size, rounded up to
// 64), or 0 for an unknown pool or a block that does not fit even from the start.
uint32_t allocate_from_ipc_pool(uint32_t pool, uint32_t size);

}  // namespace tnrx::os
