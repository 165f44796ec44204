/*
 * Drives the guest heap calls through their registered entry points and compares the returned
 * addresses and sizes with exact numbers. The fixture commits guest memory once per process,
 * points the HLE state at it and registers the calls before each test; the tests then pass
 * big-endian words through guest memory and arguments in registers. The cases cover expandable
 * heaps, two-ended frame heaps, base handles, memory bounds, allocator records, nested heaps and
 * trace output. Many expected addresses assume default heaps with nothing allocated yet, so the
 * order of allocations inside a test matters.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <initializer_list>
#include <string>

#include "os/memory/coreinit_mem.h"
#include "game/title.h"
#include "runtime/calls/guest_call.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/hle/hle_registry.h"
#include "runtime/hle/hle_state.h"
#include "tests/os/memory/heap_translation.h"
#include "tests/fixtures/hle_call.h"

using namespace tnrx;

namespace {

constexpr uint32_t kMem2 = 0x10600000;
constexpr uint32_t kMem1 = 0xF4000000;
constexpr uint32_t kForeground = 0xE0000000;
constexpr uint32_t kScratch = 0x01000000;  // out-pointers and allocator records

// Guest words are big-endian, so the bytes are swapped after loading. The memcpy lets the address
// have any alignment.
uint32_t be32(uint32_t address) {
    uint32_t v;
    std::memcpy(&v, guest_memory_base + address, 4);
    return __builtin_bswap32(v);
}

void put_be32(uint32_t address, uint32_t value) {
    value = __builtin_bswap32(value);
    std::memcpy(guest_memory_base + address, &value, 4);
}

// One guest memory per process with the regions the start-up commits.
GuestMemory& memory() {
    // Built on the first call and never deleted, so every later test in the process sees the same
    // memory and the bytes earlier tests left there. The first range ends at 0x50000000 and also
    // holds the heaps the tests create from 0x20000000 to 0x25000000.
    static GuestMemory* mem = [] {
        auto* m = new GuestMemory();
        EXPECT_TRUE(m->commit_guest_range(0x10600000, 0x50000000 - 0x10600000));
        EXPECT_TRUE(m->commit_guest_range(0xF4000000, 0x02000000));
        EXPECT_TRUE(m->commit_guest_range(0xE0000000, 0x02800000));
        EXPECT_TRUE(m->commit_guest_range(GuestMemory::kHleAreaStart, 0x10000));
        // This page holds the data-import words at 0xC0007F88, 0xC0007F90 and 0xC0007F98 that
        // call_import_word reads.
        EXPECT_TRUE(m->commit_guest_range(0xC0007000, 0x1000));
        EXPECT_TRUE(m->commit_guest_range(kScratch, 0x10000));
        return m;
    }();
    return *mem;
}

class HeapTest : public ::testing::Test {
protected:
    // The memory has to exist and be set in the HLE state before the registration runs. Clearing
    // trace keeps a test that stopped early with tracing on from affecting the next one.
    void SetUp() override {
        memory();
        hle_state()->memory = &memory();
        hle_state()->trace = false;
        hle_state()->title = tnrx::game::kTitle;
        tnrx::os::register_coreinit_mem();
    }

    // Calls coreinit.<name> with r3, r4, ... set from args and returns r3.
    uint32_t call(const char* name, std::initializer_list<uint32_t> args) {
        // The fixed link register value is what GameAllocatorRecordGetsTheCallersContext later
        // expects to find in the context its function saw.
        ctx = tnrx::test::HleCall{.lr = 0x02001234, .prefix = "coreinit."}.context_words(name, args);
        return ctx.r[3];
    }

    // Calls the guest thunk stored in a data-import word.
    uint32_t call_import_word(uint32_t word, std::initializer_list<uint32_t> args) {
        // The word is read on each call and its content is used as the guest address to call, so
        // the test follows the same indirection as a game importing a function pointer.
        ctx = tnrx::test::HleCall{}.record_words(args);
        call_guest(&ctx, guest_memory_base, be32(word));
        return ctx.r[3];
    }

    // Replaced as a whole by each call, so no register value carries over from the previous one.
    GuestContext ctx{};
};

// The heap header takes 64 bytes. A size of 64 leaves nothing and is refused, while 65 leaves one
// free byte that still satisfies no request, not even one byte from the top, which would start
// exactly at h + 64.
TEST_F(HeapTest, HeapOfSizeBelow65IsRefusedAnd65IsUnusable) {
    const uint32_t h = 0x20000000;
    EXPECT_EQ(call("MEMCreateExpHeapEx", {h, 64, 0}), 0u);
    EXPECT_EQ(call("MEMAllocFromExpHeapEx", {h, 4, 4}), 0u);
    EXPECT_EQ(call("MEMGetTotalFreeSizeForExpHeap", {h}), 0u);

    // Dirties a word inside the future header, so the zero read back later must come from the
    // creation.
    put_be32(h + 60, 0xFFFFFFFF);
    EXPECT_EQ(call("MEMCreateExpHeapEx", {h, 65, 0}), h);
    EXPECT_EQ(std::memcmp(guest_memory_base + h, "EXPH", 4), 0);
    EXPECT_EQ(be32(h + 60), 0u);  // the header is zero-filled
    EXPECT_EQ(call("MEMGetTotalFreeSizeForExpHeap", {h}), 1u);
    EXPECT_EQ(call("MEMAllocFromExpHeapEx", {h, 0, 4}), 0u);
    EXPECT_EQ(call("MEMAllocFromExpHeapEx", {h, 1, -4u}), 0u);
}

// A heap whose end would pass the top of the 32-bit address space is refused.
TEST_F(HeapTest, HeapRunningPastFourGigabytesIsRefused) {
    // 0xFFFFF000 + 0x2000 is 0x100001000, which would wrap to 0x1000 in 32 bits and look like a
    // small valid end. The next line checks the same rule through the registered call.
    EXPECT_EQ(tnrx::os::create_exp_heap(0xFFFFF000u, 0x2000), 0u);
    EXPECT_EQ(call("MEMCreateExpHeapEx", {0xFFFFFFC0u, 0x100, 0}), 0u);
    EXPECT_EQ(call("MEMGetTotalFreeSizeForExpHeap", {0xFFFFFFC0u}), 0u);
}

TEST_F(HeapTest, Mem2DefaultHeapStartsAfterItsHeader) {
    EXPECT_EQ(std::memcmp(guest_memory_base + kMem2, "EXPH", 4), 0);
    EXPECT_EQ(call("MEMGetTotalFreeSizeForExpHeap", {kMem2}), 0x3FA00000u - 64);
    EXPECT_EQ(call("MEMAllocFromExpHeapEx", {kMem2, 16, 4}), kMem2 + 64);
    // A negative alignment allocates from the top of the heap. 0x50000000 - 100 is 0x4FFFFF9C,
    // rounded down to 64 bytes gives 0x4FFFFF80.
    const uint32_t top = call("MEMAllocFromExpHeapEx", {kMem2, 100, -64u});
    EXPECT_EQ(top, (0x50000000u - 100) & ~63u);
    EXPECT_EQ(call("MEMGetSizeForMBlockExpHeap", {top}), 100u);
    // Only the exact start of a block is recognised; an address inside it gives 0.
    EXPECT_EQ(call("MEMGetSizeForMBlockExpHeap", {top + 4}), 0u);
    // The answer is the largest single gap, here from the end of the 16-byte block to the top
    // block. The 28 bytes left above the top block by its alignment are not added.
    EXPECT_EQ(call("MEMGetAllocatableSizeForExpHeapEx", {kMem2, 4}), top - (kMem2 + 64 + 16));
    call("MEMFreeToExpHeap", {kMem2, top});
    call("MEMFreeToExpHeap", {kMem2, kMem2 + 64});
    call("MEMFreeToExpHeap", {0x33333333, kMem2 + 64});  // unknown heap: nothing happens
    EXPECT_EQ(call("MEMGetTotalFreeSizeForExpHeap", {kMem2}), 0x3FA00000u - 64);
}

TEST_F(HeapTest, DestroyForgetsTheHeapButLeavesGuestMemory) {
    const uint32_t h = 0x21000000;
    ASSERT_EQ(call("MEMCreateExpHeapEx", {h, 0x1000, 0}), h);
    ASSERT_NE(call("MEMAllocFromExpHeapEx", {h, 16, 4}), 0u);
    call("MEMDestroyExpHeap", {h});
    EXPECT_EQ(call("MEMAllocFromExpHeapEx", {h, 16, 4}), 0u);
    EXPECT_EQ(call("MEMGetTotalFreeSizeForExpHeap", {h}), 0u);
    EXPECT_EQ(call("MEMGetAllocatableSizeForExpHeapEx", {h, 4}), 0u);
    // The signature is still in guest memory, yet the calls above already refuse the heap, so a
    // heap is not recognised by its signature alone.
    EXPECT_EQ(std::memcmp(guest_memory_base + h, "EXPH", 4), 0);
    EXPECT_EQ(call("MEMGetBaseHeapHandle", {1}), kMem2);
}

TEST_F(HeapTest, FrameHeapHeadAndTail) {
    EXPECT_EQ(call("MEMAllocFromFrmHeapEx", {kMem1, 10, 32}), kMem1 + 0x40);
    // The head moved by the rounded size (12), so the next 4-aligned block follows at once.
    EXPECT_EQ(call("MEMAllocFromFrmHeapEx", {kMem1, 4, 4}), kMem1 + 0x4C);
    // The tail moves down by the rounded size and is then aligned down: 0xF6000000 - 12 becomes
    // 0xF6000000 - 32. The next 4-byte block sits right below it at - 36.
    EXPECT_EQ(call("MEMAllocFromFrmHeapEx", {kMem1, 10, -32u}), 0xF6000000u - 32);
    EXPECT_EQ(call("MEMAllocFromFrmHeapEx", {kMem1, 4, -4u}), 0xF6000000u - 36);
    EXPECT_EQ(call("MEMGetAllocatableSizeForFrmHeapEx", {kMem1, 4}), (0xF6000000u - 36) - (kMem1 + 0x50));

    call("MEMFreeToFrmHeap", {kMem1, 1});  // head only: tail blocks stay
    EXPECT_EQ(call("MEMAllocFromFrmHeapEx", {kMem1, 4, 4}), kMem1 + 0x40);
    // The tail continues from - 36 to - 40, which shows that mode 1 left it in place.
    EXPECT_EQ(call("MEMAllocFromFrmHeapEx", {kMem1, 4, -4u}), 0xF6000000u - 40);

    // Mode 3 resets both ends, so all but the 0x40-byte header is available again.
    call("MEMFreeToFrmHeap", {kMem1, 3});
    EXPECT_EQ(call("MEMGetAllocatableSizeForFrmHeapEx", {kMem1, 4}), 0x02000000u - 0x40);
    EXPECT_EQ(call("MEMAllocFromFrmHeapEx", {kMem1, 4, -4u}), 0xF6000000u - 4);
}

TEST_F(HeapTest, FrameHeapFailuresChangeNothing) {
    const uint32_t before = call("MEMGetAllocatableSizeForFrmHeapEx", {kForeground, 4});
    EXPECT_EQ(before, 0x02800000u - 0x40);
    struct Case {
        uint32_t size;
        int32_t alignment;
    };
    // The full heap size fails because of the header. 0xFFFFFFFE would wrap to 0 when rounded up
    // to 4, INT_MIN has no positive counterpart in 32 bits, and 0x7FFF0000 added to the head
    // passes 4 GB. The free size is read again after each refusal to show that neither end moved.
    for (Case c : {Case{0x02800000, 4}, Case{0x02800000, -4}, Case{0xFFFFFFFE, 4}, Case{0xFFFFFFFE, -4},
                   Case{16, INT_MIN}, Case{16, INT_MAX & ~0xFFFF}}) {
        EXPECT_EQ(call("MEMAllocFromFrmHeapEx", {kForeground, c.size, uint32_t(c.alignment)}), 0u)
            << std::hex << c.size << " " << c.alignment;
        EXPECT_EQ(call("MEMGetAllocatableSizeForFrmHeapEx", {kForeground, 4}), before);
    }
    EXPECT_EQ(call("MEMGetAllocatableSizeForFrmHeapEx", {kForeground, uint32_t(INT_MIN)}), 0u);
    EXPECT_EQ(call("MEMAllocFromFrmHeapEx", {0x12345678, 16, 4}), 0u);
    EXPECT_EQ(call("MEMGetAllocatableSizeForFrmHeapEx", {0x12345678, 4}), 0u);
    // The whole heap in one block still fits.
    EXPECT_EQ(call("MEMAllocFromFrmHeapEx", {kForeground, 0x02800000 - 0x40, 4}), kForeground + 0x40);
    EXPECT_EQ(call("MEMGetAllocatableSizeForFrmHeapEx", {kForeground, 4}), 0u);
}

TEST_F(HeapTest, BaseHeapHandlesAndDefaultHeapFollowArenaOne) {
    EXPECT_EQ(call("MEMGetBaseHeapHandle", {0}), kMem1);
    EXPECT_EQ(call("MEMGetBaseHeapHandle", {1}), kMem2);
    EXPECT_EQ(call("MEMGetBaseHeapHandle", {8}), kForeground);
    EXPECT_EQ(call("MEMGetBaseHeapHandle", {2}), 0u);

    EXPECT_EQ(call_import_word(0xC0007F88, {16}), kMem2 + 64);  // default_heap_alloc: 64-aligned

    const uint32_t x = 0x22000000;
    ASSERT_EQ(call("MEMCreateExpHeapEx", {x, 0x10000, 0}), x);
    // Setting a handle returns the previous one, and the default-heap import words follow the new
    // heap from here on.
    EXPECT_EQ(call("MEMSetBaseHeapHandle", {1, x}), kMem2);
    EXPECT_EQ(call("MEMGetBaseHeapHandle", {1}), x);
    const uint32_t a = call_import_word(0xC0007F88, {16});
    EXPECT_EQ(a, x + 64);
    const uint32_t b = call_import_word(0xC0007F90, {16, uint32_t(-256)});  // alloc_ex from the top
    // 0x22010000 - 16 is 0x2200FFF0, and aligning down to 256 gives 0x2200FF00.
    EXPECT_EQ(b, (x + 0x10000 - 16) & ~255u);
    call_import_word(0xC0007F98, {b});  // default_heap_free finds the heap by address
    call_import_word(0xC0007F98, {a});
    EXPECT_EQ(call("MEMGetTotalFreeSizeForExpHeap", {x}), 0x10000u - 64);
}

// Arenas without a slot neither store nor disturb another arena's handle.
TEST_F(HeapTest, SetBaseHeapHandleForUnlistedArenaTouchesNoSlot) {
    EXPECT_EQ(call("MEMSetBaseHeapHandle", {5, 0x23000000}), 0u);
    EXPECT_EQ(call("MEMGetBaseHeapHandle", {5}), 0u);
    EXPECT_EQ(call("MEMGetBaseHeapHandle", {8}), kForeground);
    EXPECT_EQ(call("MEMGetBaseHeapHandle", {0}), kMem1);
    EXPECT_EQ(call("MEMGetBaseHeapHandle", {1}), kMem2);
}

TEST_F(HeapTest, MemBoundAndForegroundBucket) {
    put_be32(kScratch, 0);
    put_be32(kScratch + 4, 0);
    EXPECT_EQ(call("OSGetMemBound", {2, kScratch, kScratch + 4}), 0u);
    EXPECT_EQ(be32(kScratch), 0x10600000u);
    EXPECT_EQ(be32(kScratch + 4), 0x3FA00000u);
    EXPECT_EQ(call("OSGetMemBound", {1, kScratch, 0}), 0u);
    EXPECT_EQ(be32(kScratch), 0xF4000000u);
    EXPECT_EQ(be32(kScratch + 4), 0x3FA00000u);  // null size pointer: not written
    // An unknown type returns -1 and leaves the out-words alone, so the scratch word still holds
    // the MEM1 start.
    EXPECT_EQ(call("OSGetMemBound", {3, kScratch, kScratch + 4}), 0xFFFFFFFFu);
    EXPECT_EQ(be32(kScratch), 0xF4000000u);

    for (const char* name : {"OSGetForegroundBucket", "OSGetForegroundBucketFreeArea"}) {
        // Cleared for each name, so the second call can't pass on values the first one wrote.
        put_be32(kScratch, 0);
        put_be32(kScratch + 4, 0);
        EXPECT_EQ(call(name, {kScratch, kScratch + 4}), 1u);
        EXPECT_EQ(be32(kScratch), 0xE0000000u);
        EXPECT_EQ(be32(kScratch + 4), 0x02800000u);
        EXPECT_EQ(call(name, {0, 0}), 1u);
    }
}

// Out-pointers and allocator records that would pass 4 GB are guest memory faults.
TEST_F(HeapTest, GuestPointersPastFourGigabytesAreGuestFaults) {
    // The table address 0xFFFFFFFC leaves room for the allocate slot only; the free slot at + 4
    // would wrap to address 0.
    const uint32_t rec = kScratch + 0x400;
    put_be32(rec, 0xFFFFFFFC);  // a table whose free slot lies past 4 GB
    struct Case {
        const char* name;
        std::initializer_list<uint32_t> args;
    };
    const Case cases[] = {
        {"OSGetMemBound", {1, kScratch, 0xFFFFFFFEu}},
        {"OSGetForegroundBucket", {0xFFFFFFFDu, 0}},
        {"MEMInitAllocatorForExpHeap", {0xFFFFFFF8u, kMem2, 4}},
        {"MEMAllocFromAllocator", {0xFFFFFFFEu, 16}},
        {"MEMFreeToAllocator", {rec, 16}},
    };
    for (const Case& c : cases) {
        // The call runs in a child process that must exit with code 3 and name the call on stderr,
        // so the test process itself carries on to the next case.
        EXPECT_EXIT(call(c.name, c.args), testing::ExitedWithCode(3),
                    std::string("guest memory fault: ") + c.name);
    }
}

TEST_F(HeapTest, DefaultAllocatorRecordAllocatesThroughItsThunks) {
    const uint32_t h = 0x24000000;
    const uint32_t rec = kScratch + 0x100;
    ASSERT_EQ(call("MEMCreateExpHeapEx", {h, 0x10000, 0}), h);
    call("MEMInitAllocatorForExpHeap", {rec, h, 32});
    // The record is four words: function table, heap, alignment and zero. The table's first word
    // is the allocate function and its second the free function.
    const uint32_t table = be32(rec);
    EXPECT_GE(table, GuestMemory::kHleAreaStart);
    EXPECT_EQ(be32(rec + 4), h);
    EXPECT_EQ(be32(rec + 8), 32u);
    EXPECT_EQ(be32(rec + 12), 0u);
    EXPECT_NE(find_thunk(be32(table)), nullptr);
    EXPECT_NE(find_thunk(be32(table + 4)), nullptr);

    // A first block shifts the next one off 32-byte alignment unless the record aligns it.
    ASSERT_EQ(call("MEMAllocFromExpHeapEx", {h, 4, 4}), h + 64);
    const uint32_t block = call("MEMAllocFromAllocator", {rec, 100});
    // The 4-byte block ends at h + 68, and the next multiple of 32 is h + 96.
    EXPECT_EQ(block, h + 96);
    EXPECT_EQ(block % 32, 0u);
    EXPECT_EQ(call("MEMGetSizeForMBlockExpHeap", {block}), 100u);
    call("MEMFreeToAllocator", {rec, block});
    EXPECT_EQ(call("MEMGetSizeForMBlockExpHeap", {block}), 0u);
    // Only the first 4-byte block is still taken; the alignment gap before the freed block counts
    // as free again.
    EXPECT_EQ(call("MEMGetTotalFreeSizeForExpHeap", {h}), 0x10000u - 64 - 4);
}

// A record the game fills itself reaches the game's function with the caller's context.
TEST_F(HeapTest, GameAllocatorRecordGetsTheCallersContext) {
    const uint32_t rec = kScratch + 0x200;
    const uint32_t table = kScratch + 0x300;
    put_be32(rec, table);
    put_be32(table, kHeapTestGameAlloc);
    // Both slots hold the same function, so the call count and r4 tell the two calls apart: r4
    // carries the size for an allocation and the block address for a free.
    put_be32(table + 4, kHeapTestGameAlloc);
    heap_test_calls = 0;
    EXPECT_EQ(call("MEMAllocFromAllocator", {rec, 0x40}), kHeapTestGameBlock);
    EXPECT_EQ(heap_test_calls, 1);
    EXPECT_EQ(heap_test_seen_context.r[3], rec);
    EXPECT_EQ(heap_test_seen_context.r[4], 0x40u);
    EXPECT_EQ(heap_test_seen_context.lr, 0x02001234u);
    call("MEMFreeToAllocator", {rec, 0x5000});
    EXPECT_EQ(heap_test_calls, 2);
    EXPECT_EQ(heap_test_seen_context.r[4], 0x5000u);
}

// A heap made inside a block of another: block queries and frees go to the inner heap.
TEST_F(HeapTest, NestedHeapAnswersForItsOwnBlocks) {
    const uint32_t outer_block = call("MEMAllocFromExpHeapEx", {kMem2, 0x1000, 64});
    ASSERT_NE(outer_block, 0u);
    ASSERT_EQ(call("MEMCreateExpHeapEx", {outer_block, 0x1000, 0}), outer_block);
    const uint32_t inner = call("MEMAllocFromExpHeapEx", {outer_block, 40, 4});
    EXPECT_EQ(inner, outer_block + 64);
    EXPECT_EQ(call("MEMGetSizeForMBlockExpHeap", {inner}), 40u);
    // The inner heap's own start address is a block of the outer heap, so the outer heap answers
    // with the full 0x1000.
    EXPECT_EQ(call("MEMGetSizeForMBlockExpHeap", {outer_block}), 0x1000u);
    // The free gets only an address that lies in both heaps. The inner heap must take it, and the
    // outer block must stay allocated.
    call_import_word(0xC0007F98, {inner});
    EXPECT_EQ(call("MEMGetTotalFreeSizeForExpHeap", {outer_block}), 0x1000u - 64);
    EXPECT_EQ(call("MEMGetSizeForMBlockExpHeap", {outer_block}), 0x1000u);
}

// A heap left over in an outer block that the guest freed without destroying the heap does
// not answer for the outer heap's later blocks there.
TEST_F(HeapTest, LeftoverNestedHeapDoesNotAnswerForOuterBlocks) {
    const uint32_t area = call("MEMAllocFromExpHeapEx", {kMem2, 0x1000, 64});
    ASSERT_NE(area, 0u);
    ASSERT_EQ(call("MEMCreateExpHeapEx", {area, 0x1000, 0}), area);
    call("MEMFreeToExpHeap", {kMem2, area});  // the inner heap stays registered
    const uint32_t first = call("MEMAllocFromExpHeapEx", {kMem2, 0x40, 64});
    // The first block is 0x40 bytes so that this one lands at area + 0x40, exactly where the
    // leftover heap's first block would start. That heap never allocated it, so the outer heap has
    // to answer.
    const uint32_t second = call("MEMAllocFromExpHeapEx", {kMem2, 0x80, 64});
    ASSERT_EQ(first, area);
    ASSERT_EQ(second, area + 0x40);
    EXPECT_EQ(call("MEMGetSizeForMBlockExpHeap", {second}), 0x80u);
    const uint32_t free_before = call("MEMGetTotalFreeSizeForExpHeap", {kMem2});
    call_import_word(0xC0007F98, {second});  // MEMFreeToDefaultHeap reaches the outer heap
    EXPECT_EQ(call("MEMGetTotalFreeSizeForExpHeap", {kMem2}), free_before + 0x80);
}

TEST_F(HeapTest, TraceLines) {
    hle_state()->trace = true;
    const uint32_t h = 0x25000000;
    testing::internal::CaptureStderr();
    call("MEMCreateExpHeapEx", {h, 0x00300000, 0});
    // The refused creation leaves the heap already at this address usable, as the later allocation
    // from it shows.
    call("MEMCreateExpHeapEx", {h, 64, 0});
    call("MEMAllocFromExpHeapEx", {h, 0x000FFFFF, 4});  // below 1 MiB: no line
    // The top block starts at 0x25300000 - 0x00100000 = 0x25200000, which is already 64-aligned.
    // At exactly 1 MiB it is the smallest size traced.
    call("MEMAllocFromExpHeapEx", {h, 0x00100000, -64u});
    call("OSGetMemBound", {2, 0, 0});
    call("OSGetMemBound", {1, 0, 0});
    call("OSGetMemBound", {7, 0, 0});  // no line for unknown types
    call("MEMAllocFromFrmHeapEx", {kMem1, 16, -8u});
    call("MEMAllocFromFrmHeapEx", {0x1234, 16, 4});
    const std::string out = testing::internal::GetCapturedStderr();
    hle_state()->trace = false;
    // The whole text is compared, so an extra line from the silent calls fails too. Addresses and
    // sizes print as eight hex digits, the alignment as signed decimal.
    EXPECT_EQ(out,
              "  MEMCreateExpHeapEx(25000000, 00300000) -> 25000000\n"
              "  MEMCreateExpHeapEx(25000000, 00000040) -> 00000000\n"
              "  MEMAllocFromExpHeapEx(25000000, 00100000, -64) -> 25200000\n"
              "  OSGetMemBound(2) -> 10600000 + 3FA00000\n"
              "  OSGetMemBound(1) -> F4000000 + 02000000\n"
              "  MEMAllocFromFrmHeapEx(F4000000, 00000010, -8)\n"
              "  MEMAllocFromFrmHeapEx(00001234, 00000010, 4) unknown heap\n");
}

}  // namespace
