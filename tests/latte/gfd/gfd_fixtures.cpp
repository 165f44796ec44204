/*
 * Builds the shader values that the GFD tests write, parse and compare. The fixtures are computed
 * afresh from constants, so a test can call one again and expect the parsed shader to equal it.
 * three_shader_file runs them through one GfdWriter in stage order, and the big-endian helpers
 * patch or read single words of the result.
 */
#include "tests/latte/gfd/gfd_fixtures.h"

#include "latte/asm/gfd_writer.h"

namespace tnrx::latte::test {

namespace {
Bytes program_bytes(uint8_t seed, std::size_t n) {
    Bytes b(n);
    // The cast wraps at 256; a different seed per program makes a mixed-up pairing visible.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + 7 * i);
    return b;
}
}  // namespace

GfdShader vertex_fixture() {
    GfdShader s;
    s.stage = 0;
    s.regs.assign(52, 0);
    for (uint32_t i = 0; i < 52; ++i) s.regs[i] = 0x01000000u * (i % 3) + i;
    // Two output words are in use; read low byte first they give semantics 0, 1, 2, 3, then 4,
    // 255, 255, 255.
    s.regs[3] = 2;
    s.regs[4] = 0x03020100;
    s.regs[5] = 0xFFFFFF04;
    s.program = program_bytes(1, 48);
    s.shader_mode = 1;
    s.ring_item_size = 12;
    s.uniform_blocks = {{"UBlock0", 0, 64}, {"Lights", 3, 256}};
    s.uniform_vars = {{"mvp", 9, 4, 0, 0}, {"color", 5, 1, 16, 1}};
    s.initial_values = {{{1, 2, 3, 4}, 8}};
    s.loop_vars = {{0, 0x01000000}, {4, 7}};
    s.sampler_vars = {{"shadow", 6, 2}};
    s.attrib_vars = {{"aPosition", 3, 1, 0}, {"aTexCoord", 2, 1, 1}};
    return s;
}

GfdShader pixel_fixture() {
    GfdShader s;
    s.stage = 1;
    s.regs.assign(41, 0);
    // Position is enabled at input 1, so semantics 7, 8, 9 read back as 7, 255, 9.
    s.regs[2] = 0x100 | (1u << 10);
    s.regs[4] = 3;
    s.regs[5] = 7;
    s.regs[6] = 8;
    s.regs[7] = 0x409;
    s.program = program_bytes(2, 32);
    s.shader_mode = 1;
    s.uniform_blocks = {{"Material", 1, 32}};
    s.sampler_vars = {{"albedo", 1, 0}, {"env", 4, 1}};
    return s;
}

GfdShader geometry_fixture() {
    GfdShader s;
    s.stage = 2;
    s.regs.assign(19, 0);
    s.regs[1] = 2;
    s.regs[5] = 8;
    s.regs[7] = 1;
    s.regs[8] = 0xFFFF0100;
    s.program = program_bytes(3, 24);
    s.copy_program = program_bytes(4, 16);
    s.shader_mode = 2;
    s.ring_item_size = 16;
    s.uniform_blocks = {{"Geo", 2, 16}};
    return s;
}

Bytes three_shader_file() {
    GfdWriter w;
    w.add_shader(vertex_fixture());
    w.add_shader(pixel_fixture());
    w.add_shader(geometry_fixture());
    return w.finish();
}

void put_be32(Bytes& b, std::size_t at, uint32_t w) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
}
uint32_t get_be32(const Bytes& b, std::size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

}  // namespace tnrx::latte::test
