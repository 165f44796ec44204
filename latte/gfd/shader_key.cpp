// Shader keys and the varying semantics named by a shader's registers.
#include <algorithm>
#include <cstdio>

#include "latte/gfd/gfd_shader.h"

namespace tnrx::latte {

// Each byte is folded in by xor and then multiplication with the 64-bit FNV prime, the FNV-1a
// order. The running hash is the whole state, so feeding data in pieces gives the same value as
// feeding it at once, and a size of 0 returns the hash unchanged.
uint64_t shader_key_update(uint64_t hash, const uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

uint64_t shader_key_hash(const GfdShader& shader) {
    uint64_t hash = kShaderKeyBasis;
    for (uint32_t w : shader.regs) {
        // Words are hashed most significant byte first, so the key does not depend on the host's
        // byte order.
        const uint8_t be[4] = {static_cast<uint8_t>(w >> 24), static_cast<uint8_t>(w >> 16),
                               static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)};
        hash = shader_key_update(hash, be, 4);
    }
    return shader_key_update(hash, shader.program.data(), shader.program.size());
}

std::string shader_key_text(uint64_t key) {
    // Sixteen zero-padded hex digits and the terminating null.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(key));
    return text;
}

namespace {
uint32_t reg(const GfdShader& s, std::size_t i) { return i < s.regs.size() ? s.regs[i] : 0; }
}  // namespace

std::vector<int> vertex_output_semantics(const GfdShader& shader) {
    if (shader.stage == 1) return {};
    const std::size_t count_word = shader.stage == 2 ? 7 : 3;
    const std::size_t first = count_word + 1;
    const uint32_t n = std::min<uint32_t>(reg(shader, count_word), 10);
    std::vector<int> out;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t w = reg(shader, first + i);
        // Four semantics per word, lowest byte first: 0xFF020100 appends 0, 1, 2, 255.
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<int>((w >> (8 * k)) & 0xFF));
    }
    return out;
}

std::vector<int> pixel_input_semantics(const GfdShader& shader) {
    if (shader.stage != 1) return {};
    const uint32_t n = std::min<uint32_t>(reg(shader, 4), 32);
    std::vector<int> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(static_cast<int>(reg(shader, 5 + i) & 0xFF));
    const uint32_t control = reg(shader, 2);
    const uint32_t position = (control >> 10) & 0x1F;
    // Overwritten rather than removed, so later inputs keep their index.
    if ((control & 0x100) && position < n) out[position] = 255;
    return out;
}

}  // namespace tnrx::latte
