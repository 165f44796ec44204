// The system feature's instructions, strings and entry (the translation in translation.cpp
// carries out the same ones).
#include "sample/features/system/layout.h"
#include "sample/rpx/sample_image.h"

namespace tnrx::sample {

// Emits the feature's two guest functions word by word at fixed offsets from kEntry and
// kAlarmHandler, after placing the strings they load. load_address and load_word each take two
// instructions, so the next offset grows by 8 rather than 4. Inserting an instruction shifts the
// offsets after it, including branch targets, and translation.cpp must change with it. Control
// passes from entry to handler through the alarm and back through kEvent.
void add_sample_system(SampleImage& image) {
    using namespace ppc;
    using namespace system_feature;
    for (const SampleString& s : kSystemStrings) image.string(kRodataBase + s.offset, s.text);

    // entry: arm the alarm, wait for its second firing, then call an export of nn_act.rpl
    const uint32_t e = kEntry;
    image.add(e + 0x00, mflr(0));
    image.add(e + 0x04, stw(0, 4, 1));
    image.add(e + 0x08, stwu(1, -16, 1));
    image.load_address(e + 0x0C, 3, "bss", kEvent);
    image.add(e + 0x14, li(4, 0));
    image.add(e + 0x18, li(5, 1));
    image.call_import(e + 0x1C, "coreinit.OSInitEvent");
    image.load_address(e + 0x20, 3, "bss", kAlarm);
    image.call_import(e + 0x28, "coreinit.OSCreateAlarm");
    image.load_address(e + 0x2C, 3, "bss", kAlarm);
    image.add(e + 0x34, li(4, int32_t(kUserData)));
    image.call_import(e + 0x38, "coreinit.OSSetAlarmUserData");
    image.load_address(e + 0x3C, 3, "bss", kAlarm);
    // The 64-bit delay travels in the register pair r5:r6, so r4 is left unused. The high word is
    // 0, and 621562 = 0x97BFA is built as lis 9 followed by ori 0x7BFA.
    image.add(e + 0x44, li(5, 0));
    image.add(e + 0x48, lis(6, int32_t(kDelayTicks >> 16)));
    image.add(e + 0x4C, ori(6, 6, kDelayTicks & 0xFFFF));
    image.load_address(e + 0x50, 7, "text", kAlarmHandler);
    image.call_import(e + 0x58, "coreinit.OSSetAlarm");
    image.load_address(e + 0x5C, 3, "bss", kEvent);
    image.call_import(e + 0x64, "coreinit.OSWaitEvent");
    image.load_address(e + 0x68, 3, "rodata", kModuleName);
    image.load_address(e + 0x70, 4, "bss", kModuleHandle);
    image.call_import(e + 0x78, "coreinit.OSDynLoad_Acquire");
    image.load_word(e + 0x7C, 3, "bss", kModuleHandle);
    image.add(e + 0x84, li(4, 0));
    image.load_address(e + 0x88, 5, "rodata", kExportName);
    image.load_address(e + 0x90, 6, "bss", kExportAddress);
    image.call_import(e + 0x98, "coreinit.OSDynLoad_FindExport");
    image.load_word(e + 0x9C, 12, "bss", kExportAddress);
    image.add(e + 0xA4, mtctr(12));
    image.add(e + 0xA8, bctrl());
    // The export's result must leave r3 before the format string's address overwrites it.
    image.add(e + 0xAC, mr(5, 3));
    image.load_word(e + 0xB0, 4, "bss", kModuleHandle);
    image.load_address(e + 0xB8, 3, "rodata", kExportFormat);
    // Clearing condition bit 6 tells a variadic callee that no floating-point arguments were
    // passed in registers.
    image.add(e + 0xC0, crclr(6));
    image.call_import(e + 0xC4, "coreinit.OSReport");
    image.add(e + 0xC8, addi(1, 1, 16));
    image.add(e + 0xCC, lwz(0, 4, 1));
    image.add(e + 0xD0, mtlr(0));
    image.add(e + 0xD4, blr());

    // alarm handler (r3 = the alarm): report, re-arm after the first firing, signal after the second
    const uint32_t h = kAlarmHandler;
    image.add(h + 0x00, mflr(0));
    image.add(h + 0x04, stw(0, 4, 1));
    image.add(h + 0x08, stwu(1, -16, 1));
    image.add(h + 0x0C, stw(31, 12, 1));
    // r31 survives calls, so it keeps the alarm pointer for re-arming; its old value was saved at
    // 12(r1) just before.
    image.add(h + 0x10, mr(31, 3));
    image.call_import(h + 0x14, "coreinit.OSGetAlarmUserData");
    image.add(h + 0x18, mr(5, 3));
    image.load_address(h + 0x1C, 9, "bss", kFiredCount);
    image.add(h + 0x24, lwz(4, 0, 9));
    image.add(h + 0x28, addi(4, 4, 1));
    image.add(h + 0x2C, stw(4, 0, 9));
    image.load_address(h + 0x30, 3, "rodata", kAlarmFormat);
    image.add(h + 0x38, crclr(6));
    image.call_import(h + 0x3C, "coreinit.OSReport");
    // The count is read again because OSReport may change r4.
    image.load_word(h + 0x40, 4, "bss", kFiredCount);
    image.add(h + 0x48, cmpwi(0, 4, kFirings));
    // After the first firing 1 differs from 2 and control falls through to re-arm; after the
    // second it jumps 0x24 bytes ahead to the signal.
    image.add(h + 0x4C, beq(0, h + 0x4C, h + 0x70));
    image.add(h + 0x50, mr(3, 31));
    image.add(h + 0x54, li(5, 0));
    image.add(h + 0x58, lis(6, int32_t(kDelayTicks >> 16)));
    image.add(h + 0x5C, ori(6, 6, kDelayTicks & 0xFFFF));
    image.load_address(h + 0x60, 7, "text", kAlarmHandler);
    image.call_import(h + 0x68, "coreinit.OSSetAlarm");
    // Skips the signal, which would otherwise wake the entry after the first firing.
    image.add(h + 0x6C, b(h + 0x6C, h + 0x7C));
    image.load_address(h + 0x70, 3, "bss", kEvent);
    image.call_import(h + 0x78, "coreinit.OSSignalEvent");
    image.add(h + 0x7C, lwz(31, 12, 1));
    image.add(h + 0x80, addi(1, 1, 16));
    image.add(h + 0x84, lwz(0, 4, 1));
    image.add(h + 0x88, mtlr(0));
    image.add(h + 0x8C, blr());

    image.feature_entries.push_back(kEntry);
}

}  // namespace tnrx::sample
