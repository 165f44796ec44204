// The debugging-aids feature's instructions: the entry starts the worker thread and joins
// it, then reports the worker's result; the worker counts kRounds rounds in .bss, each
// round a read of the counter, kInner rounds of register work and a write of the counter.
#include "sample/features/debug/layout.h"
#include "sample/rpx/sample_image.h"

namespace tnrx::sample {

// Emits two guest functions, one instruction per address, plus the format string and the pointer
// word they use. The first creates a thread on the second, resumes it, joins it and prints its
// result; the second returns the counter it has been raising. load_address and load_word each take
// two instruction slots, so the next offset is 8 higher. Offsets and branch targets are written by
// hand and must move together when an instruction is added.
void add_sample_debug(SampleImage& image) {
    using namespace ppc;
    using namespace debug;
    static_assert(kEntry == 0x02E87000 && kWorker == 0x02E87100, "the translation's addresses");
    image.string(kWorkerFormat, kWorkerFormatText);
    image.data_pointer(kWorkerEntryWord, "text", kWorker);

    const uint32_t e = kEntry;
    image.add(e + 0x00, mflr(0));
    // Stored before r1 moves, so the slot lies in the caller's frame; the reload near the end
    // therefore comes after r1 is restored.
    image.add(e + 0x04, stw(0, 4, 1));
    image.add(e + 0x08, stwu(1, -16, 1));
    image.load_address(e + 0x0C, 3, "bss", kWorkerBlock);
    image.load_word(e + 0x14, 4, "data", kWorkerEntryWord);
    image.add(e + 0x1C, li(5, kRounds));
    image.add(e + 0x20, li(6, 0));
    image.load_address(e + 0x24, 7, "bss", kWorkerStackTop);
    // r8 is built in two steps because li sign-extends: 0xF000 would become 0xFFFFF000.
    image.add(e + 0x2C, lis(8, 0));
    image.add(e + 0x30, ori(8, 8, kWorkerStackSize));
    image.add(e + 0x34, li(9, 16));
    image.add(e + 0x38, li(10, 2));
    image.call_import(e + 0x3C, "coreinit.OSCreateThread");
    // Loaded again because r3 does not survive a call.
    image.load_address(e + 0x40, 3, "bss", kWorkerBlock);
    image.call_import(e + 0x48, "coreinit.OSResumeThread");
    image.load_address(e + 0x4C, 3, "bss", kWorkerBlock);
    image.load_address(e + 0x54, 4, "bss", kWorkerResult);
    image.call_import(e + 0x5C, "coreinit.OSJoinThread");
    image.load_word(e + 0x60, 4, "bss", kWorkerResult);
    image.load_address(e + 0x68, 3, "rodata", kWorkerFormat);
    // Tells the variadic callee that no floating-point arguments are passed.
    image.add(e + 0x70, crclr(6));
    image.call_import(e + 0x74, "coreinit.OSReport");
    image.add(e + 0x78, addi(1, 1, 16));
    image.add(e + 0x7C, lwz(0, 4, 1));
    image.add(e + 0x80, mtlr(0));
    image.add(e + 0x84, blr());
    image.feature_entries.push_back(kEntry);

    const uint32_t w = kWorker;
    image.add(w + 0x00, mr(5, 3));
    image.load_address(w + 0x04, 8, "bss", kCounter);
    // Tested at the top, so zero rounds go straight to the final load.
    image.add(w + 0x0C, cmpwi(0, 5, 0));  // outer loop
    image.add(w + 0x10, beq(0, w + 0x10, w + 0x44));
    image.add(w + 0x14, lwz(4, 0, 8));
    image.add(w + 0x18, li(6, kInner));
    image.add(w + 0x1C, addi(6, 6, -1));  // inner loop
    // r7 is pure busywork: it never reaches the counter or the result.
    image.add(w + 0x20, addi(7, 7, 3));
    image.add(w + 0x24, ori(7, 7, 1));
    image.add(w + 0x28, cmpwi(0, 6, 0));
    image.add(w + 0x2C, beq(0, w + 0x2C, w + 0x34));
    image.add(w + 0x30, b(w + 0x30, w + 0x1C));
    image.add(w + 0x34, addi(4, 4, 1));
    image.add(w + 0x38, stw(4, 0, 8));
    image.add(w + 0x3C, addi(5, 5, -1));
    image.add(w + 0x40, b(w + 0x40, w + 0x0C));
    image.add(w + 0x44, lwz(3, 0, 8));
    image.add(w + 0x48, blr());
}

}  // namespace tnrx::sample
