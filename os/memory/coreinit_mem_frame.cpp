// Frame heaps (stacks growing from both ends, released in bulk) and the foreground bucket.
#include <cstdio>
#include <mutex>

#include "os/memory/coreinit_mem_internal.h"
#include "os/memory/frame_heap_state.h"
#include "runtime/hle/hle_state.h"
#include "runtime/memory/range_heap.h"

namespace tnrx::os {

// constinit rules out dynamic initialisation, so this object does not depend on the order in which
// other globals are constructed.
constinit ModuleState<FrameHeapState> frame_heap_module;

using namespace mem_detail;

namespace {

constexpr uint32_t kMem1Handle = 0xF4000000;
constexpr uint32_t kForegroundHandle = 0xE0000000;
// The bucket ends at 0xE0000000 + 0x02800000 = 0xE2800000, which is also the end of the foreground
// heap in make_frame_heaps.
constexpr uint32_t kForegroundSize = 0x02800000;

FrameHeapState& frame_heaps() { return frame_heap_module.get(); }

// Runs op on the frame heap under handle with the registry locked; fallback when unknown.
template <class Op>
uint32_t with_frame_heap(uint32_t handle, uint32_t fallback, Op op) {
    // op runs with the registry mutex held and must not call with_frame_heap again, since the
    // mutex is not recursive.
    FrameHeapState& fh = frame_heaps();
    std::lock_guard<std::mutex> guard(fh.mutex);
    auto it = fh.heaps.find(handle);
    return it == fh.heaps.end() ? fallback : op(it->second);
}

uint32_t MEMAllocFromFrmHeapEx(uint32_t handle, uint32_t size, int32_t alignment) {
    if (hle_state()->trace) {
        // A separate lookup that ends, and unlocks, before the real allocation takes the lock.
        const bool known = with_frame_heap(handle, 0, [](FrmHeap&) { return 1u; }) != 0;
        std::fprintf(stderr, "  MEMAllocFromFrmHeapEx(%08X, %08X, %d)%s\n", handle, size, alignment,
                     known ? "" : " unknown heap");
    }
    return with_frame_heap(handle, 0, [&](FrmHeap& h) -> uint32_t {
        // Larger sizes would round up to 4 GB, which no longer fits in 32 bits.
        if (size > 0xFFFFFFFCu) return 0;
        const uint64_t s = (uint64_t{size} + 3) & ~uint64_t{3};
        const uint64_t al = heap_alignment(alignment);
        const uint64_t mask = heap_align_mask(al);
        // A negative alignment allocates downward from the tail. With tail 0xF6000000, size 0x100
        // and alignment 64 the block and the new tail are 0xF5FFFF00. The first test stops the
        // subtraction from wrapping; a failed request leaves the heap unchanged.
        if (alignment < 0) {
            if (h.tail < s) return 0;
            const uint64_t r = (h.tail - s) & mask;
            if (r < h.head) return 0;
            h.tail = static_cast<uint32_t>(r);
            return h.tail;
        }
        // Upward from the head: with head 0xF4000044, alignment 64 and size 5, the block is
        // 0xF4000080 and the new head 0xF4000088, as the size was rounded to 8. The sums are
        // 64-bit so they cannot wrap past the tail test.
        const uint64_t r = (uint64_t{h.head} + al - 1) & mask;
        if (r + s > h.tail) return 0;
        h.head = static_cast<uint32_t>(r + s);
        return static_cast<uint32_t>(r);
    });
}

void MEMFreeToFrmHeap(uint32_t handle, uint32_t mode) {
    with_frame_heap(handle, 0, [&](FrmHeap& h) {
        // Bit 0 releases everything allocated from the head and bit 1 everything from the tail;
        // mode 3 empties the heap and a mode with neither bit changes nothing.
        if (mode & 1) h.head = h.start;
        if (mode & 2) h.tail = h.end;
        return 0u;
    });
}

uint32_t MEMGetAllocatableSizeForFrmHeapEx(uint32_t handle, int32_t alignment) {
    return with_frame_heap(handle, 0, [&](FrmHeap& h) -> uint32_t {
        const uint64_t al = heap_alignment(alignment);
        // Aligns the head as an upward allocation would, then rounds the rest down to 4, so a
        // request for the result with the same alignment fits if nothing is allocated in between.
        const uint64_t a = (uint64_t{h.head} + al - 1) & heap_align_mask(al);
        return a < h.tail ? static_cast<uint32_t>((h.tail - a) & ~uint64_t{3}) : 0;
    });
}

bool OSGetForegroundBucket(uint8_t* mem, uint32_t base_out, uint32_t size_out) {
    store_out(mem, "OSGetForegroundBucket", base_out, kForegroundHandle);
    store_out(mem, "OSGetForegroundBucket", size_out, kForegroundSize);
    return true;
}

}  // namespace

namespace mem_detail {

void register_frame_heap_handlers() {
    static constexpr HleHandler kHandlers[] = {
        {"coreinit.MEMAllocFromFrmHeapEx", hle_fn<MEMAllocFromFrmHeapEx>},
        {"coreinit.MEMFreeToFrmHeap", hle_fn<MEMFreeToFrmHeap>},
        {"coreinit.MEMGetAllocatableSizeForFrmHeapEx", hle_fn<MEMGetAllocatableSizeForFrmHeapEx>},
    };
    register_hle_table(kHandlers);
}

void make_frame_heaps() {
    HleOsState* state = hle_state();
    {
        // Released before the frame heap mutex is taken, so the two locks are never held together
        // here.
        std::lock_guard<std::mutex> guard(state->heaps_mutex);
        state->mem1_heap = kMem1Handle;
        state->foreground_heap = kForegroundHandle;
    }
    FrameHeapState& fh = frame_heaps();
    std::lock_guard<std::mutex> guard(fh.mutex);
    // Both heaps start empty, with head at start and tail at end. The first 64 bytes at each
    // handle are kept out of the range, which leaves 0x01FFFFC0 bytes in MEM1.
    fh.heaps[kMem1Handle] = FrmHeap{0xF4000040, 0xF6000000, 0xF4000040, 0xF6000000};
    fh.heaps[kForegroundHandle] = FrmHeap{0xE0000040, 0xE2800000, 0xE0000040, 0xE2800000};
}

void register_foreground_bucket() {
    // Both names share one handler, so the free area is reported as the whole bucket whatever the
    // frame heap has handed out.
    static constexpr HleHandler kHandlers[] = {
        {"coreinit.OSGetForegroundBucketFreeArea", hle_fn<OSGetForegroundBucket>},
        {"coreinit.OSGetForegroundBucket", hle_fn<OSGetForegroundBucket>},
    };
    register_hle_table(kHandlers);
}

}  // namespace mem_detail

}  // namespace tnrx::os
