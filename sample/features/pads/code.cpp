// The pads feature's instructions, strings and entry (the translation in translation.cpp
// carries out the same ones).
#include "sample/features/pads/layout.h"
#include "sample/rpx/sample_image.h"

namespace tnrx::sample {

void add_sample_pads(SampleImage& image) {
    using namespace ppc;
    using namespace pads_feature;
    for (const SampleString& s : kPadsStrings) image.string(kRodataBase + s.offset, s.text);

    // r31 counts the reads, r30 the changes; 8(r1) takes the converted stick value.
    const uint32_t e = kEntry;
    image.add(e + 0x00, mflr(0));
    image.add(e + 0x04, stw(0, 4, 1));
    image.add(e + 0x08, stwu(1, -32, 1));
    image.add(e + 0x0C, stw(31, 28, 1));
    image.add(e + 0x10, stw(30, 24, 1));
    image.add(e + 0x14, li(31, 0));
    image.add(e + 0x18, li(30, 0));
    // loop: VPADRead(0, record, 1, error)
    image.add(e + 0x1C, li(3, 0));
    image.load_address(e + 0x20, 4, "bss", kRecord);
    image.add(e + 0x28, li(5, 1));
    image.load_address(e + 0x2C, 6, "bss", kError);
    image.call_import(e + 0x34, "vpad.VPADRead");
    image.add(e + 0x38, cmpwi(0, 3, 1));
    image.add(e + 0x3C, beq(0, e + 0x3C, e + 0x60));
    // no sample: report the result and the error word, and return
    image.add(e + 0x40, mr(4, 3));
    image.load_word(e + 0x44, 5, "bss", kError);
    image.load_address(e + 0x4C, 3, "rodata", kFailFormat);
    image.add(e + 0x54, crclr(6));
    image.call_import(e + 0x58, "coreinit.OSReport");
    image.add(e + 0x5C, b(e + 0x5C, e + 0xE0));
    // a sample: report it when a button went down or up
    image.load_address(e + 0x60, 9, "bss", kRecord);
    image.add(e + 0x68, lwz(5, 4, 9));
    image.add(e + 0x6C, lwz(6, 8, 9));
    image.add(e + 0x70, or_(7, 5, 6));
    image.add(e + 0x74, cmpwi(0, 7, 0));
    image.add(e + 0x78, beq(0, e + 0x78, e + 0xAC));
    image.add(e + 0x7C, lwz(4, 0, 9));
    image.add(e + 0x80, lfs(1, 12, 9));
    image.add(e + 0x84, fctiwz(1, 1));
    image.add(e + 0x88, stfd(1, 8, 1));
    image.add(e + 0x8C, lwz(7, 12, 1));
    image.load_address(e + 0x90, 3, "rodata", kChangeFormat);
    image.add(e + 0x98, crclr(6));
    image.call_import(e + 0x9C, "coreinit.OSReport");
    image.add(e + 0xA0, addi(30, 30, 1));
    image.add(e + 0xA4, cmpwi(0, 30, kChangesWanted));
    image.add(e + 0xA8, beq(0, e + 0xA8, e + 0xCC));
    // a millisecond, then the next read until the limit
    image.add(e + 0xAC, li(3, 0));
    image.add(e + 0xB0, lis(4, 0));
    image.add(e + 0xB4, ori(4, 4, kSleepTicks));
    image.call_import(e + 0xB8, "coreinit.OSSleepTicks");
    image.add(e + 0xBC, addi(31, 31, 1));
    image.add(e + 0xC0, cmpwi(0, 31, kReadLimit));
    image.add(e + 0xC4, beq(0, e + 0xC4, e + 0xCC));
    image.add(e + 0xC8, b(e + 0xC8, e + 0x1C));
    // done: the number of changes
    image.add(e + 0xCC, mr(4, 30));
    image.load_address(e + 0xD0, 3, "rodata", kDoneFormat);
    image.add(e + 0xD8, crclr(6));
    image.call_import(e + 0xDC, "coreinit.OSReport");
    image.add(e + 0xE0, lwz(30, 24, 1));
    image.add(e + 0xE4, lwz(31, 28, 1));
    image.add(e + 0xE8, addi(1, 1, 32));
    image.add(e + 0xEC, lwz(0, 4, 1));
    image.add(e + 0xF0, mtlr(0));
    image.add(e + 0xF4, blr());

    image.feature_entries.push_back(kEntry);
}

}  // namespace tnrx::sample
