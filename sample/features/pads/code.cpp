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
    image.add(e + 0x5C, b(e + 0x5C, e + 0xD4));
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
    image.add(e + 0xA8, beq(0, e + 0xA8, e + 0xC0));
    // the frame ends (the script's frame clock moves on), then the next read until the limit
    image.call_import(e + 0xAC, "gx2.GX2SwapScanBuffers");
    image.add(e + 0xB0, addi(31, 31, 1));
    image.add(e + 0xB4, cmpwi(0, 31, kReadLimit));
    image.add(e + 0xB8, beq(0, e + 0xB8, e + 0xC0));
    image.add(e + 0xBC, b(e + 0xBC, e + 0x1C));
    // done: the number of changes
    image.add(e + 0xC0, mr(4, 30));
    image.load_address(e + 0xC4, 3, "rodata", kDoneFormat);
    image.add(e + 0xCC, crclr(6));
    image.call_import(e + 0xD0, "coreinit.OSReport");
    image.add(e + 0xD4, lwz(30, 24, 1));
    image.add(e + 0xD8, lwz(31, 28, 1));
    image.add(e + 0xDC, addi(1, 1, 32));
    image.add(e + 0xE0, lwz(0, 4, 1));
    image.add(e + 0xE4, mtlr(0));
    image.add(e + 0xE8, blr());

    image.feature_entries.push_back(kEntry);
}

}  // namespace tnrx::sample
