// The graphics feature's instructions (see translation.cpp for the same code translated)
// and the records its draws read. The shader objects carry the registers and programs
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

// Ends the tool with exit status 1, so callers need no error path: code after a failed check, such
// as the use of vs and ps in draw_records, is not reached.
[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "tnrx_sample_rpx: graphics: %s\n", why.c_str());
    std::exit(1);
}

// Stores the most significant byte first whatever the host's byte order, as the guest's loads
// expect: 0x00010203 becomes the bytes 00 01 02 03.
void be_word(SampleImage& image, uint32_t address, uint32_t value) {
    const uint8_t be[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    image.bytes(address, be, 4);
}

// Stores the float's bit pattern rather than its converted value: 1.0f is written as 3F 80 00 00.
void be_float(SampleImage& image, uint32_t address, float value) {
    be_word(image, address, std::bit_cast<uint32_t>(value));
}

// A shader object: its register words, then the program size and address; the program
// bytes as the assembler gave them.
void shader_object(SampleImage& image, const latte::GfdShader& shader, uint32_t object, uint32_t program,
                   uint32_t program_room, uint32_t register_words) {
    // The size and address words sit directly behind the registers, so a different register count
    // would move them away from where the object's reader looks.
    if (shader.regs.size() != register_words) fail("unexpected register count");
    if (shader.program.size() > program_room) fail("program too large for its room");
    for (uint32_t i = 0; i < register_words; ++i) be_word(image, object + i * 4, shader.regs[i]);
    // With 52 registers the size lands at offset 208 and the address at 212; with 41 they land at
    // 164 and 168.
    be_word(image, object + register_words * 4, uint32_t(shader.program.size()));
    be_word(image, object + register_words * 4 + 4, program);
    image.bytes(program, shader.program.data(), shader.program.size());
}

// A surface record: dim, width, height, depth, levels, format, aa, use, image size, image,
// then tile mode 1 (linear) and the pitch at 60.
void surface_record(SampleImage& image, uint32_t address, uint32_t format, uint32_t use, uint32_t bytes,
                    uint32_t pixels) {
    // These ten words fill offsets 0 to 39. Of the rest, only the tile mode at 48 and the pitch at
    // 60 are written; the pitch equals the width, so rows carry no padding.
    const uint32_t words[] = {1, kWidth, kHeight, 1, 1, format, 0, use, bytes, pixels};
    for (uint32_t i = 0; i < 10; ++i) be_word(image, address + i * 4, words[i]);
    be_word(image, address + 48, 1);
    be_word(image, address + 60, kWidth);
}

// The scene's surfaces, one draw each: clip positions from their eye-space corners, their
// colour as a uniform block, a row of the draw table (uniforms, vertices, count, bytes).
void scene_records(SampleImage& image) {
    // A running cursor that packs the vertices of all surfaces one after another, 16 bytes each,
    // so a surface's start depends on the counts before it.
    uint32_t vertices = kSceneVertices;
    for (uint32_t s = 0; s < kSceneDraws; ++s) {
        const SceneSurface& surface = kScene[s];
        const uint32_t count = vertex_count(surface);
        const uint32_t colors = kSurfaceColors + s * 16;
        // Copied raw, not through be_float, because a uniform block keeps host order, unlike the
        // vertex positions below.
        image.bytes(colors, surface.color, 16);
        // The row takes the cursor before the vertex loop advances it. The guest's draw loop reads
        // these words at offsets 0, 4, 8 and 12, so their order is fixed by its loads. Six
        // vertices would give a byte size of 96.
        const uint32_t row[4] = {colors, vertices, count, count * 16};
        for (uint32_t i = 0; i < 4; ++i) be_word(image, kDrawTable + s * 16 + i * 4, row[i]);
        for (uint32_t v = 0; v < count; ++v) {
            // Corners are repeated through kTriangleCorners to form separate triangles. The
            // positions are computed here, while the image is built, so the guest code does no
            // transform; w is stored too, for the perspective division.
            const ClipPosition p = clip_position(surface.corner[kTriangleCorners[v]]);
            const float xyzw[4] = {p.x, p.y, p.z, p.w};
            for (uint32_t i = 0; i < 4; ++i) be_float(image, vertices + i * 4, xyzw[i]);
            vertices += 16;
        }
    }
    // Checked after writing, once the cursor shows the true end. The draw table, the colours and
    // the texture image follow one another, so each must end before the next begins; with four
    // draws the table and the colours take 64 bytes each.
    if (vertices > kRodataEnd || kDrawTable + kSceneDraws * 16 > kSurfaceColors ||
        kSurfaceColors + kSceneDraws * 16 > kTextureImage)
        fail("the scene does not fit its room");
}

void draw_records(SampleImage& image) {
    std::vector<latte::GfdShader> shaders;
    std::string error;
    if (!latte::parse_shader_source(image.shader_source, shaders, &error)) fail("shader source: " + error);
    const latte::GfdShader* vs = nullptr;
    const latte::GfdShader* ps = nullptr;
    for (const latte::GfdShader& s : shaders) {
        // The first shader of each stage wins and later ones are ignored. The pointers refer into
        // the vector, so it must not change while they are in use.
        if (s.stage == 0 && !vs) vs = &s;
        if (s.stage == 1 && !ps) ps = &s;
    }
    if (!vs || !ps) fail("the shader source needs a vertex and a pixel shader");
    // The room for each program is the distance to whatever is placed next, so the vertex program,
    // the pixel program and the composed buffer's record must stay in that address order.
    shader_object(image, *vs, kVertexShader, kVertexProgram, kPixelProgram - kVertexProgram, 52);
    shader_object(image, *ps, kPixelShader, kPixelProgram, kComposedBuffer - kPixelProgram, 41);

    // In the order GX2SetViewport takes them: x, y, width, height, near and far. The guest loads
    // them into f1 to f6 from offsets 0 to 20.
    const float viewport[6] = {0, 0, float(kWidth), float(kHeight), 0, 1};
    for (uint32_t i = 0; i < 6; ++i) be_float(image, kViewport + i * 4, viewport[i]);
    for (uint32_t i = 0; i < 6; ++i) be_float(image, kComposeViewport + i * 4, kComposeViewportValues[i]);
    // The far end of the depth range, so that the first surface drawn at a pixel passes the "less"
    // test.
    be_float(image, kClearDepth, 1.0f);
    // Three vertices of four floats, the 48 bytes the composition binds with a stride of 16.
    for (uint32_t i = 0; i < 12; ++i) be_float(image, kFullScreen + i * 4, kFullScreenTriangle[i]);
    // Uniform blocks hold host-order words: the title swaps them itself.
    image.bytes(kUniforms, kComposeColor, sizeof kComposeColor);
    // The sampler words stay zero; the fetch shader has one attribute: semantic 0 from
    // buffer 0 at offset 0, four 32-bit floats, components in order, 32-bit swap.
    be_word(image, kFetchShader + 12, kFetchProgram);
    // The number of attributes in the list whose address is at offset 12.
    be_word(image, kFetchShader + 16, 1);
    // The 32-bit swap undoes the big-endian order be_float gives both the scene's vertices and the
    // full-screen triangle, which share this fetch shader.
    const uint32_t attribute[8] = {0, 0, 0, 0x13, 0, 0, 0x00010203, 2};
    for (uint32_t i = 0; i < 8; ++i) be_word(image, kFetchProgram + i * 4, attribute[i]);

    // A 4x4 texture in tile mode 4, every texel one colour.
    gfx::SurfaceLayout l;
    // Only the inputs are set here; calc_surface_layout works out the image size, alignment and
    // pitch that go into the record below.
    l.width = 4, l.height = 4, l.format = kFormat, l.tile_mode = 4, l.use = 1;
    gfx::calc_surface_layout(l);
    // A size of 0 counts as a failed layout. The scene's vertices begin after the texture image,
    // so it must end before them.
    if (l.image_size == 0 || kTextureImage + l.image_size > kSceneVertices)
        fail("texture does not fit its room");
    const uint32_t record[16] = {l.dim,       l.width,   l.height,     l.depth,       l.mip_levels, l.format,
                                 l.aa,        l.use,     l.image_size, kTextureImage, l.mip_size,   0,
                                 l.tile_mode, l.swizzle, l.alignment,  l.pitch};
    for (uint32_t i = 0; i < 16; ++i) be_word(image, kTexture + i * 4, record[i]);
    // The offsets fill 64 to 115. The component map follows at 132, past the view words, and
    // 0x00010203 keeps the four components in order.
    for (uint32_t i = 0; i < 13; ++i) be_word(image, kTexture + 64 + i * 4, l.mip_offsets[i]);
    be_word(image, kTexture + 132, 0x00010203);
    // Fills the whole computed size, including any padding beyond the 16 texels. As all texels are
    // alike, their tiled order does not matter.
    for (uint32_t i = 0; i < l.image_size; i += 4) image.bytes(kTextureImage + i, kTexel, 4);

    // The composed colour buffer, the depth buffer (use 4: a depth buffer) and the scene's
    // colour buffer once more as the composition's texture (use 1, its components in order).
    surface_record(image, kComposedBuffer, kFormat, 1, kImageSize, kComposedImage);
    surface_record(image, kDepthBuffer, kDepthFormat, 4, kWidth * kHeight * 4, kDepthImage);
    // Points at the same pixels as kColorBuffer, which add_sample_graphics describes separately,
    // so the format, size, pitch and tile mode of the two records must agree.
    surface_record(image, kSceneTexture, kFormat, 1, kImageSize, kImage);
    be_word(image, kSceneTexture + 132, 0x00010203);
    scene_records(image);
}

}  // namespace

void add_sample_graphics(SampleImage& image) {
    using namespace ppc;
    // The translated function uses these values too, so moving an address or changing a count
    // stops the build here until both sides are brought into step.
    static_assert(kEntry == 0x02E8A000 && kClearColor == 0x10015000 && kColorBuffer == 0x10040600 &&
                      kImage == 0x100C0000 && kViewport == 0x10015080 && kComposeViewport == 0x100150A0 &&
                      kClearDepth == 0x100150C0 && kFullScreen == 0x10015100 && kUniforms == 0x10015140 &&
                      kSampler == 0x10015180 && kFetchShader == 0x100151C0 && kTexture == 0x10015300 &&
                      kVertexShader == 0x10015400 && kPixelShader == 0x10015500 &&
                      kComposedBuffer == 0x10015C00 && kDepthBuffer == 0x10015C80 &&
                      kSceneTexture == 0x10015D80 && kDrawTable == 0x10015E80 && kSceneDraws == 4 &&
                      kFrames == 40,
                  "the translation's addresses and counts");
    for (uint32_t i = 0; i < 4; ++i) be_float(image, kClearColor + i * 4, kClearRgba[i]);
    image.string(kFramesFormat, kFramesFormatText);
    draw_records(image);
    // The surface record: dim, width, height, depth, levels, format, aa, use, image size,
    // image; tile mode 1 (linear) and the pitch at 60.
    const uint32_t words[] = {1, kWidth, kHeight, 1, 1, kFormat, 0, 1, kImageSize};
    for (uint32_t i = 0; i < 9; ++i) image.data_word(kColorBuffer + i * 4, words[i]);
    // The tenth word, at offset 36, is an address in .bss, so it goes in with its section name
    // instead of as a plain number.
    image.data_pointer(kColorBuffer + 36, "bss", kImage);
    image.data_word(kColorBuffer + 48, 1);
    image.data_word(kColorBuffer + 60, kWidth);

    const uint32_t e = kEntry;
    image.add(e + 0x00, mflr(0));
    image.add(e + 0x04, stw(0, 4, 1));
    image.add(e + 0x08, stwu(1, -32, 1));
    // r29 counts draws, r30 walks the draw table and r31 counts frames. Callees preserve these
    // registers, so the values survive the GX2 calls; in return this function must save and
    // restore them.
    image.add(e + 0x0C, stw(29, 20, 1));
    image.add(e + 0x10, stw(30, 24, 1));
    image.add(e + 0x14, stw(31, 28, 1));
    // A null attribute list, for GX2's default setup.
    image.add(e + 0x18, li(3, 0));
    image.call_import(e + 0x1C, "gx2.GX2Init");
    // Depth is z / w (0..1), whatever the device's clip range.
    image.add(e + 0x20, li(3, 1));
    image.add(e + 0x24, li(4, 1));
    image.add(e + 0x28, li(5, 1));
    image.call_import(e + 0x2C, "gx2.GX2SetRasterizerClipControlEx");
    image.add(e + 0x30, li(31, 0));
    // loop:
    image.load_address(e + 0x34, 3, "data", kColorBuffer);
    // The address goes through r11 because r3 already holds the buffer argument; the colour
    // travels separately in f1 to f4.
    image.load_address(e + 0x3C, 11, "rodata", kClearColor);
    image.add(e + 0x44, lfs(1, 0, 11));
    image.add(e + 0x48, lfs(2, 4, 11));
    image.add(e + 0x4C, lfs(3, 8, 11));
    image.add(e + 0x50, lfs(4, 12, 11));
    image.call_import(e + 0x54, "gx2.GX2ClearColor");
    image.load_address(e + 0x58, 3, "rodata", kDepthBuffer);
    image.load_address(e + 0x60, 11, "rodata", kClearDepth);
    image.add(e + 0x68, lfs(1, 0, 11));
    image.add(e + 0x6C, li(4, 0));
    // Clear flag 1 selects depth only, so the stencil value of 0 in r4 is not applied.
    image.add(e + 0x70, li(5, 1));
    image.call_import(e + 0x74, "gx2.GX2ClearDepthStencilEx");
    // The composition at the end of each frame replaces the colour buffer, viewport, depth control
    // and texture, so the scene pass has to set them again every time round.
    image.load_address(e + 0x78, 3, "data", kColorBuffer);
    image.add(e + 0x80, li(4, 0));
    image.call_import(e + 0x84, "gx2.GX2SetColorBuffer");
    image.load_address(e + 0x88, 3, "rodata", kDepthBuffer);
    image.call_import(e + 0x90, "gx2.GX2SetDepthBuffer");
    image.load_address(e + 0x94, 11, "rodata", kViewport);
    image.add(e + 0x9C, lfs(1, 0, 11));
    image.add(e + 0xA0, lfs(2, 4, 11));
    image.add(e + 0xA4, lfs(3, 8, 11));
    image.add(e + 0xA8, lfs(4, 12, 11));
    image.add(e + 0xAC, lfs(5, 16, 11));
    image.add(e + 0xB0, lfs(6, 20, 11));
    image.call_import(e + 0xB4, "gx2.GX2SetViewport");
    // Depth test on, depth write on, compare "less": the nearest surface wins whatever the order
    // of the draws.
    image.add(e + 0xB8, li(3, 1));
    image.add(e + 0xBC, li(4, 1));
    image.add(e + 0xC0, li(5, 1));
    image.call_import(e + 0xC4, "gx2.GX2SetDepthOnlyControl");
    // Both passes use these shaders and the sampler; the composition changes only their inputs.
    image.load_address(e + 0xC8, 3, "rodata", kFetchShader);
    image.call_import(e + 0xD0, "gx2.GX2SetFetchShader");
    image.load_address(e + 0xD4, 3, "rodata", kVertexShader);
    image.call_import(e + 0xDC, "gx2.GX2SetVertexShader");
    image.load_address(e + 0xE0, 3, "rodata", kPixelShader);
    image.call_import(e + 0xE8, "gx2.GX2SetPixelShader");
    image.load_address(e + 0xEC, 3, "rodata", kTexture);
    image.add(e + 0xF4, li(4, 0));
    image.call_import(e + 0xF8, "gx2.GX2SetPixelTexture");
    image.load_address(e + 0xFC, 3, "rodata", kSampler);
    image.add(e + 0x104, li(4, 0));
    image.call_import(e + 0x108, "gx2.GX2SetPixelSampler");
    // r30 starts at the first row and r29 at draw 0; both advance together below.
    image.load_address(e + 0x10C, 30, "rodata", kDrawTable);
    image.add(e + 0x114, li(29, 0));
    // draw:
    image.add(e + 0x118, li(3, 0));
    // The buffer size comes from offset 12 of the row and the vertex address from offset 4; the
    // stride of 16 is one x, y, z, w position.
    image.add(e + 0x11C, lwz(4, 12, 30));
    image.add(e + 0x120, li(5, 16));
    image.add(e + 0x124, lwz(6, 4, 30));
    image.call_import(e + 0x128, "gx2.GX2SetAttribBuffer");
    image.add(e + 0x12C, li(3, 0));
    // 16 bytes, one four-component colour, whose address is the row's first word.
    image.add(e + 0x130, li(4, 16));
    image.add(e + 0x134, lwz(5, 0, 30));
    image.call_import(e + 0x138, "gx2.GX2SetPixelUniformBlock");
    // Primitive mode 4 is a triangle list; the row supplies the vertex count, and one instance is
    // drawn from vertex 0.
    image.add(e + 0x13C, li(3, 4));
    image.add(e + 0x140, lwz(4, 8, 30));
    image.add(e + 0x144, li(5, 0));
    image.add(e + 0x148, li(6, 1));
    image.call_import(e + 0x14C, "gx2.GX2DrawEx");
    // One row is 16 bytes, so four draws read offsets 0, 16, 32 and 48. The test comes at the
    // bottom, so the body runs at least once and kSceneDraws must not be 0.
    image.add(e + 0x150, addi(30, 30, 16));
    image.add(e + 0x154, addi(29, 29, 1));
    image.add(e + 0x158, cmpwi(0, 29, int32_t(kSceneDraws)));
    image.add(e + 0x15C, blt(0, e + 0x15C, e + 0x118));
    // The target changes before the scene's pixels are bound as a texture, so the composition does
    // not draw into the image it samples.
    image.load_address(e + 0x160, 3, "rodata", kComposedBuffer);
    image.add(e + 0x168, li(4, 0));
    image.call_import(e + 0x16C, "gx2.GX2SetColorBuffer");
    // Depth test and write are both off: the depth buffer is still bound, and the scene's depths
    // must not hide the composition.
    image.add(e + 0x170, li(3, 0));
    image.add(e + 0x174, li(4, 0));
    image.add(e + 0x178, li(5, 1));
    image.call_import(e + 0x17C, "gx2.GX2SetDepthOnlyControl");
    image.load_address(e + 0x180, 11, "rodata", kComposeViewport);
    image.add(e + 0x188, lfs(1, 0, 11));
    image.add(e + 0x18C, lfs(2, 4, 11));
    image.add(e + 0x190, lfs(3, 8, 11));
    image.add(e + 0x194, lfs(4, 12, 11));
    image.add(e + 0x198, lfs(5, 16, 11));
    image.add(e + 0x19C, lfs(6, 20, 11));
    image.call_import(e + 0x1A0, "gx2.GX2SetViewport");
    // Takes over texture unit 0 from kTexture, so the same pixel shader now samples the finished
    // scene.
    image.load_address(e + 0x1A4, 3, "rodata", kSceneTexture);
    image.add(e + 0x1AC, li(4, 0));
    image.call_import(e + 0x1B0, "gx2.GX2SetPixelTexture");
    image.add(e + 0x1B4, li(3, 0));
    image.add(e + 0x1B8, li(4, 48));
    image.add(e + 0x1BC, li(5, 16));
    image.load_address(e + 0x1C0, 6, "rodata", kFullScreen);
    image.call_import(e + 0x1C8, "gx2.GX2SetAttribBuffer");
    image.add(e + 0x1CC, li(3, 0));
    image.add(e + 0x1D0, li(4, 16));
    image.load_address(e + 0x1D4, 5, "rodata", kUniforms);
    image.call_import(e + 0x1DC, "gx2.GX2SetPixelUniformBlock");
    // A single triangle of three vertices, matching the 48 bytes bound above.
    image.add(e + 0x1E0, li(3, 4));
    image.add(e + 0x1E4, li(4, 3));
    image.add(e + 0x1E8, li(5, 0));
    image.add(e + 0x1EC, li(6, 1));
    image.call_import(e + 0x1F0, "gx2.GX2DrawEx");
    image.load_address(e + 0x1F4, 3, "rodata", kComposedBuffer);
    // Scan target 1 is the TV. The copy has to come before the swap that presents it.
    image.add(e + 0x1FC, li(4, 1));
    image.call_import(e + 0x200, "gx2.GX2CopyColorBufferToScanBuffer");
    image.call_import(e + 0x204, "gx2.GX2SwapScanBuffers");
    image.add(e + 0x208, addi(31, 31, 1));
    // r31 is raised before the test, so the loop body runs kFrames times, 40 here, and leaves that
    // number in r31 for the report.
    image.add(e + 0x20C, cmpwi(0, 31, kFrames));
    image.add(e + 0x210, blt(0, e + 0x210, e + 0x34));
    image.add(e + 0x214, mr(4, 31));
    image.load_address(e + 0x218, 3, "rodata", kFramesFormat);
    // No floating-point arguments go to the variadic OSReport, so CR bit 6 must be clear.
    image.add(e + 0x220, crclr(6));
    image.call_import(e + 0x224, "coreinit.OSReport");
    // The saved registers are read while r1 still points at this frame; the return address lies in
    // the caller's frame and is read after r1 is raised.
    image.add(e + 0x228, lwz(29, 20, 1));
    image.add(e + 0x22C, lwz(30, 24, 1));
    image.add(e + 0x230, lwz(31, 28, 1));
    image.add(e + 0x234, addi(1, 1, 32));
    image.add(e + 0x238, lwz(0, 4, 1));
    image.add(e + 0x23C, mtlr(0));
    image.add(e + 0x240, blr());
    image.feature_entries.push_back(kEntry);
}

}  // namespace tnrx::sample
