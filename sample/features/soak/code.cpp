// The soak feature's instructions, strings and entry (the translation in translation.cpp
// carries out the same ones).
#include "sample/features/soak/layout.h"
#include "sample/rpx/sample_image.h"

namespace tnrx::sample {

void add_sample_soak(SampleImage& image) {
    using namespace ppc;
    using namespace soak_feature;
    for (const SampleString& s : kSoakStrings) image.string(kRodataBase + s.offset, s.text);
    static_assert(kFilesEntry == 0x02E85000 && sound_feature::kEntry == 0x02E88000 &&
                      graphics::kEntry == 0x02E8A000 && sound_feature::kFrameCount == 0x100A0100,
                  "the translation's call targets");

    // r31 counts the rounds.
    const uint32_t e = kEntry;
    image.add(e + 0x00, mflr(0));
    image.add(e + 0x04, stw(0, 4, 1));
    image.add(e + 0x08, stwu(1, -16, 1));
    image.add(e + 0x0C, stw(31, 12, 1));
    // FSGetStat(0, 0, marker, stat, -1): no marker, no soak
    image.add(e + 0x10, li(3, 0));
    image.add(e + 0x14, li(4, 0));
    image.load_address(e + 0x18, 5, "rodata", kMarkerPath);
    image.load_address(e + 0x20, 6, "bss", kStat);
    image.add(e + 0x28, li(7, -1));
    image.call_import(e + 0x2C, "coreinit.FSGetStat");
    image.add(e + 0x30, cmpwi(0, 3, 0));
    image.add(e + 0x34, beq(0, e + 0x34, e + 0x3C));
    image.add(e + 0x38, b(e + 0x38, e + 0x78));
    image.add(e + 0x3C, li(31, 0));
    // round: report it, then files, sound and graphics once more
    image.add(e + 0x40, addi(31, 31, 1));
    image.add(e + 0x44, mr(4, 31));
    image.load_address(e + 0x48, 3, "rodata", kRoundFormat);
    image.add(e + 0x50, crclr(6));
    image.call_import(e + 0x54, "coreinit.OSReport");
    image.add(e + 0x58, bl(e + 0x58, kFilesEntry));
    // the sound feature's callback counts its frames from zero, which only .bss gave it
    image.add(e + 0x5C, li(0, 0));
    image.load_address(e + 0x60, 9, "bss", sound_feature::kFrameCount);
    image.add(e + 0x68, stw(0, 0, 9));
    image.add(e + 0x6C, bl(e + 0x6C, sound_feature::kEntry));
    image.add(e + 0x70, bl(e + 0x70, graphics::kEntry));
    image.add(e + 0x74, b(e + 0x74, e + 0x40));
    image.add(e + 0x78, lwz(31, 12, 1));
    image.add(e + 0x7C, addi(1, 1, 16));
    image.add(e + 0x80, lwz(0, 4, 1));
    image.add(e + 0x84, mtlr(0));
    image.add(e + 0x88, blr());

    image.feature_entries.push_back(kEntry);
}

}  // namespace tnrx::sample
