// The graphics feature's instructions (see translation.cpp for the same code translated).
#include <bit>

#include "sample/features/graphics/layout.h"
#include "sample/rpx/sample_image.h"

namespace tnrx::sample {

void add_sample_graphics(SampleImage& image) {
    using namespace ppc;
    using namespace graphics;
    static_assert(kEntry == 0x02E8A000 && kClearColor == 0x10015000 && kColorBuffer == 0x10040600 &&
                      kImage == 0x100C0000,
                  "the translation's addresses");
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t bits = std::bit_cast<uint32_t>(kClearRgba[i]);
        const uint8_t be[4] = {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)};
        image.bytes(kClearColor + i * 4, be, 4);
    }
    image.string(kFramesFormat, kFramesFormatText);
    // The surface record: dim, width, height, depth, levels, format, aa, use, image size,
    // image; tile mode 1 (linear) and the pitch at 60.
    const uint32_t words[] = {1, kWidth, kHeight, 1, 1, kFormat, 0, 1, kImageSize};
    for (uint32_t i = 0; i < 9; ++i) image.data_word(kColorBuffer + i * 4, words[i]);
    image.data_pointer(kColorBuffer + 36, "bss", kImage);
    image.data_word(kColorBuffer + 48, 1);
    image.data_word(kColorBuffer + 60, kWidth);

    const uint32_t e = kEntry;
    image.add(e + 0x00, mflr(0));
    image.add(e + 0x04, stw(0, 4, 1));
    image.add(e + 0x08, stwu(1, -16, 1));
    image.add(e + 0x0C, stw(31, 12, 1));
    image.add(e + 0x10, li(3, 0));
    image.call_import(e + 0x14, "gx2.GX2Init");
    static_assert(kLoop == kEntry + 0x18);
    image.add(e + 0x18, li(31, 0));
    // loop:
    image.load_address(e + 0x1C, 3, "data", kColorBuffer);
    image.load_address(e + 0x24, 11, "rodata", kClearColor);
    image.add(e + 0x2C, lfs(1, 0, 11));
    image.add(e + 0x30, lfs(2, 4, 11));
    image.add(e + 0x34, lfs(3, 8, 11));
    image.add(e + 0x38, lfs(4, 12, 11));
    image.call_import(e + 0x3C, "gx2.GX2ClearColor");
    image.load_address(e + 0x40, 3, "data", kColorBuffer);
    image.add(e + 0x48, li(4, 1));
    image.call_import(e + 0x4C, "gx2.GX2CopyColorBufferToScanBuffer");
    image.call_import(e + 0x50, "gx2.GX2SwapScanBuffers");
    image.add(e + 0x54, addi(31, 31, 1));
    image.add(e + 0x58, cmpwi(0, 31, kFrames));
    image.add(e + 0x5C, blt(0, e + 0x5C, e + 0x1C));
    image.add(e + 0x60, mr(4, 31));
    image.load_address(e + 0x64, 3, "rodata", kFramesFormat);
    image.add(e + 0x6C, crclr(6));
    image.call_import(e + 0x70, "coreinit.OSReport");
    image.add(e + 0x74, lwz(31, 12, 1));
    image.add(e + 0x78, addi(1, 1, 16));
    image.add(e + 0x7C, lwz(0, 4, 1));
    image.add(e + 0x80, mtlr(0));
    image.add(e + 0x84, blr());
    image.feature_entries.push_back(kEntry);
}

}  // namespace tnrx::sample
