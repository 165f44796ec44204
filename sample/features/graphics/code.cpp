// The graphics feature's instructions (see translation.cpp for the same code translated)
// and the records its draw reads. The shader objects carry the registers and programs
// assembled from the title's shader source, the same ones its GFD file holds, so that the
// renderer finds their translations in the shader cache.
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/surface/surface_layout.h"
#include "latte/asm/gfd_writer.h"
#include "sample/features/graphics/layout.h"
#include "sample/rpx/sample_image.h"

namespace tnrx::sample {
namespace {

using namespace graphics;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "tnrx_sample_rpx: graphics: %s\n", why.c_str());
    std::exit(1);
}

void be_word(SampleImage& image, uint32_t address, uint32_t value) {
    const uint8_t be[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    image.bytes(address, be, 4);
}

void be_float(SampleImage& image, uint32_t address, float value) { be_word(image, address, std::bit_cast<uint32_t>(value)); }

// A shader object: its register words, then the program size and address; the program
// bytes as the assembler gave them.
void shader_object(SampleImage& image, const latte::GfdShader& shader, uint32_t object, uint32_t program,
                   uint32_t program_room, uint32_t register_words) {
    if (shader.regs.size() != register_words) fail("unexpected register count");
    if (shader.program.size() > program_room) fail("program too large for its room");
    for (uint32_t i = 0; i < register_words; ++i) be_word(image, object + i * 4, shader.regs[i]);
    be_word(image, object + register_words * 4, uint32_t(shader.program.size()));
    be_word(image, object + register_words * 4 + 4, program);
    image.bytes(program, shader.program.data(), shader.program.size());
}

void draw_records(SampleImage& image) {
    std::vector<latte::GfdShader> shaders;
    std::string error;
    if (!latte::parse_shader_source(image.shader_source, shaders, &error)) fail("shader source: " + error);
    const latte::GfdShader* vs = nullptr;
    const latte::GfdShader* ps = nullptr;
    for (const latte::GfdShader& s : shaders) {
        if (s.stage == 0 && !vs) vs = &s;
        if (s.stage == 1 && !ps) ps = &s;
    }
    if (!vs || !ps) fail("the shader source needs a vertex and a pixel shader");
    shader_object(image, *vs, kVertexShader, kVertexProgram, kPixelProgram - kVertexProgram, 52);
    shader_object(image, *ps, kPixelShader, kPixelProgram, kTextureImage - kPixelProgram, 41);

    const float viewport[6] = {0, 0, float(kWidth), float(kHeight), 0, 1};
    for (uint32_t i = 0; i < 6; ++i) be_float(image, kViewport + i * 4, viewport[i]);
    // Three corners around the centre, none near the corners of the target.
    const float vertices[12] = {-0.5f, -0.5f, 0, 1, 0.5f, -0.5f, 0, 1, 0.0f, 0.6f, 0, 1};
    for (uint32_t i = 0; i < 12; ++i) be_float(image, kVertices + i * 4, vertices[i]);
    // Uniform blocks hold host-order words: the title swaps them itself.
    image.bytes(kUniforms, kTriangleColor, sizeof kTriangleColor);
    // The sampler words stay zero; the fetch shader has one attribute: semantic 0 from
    // buffer 0 at offset 0, four 32-bit floats, components in order, 32-bit swap.
    be_word(image, kFetchShader + 12, kFetchProgram);
    be_word(image, kFetchShader + 16, 1);
    const uint32_t attribute[8] = {0, 0, 0, 0x13, 0, 0, 0x00010203, 2};
    for (uint32_t i = 0; i < 8; ++i) be_word(image, kFetchProgram + i * 4, attribute[i]);

    // A 4x4 texture in tile mode 4, every texel one colour.
    gfx::SurfaceLayout l;
    l.width = 4, l.height = 4, l.format = kFormat, l.tile_mode = 4, l.use = 1;
    gfx::calc_surface_layout(l);
    if (l.image_size == 0 || kTextureImage + l.image_size > kRodataEnd) fail("texture does not fit its room");
    const uint32_t record[16] = {l.dim,        l.width,     l.height, l.depth, l.mip_levels, l.format,
                                 l.aa,         l.use,       l.image_size, kTextureImage, l.mip_size, 0,
                                 l.tile_mode,  l.swizzle,   l.alignment, l.pitch};
    for (uint32_t i = 0; i < 16; ++i) be_word(image, kTexture + i * 4, record[i]);
    for (uint32_t i = 0; i < 13; ++i) be_word(image, kTexture + 64 + i * 4, l.mip_offsets[i]);
    be_word(image, kTexture + 132, 0x00010203);
    for (uint32_t i = 0; i < l.image_size; i += 4) image.bytes(kTextureImage + i, kTexel, 4);
}

}  // namespace

void add_sample_graphics(SampleImage& image) {
    using namespace ppc;
    static_assert(kEntry == 0x02E8A000 && kClearColor == 0x10015000 && kColorBuffer == 0x10040600 &&
                      kImage == 0x100C0000 && kViewport == 0x10015080 && kVertices == 0x10015100 &&
                      kUniforms == 0x10015140 && kSampler == 0x10015180 && kFetchShader == 0x100151C0 &&
                      kTexture == 0x10015300 && kVertexShader == 0x10015400 && kPixelShader == 0x10015500,
                  "the translation's addresses");
    for (uint32_t i = 0; i < 4; ++i) be_float(image, kClearColor + i * 4, kClearRgba[i]);
    image.string(kFramesFormat, kFramesFormatText);
    draw_records(image);
    // The surface record: dim, width, height, depth, levels, format, aa, use, image size,
    // image; tile mode 1 (linear) and the pitch at 60.
    const uint32_t words[] = {1, kWidth, kHeight, 1, 1, kFormat, 0, 1, kImageSize};
    for (uint32_t i = 0; i < 9; ++i) image.data_word(kColorBuffer + i * 4, words[i]);
    image.data_pointer(kColorBuffer + 36, "bss", kImage);
    image.data_word(kColorBuffer + 48, 1);
    image.data_word(kColorBuffer + 60, kWidth);

    const uint32_t e = kEntry;
    static_assert(kLoop == kEntry + 0x18);
    image.add(e + 0x00, mflr(0));
    image.add(e + 0x04, stw(0, 4, 1));
    image.add(e + 0x08, stwu(1, -16, 1));
    image.add(e + 0x0C, stw(31, 12, 1));
    image.add(e + 0x10, li(3, 0));
    image.call_import(e + 0x14, "gx2.GX2Init");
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
    image.add(e + 0x48, li(4, 0));
    image.call_import(e + 0x4C, "gx2.GX2SetColorBuffer");
    image.load_address(e + 0x50, 11, "rodata", kViewport);
    image.add(e + 0x58, lfs(1, 0, 11));
    image.add(e + 0x5C, lfs(2, 4, 11));
    image.add(e + 0x60, lfs(3, 8, 11));
    image.add(e + 0x64, lfs(4, 12, 11));
    image.add(e + 0x68, lfs(5, 16, 11));
    image.add(e + 0x6C, lfs(6, 20, 11));
    image.call_import(e + 0x70, "gx2.GX2SetViewport");
    image.load_address(e + 0x74, 3, "rodata", kFetchShader);
    image.call_import(e + 0x7C, "gx2.GX2SetFetchShader");
    image.load_address(e + 0x80, 3, "rodata", kVertexShader);
    image.call_import(e + 0x88, "gx2.GX2SetVertexShader");
    image.load_address(e + 0x8C, 3, "rodata", kPixelShader);
    image.call_import(e + 0x94, "gx2.GX2SetPixelShader");
    image.add(e + 0x98, li(3, 0));
    image.add(e + 0x9C, li(4, 48));
    image.add(e + 0xA0, li(5, 16));
    image.load_address(e + 0xA4, 6, "rodata", kVertices);
    image.call_import(e + 0xAC, "gx2.GX2SetAttribBuffer");
    image.add(e + 0xB0, li(3, 0));
    image.add(e + 0xB4, li(4, 16));
    image.load_address(e + 0xB8, 5, "rodata", kUniforms);
    image.call_import(e + 0xC0, "gx2.GX2SetPixelUniformBlock");
    image.load_address(e + 0xC4, 3, "rodata", kTexture);
    image.add(e + 0xCC, li(4, 0));
    image.call_import(e + 0xD0, "gx2.GX2SetPixelTexture");
    image.load_address(e + 0xD4, 3, "rodata", kSampler);
    image.add(e + 0xDC, li(4, 0));
    image.call_import(e + 0xE0, "gx2.GX2SetPixelSampler");
    image.add(e + 0xE4, li(3, 4));
    image.add(e + 0xE8, li(4, 3));
    image.add(e + 0xEC, li(5, 0));
    image.add(e + 0xF0, li(6, 1));
    image.call_import(e + 0xF4, "gx2.GX2DrawEx");
    image.load_address(e + 0xF8, 3, "data", kColorBuffer);
    image.add(e + 0x100, li(4, 1));
    image.call_import(e + 0x104, "gx2.GX2CopyColorBufferToScanBuffer");
    image.call_import(e + 0x108, "gx2.GX2SwapScanBuffers");
    image.add(e + 0x10C, addi(31, 31, 1));
    image.add(e + 0x110, cmpwi(0, 31, kFrames));
    image.add(e + 0x114, blt(0, e + 0x114, e + 0x1C));
    image.add(e + 0x118, mr(4, 31));
    image.load_address(e + 0x11C, 3, "rodata", kFramesFormat);
    image.add(e + 0x124, crclr(6));
    image.call_import(e + 0x128, "coreinit.OSReport");
    image.add(e + 0x12C, lwz(31, 12, 1));
    image.add(e + 0x130, addi(1, 1, 16));
    image.add(e + 0x134, lwz(0, 4, 1));
    image.add(e + 0x138, mtlr(0));
    image.add(e + 0x13C, blr());
    image.feature_entries.push_back(kEntry);
}

}  // namespace tnrx::sample
