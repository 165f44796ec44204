/*
 * Hands out blocks from guest buffers by moving a cursor through each one. Only bookkeeping lives
 * here; the buffer's contents are not touched.
 */
#include "os/system/ipc_buf_pool.h"

#include <algorithm>
#include <mutex>

#include "os/system/system_state.h"

namespace tnrx::os {

constinit ModuleState<IpcPoolState> ipc_module;

namespace {

constexpr uint64_t kSpaceEnd = uint64_t(1) << 32;
constexpr uint64_t kBlockAlign = 64;

IpcPoolState& ipc_pools() { return ipc_module.get(); }

}  // namespace

uint32_t create_ipc_pool(uint32_t buffer, uint32_t size, uint32_t element_size) {
    IpcBufPool pool;
    pool.start = buffer;
    // Added in 64 bits, so a buffer reaching past 4 GB is clamped instead of wrapping to a low
    // address.
    pool.end = std::min(uint64_t(buffer) + size, kSpaceEnd);
    // Keeps the division below from dividing by zero.
    pool.element_size = element_size == 0 ? 1 : element_size;
    pool.cursor = buffer;
    IpcPoolState& p = ipc_pools();
    std::lock_guard lk(p.mutex);
    p.pools[buffer] = pool;
    return size / pool.element_size;
}

uint32_t allocate_from_ipc_pool(uint32_t handle, uint32_t size) {
    IpcPoolState& p = ipc_pools();
    std::lock_guard lk(p.mutex);
    auto it = p.pools.find(handle);
    if (it == p.pools.end()) return 0;
    IpcBufPool& pool = it->second;
    const uint64_t wanted = std::max<uint64_t>(pool.element_size, size);
    // With element size 100, a request for 20 bytes takes 128 and one for 130 takes 192.
    const uint64_t block = (wanted + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
    uint32_t result;
    if (pool.cursor + block <= pool.end) {
        result = uint32_t(pool.cursor);
    } else {
        // Starting over hands out the oldest blocks again, whether or not the guest still uses
        // them.
        pool.cursor = pool.start;
        result = pool.start + block <= pool.end ? pool.start : 0;
    }
    pool.cursor += block;
    return result;
}

}  // namespace tnrx::os
