// The sample title's guest layout, shared by its translation and by the tool that makes
// its executable: the guest addresses of its code, strings and data, and the address of
// every import entry (the first of a module at the module's range start, the last at its
// end, the others 8 bytes apart, so the import table has the game's shape).
#pragma once

#include <cstdint>

namespace tnrx::sample {

// The sample's features (files, sound, ...) each own a slot: 4 KiB of .text, 16 KiB of
// .rodata, 256 bytes of .data and 64 KiB of .bss, past the main program's own. Slots are
// fixed so that features never move each other's addresses (sample/features/features.h).
constexpr uint32_t kFeatureSlots = 12;
enum FeatureSlot : uint32_t {
    kSlotFiles,
    kSlotSystem,
    kSlotDebug,
    kSlotSound,
    kSlotPads,
    kSlotGraphics,
    kSlotSoak
};

constexpr uint32_t kTextBase = 0x02E84000;
constexpr uint32_t kMainTextSize = 0x1000;
constexpr uint32_t kTextSize = kMainTextSize + kFeatureSlots * 0x1000;
constexpr uint32_t kRpxStart = 0x02E84370;     // __rpx_start, the game's entry
constexpr uint32_t kThreadEntry = 0x02E84500;  // the guest thread the sample starts
constexpr uint32_t kRunFeatures = 0x02E84600;  // calls every feature's entry in slot order

constexpr uint32_t kRodataBase = 0x10000000;
constexpr uint32_t kDataBase = 0x10040000;
constexpr uint32_t kBssBase = 0x10050000;
constexpr uint32_t kMainBssSize = 0x20000;
constexpr uint32_t kBssSize = kMainBssSize + kFeatureSlots * 0x10000;

// Where slot `slot`'s code, strings, data words and bss begin.
constexpr uint32_t feature_text(uint32_t slot) { return kTextBase + kMainTextSize + slot * 0x1000; }
constexpr uint32_t feature_rodata(uint32_t slot) { return kRodataBase + 0x1000 + slot * 0x4000; }
constexpr uint32_t feature_data(uint32_t slot) { return kDataBase + 0x100 + slot * 0x100; }
constexpr uint32_t feature_bss(uint32_t slot) { return kBssBase + kMainBssSize + slot * 0x10000; }

// Strings in .rodata, each at its own offset.
struct SampleString {
    uint32_t offset;
    const char* text;
};
constexpr uint32_t kStartFormat = 0x000;
constexpr uint32_t kThreadFormat = 0x040;
constexpr uint32_t kJoinFormat = 0x080;
constexpr uint32_t kHeapFormat = 0x0C0;
constexpr uint32_t kExitFormat = 0x100;
constexpr uint32_t kThreadArgument = 0x140;
constexpr SampleString kStrings[] = {
    {kStartFormat, "sample: argc %d, argv[0] %s, r1 %08X\n"},
    {kThreadFormat, "sample: guest thread got %d, %s\n"},
    {kJoinFormat, "sample: guest thread returned %d\n"},
    {kHeapFormat, "sample: heap block %08X holds %08X\n"},
    {kExitFormat, "sample: exiting with %d\n"},
    {kThreadArgument, "hello from the main thread"},
};
constexpr uint32_t kRodataSize = 0x1000 + kFeatureSlots * 0x4000;

// .data: the thread's entry address, filled by a relocation when the executable loads, and
// the feature table: each present feature's entry address in slot order, then a zero word.
constexpr uint32_t kThreadEntryWord = kDataBase;
constexpr uint32_t kFeatureTable = kDataBase + 0x10;
constexpr uint32_t kDataSize = 0x100 + kFeatureSlots * 0x100;

// .bss: the thread's OSThread block, the joined thread's result and its stack.
constexpr uint32_t kThreadBlock = kBssBase;  // 0x6A0 bytes
constexpr uint32_t kJoinResult = kBssBase + 0x800;
constexpr uint32_t kThreadStackTop = kBssBase + kMainBssSize;  // 0x10070000
constexpr uint32_t kThreadStackSize = 0x10000;

constexpr int32_t kThreadArgc = 5;
constexpr int32_t kThreadResult = 42;
constexpr int32_t kExitCode = 7;
constexpr uint32_t kHeapBlockSize = 256;
constexpr uint32_t kHeapPattern = 0x5AFEF00D;

// The default-heap functions the game imports as data words.
constexpr uint32_t kDataImportBase = 0xC0007F88;
constexpr const char* kDataImports[] = {"MEMAllocFromDefaultHeap", "MEMAllocFromDefaultHeapEx",
                                        "MEMFreeToDefaultHeap"};
constexpr uint32_t kDefaultHeapAlloc = kDataImportBase;
constexpr uint32_t kDefaultHeapFree = kDataImportBase + 16;

// The import entry of row `index` of a module of `count` imports in [first, last].
constexpr uint32_t import_address(uint32_t first, uint32_t last, uint32_t index, uint32_t count) {
    return (count > 1 && index == count - 1) ? last : first + 8 * index;
}

}  // namespace tnrx::sample
