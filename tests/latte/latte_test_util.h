// Helpers for microcode tests: assembling text that must be valid, and programs from
// raw words.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "latte/asm/latte_asm.h"
#include "latte/decode/latte_program.h"

namespace tnrx::latte::test {

// A failed assembly is recorded with EXPECT, since ASSERT cannot be used in a function that
// returns a value; the caller goes on with whatever out holds.
inline std::vector<uint8_t> assemble(const std::string& text) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(assemble_latte(text, out, &error)) << error << "\n" << text;
    return out;
}

// Microcode words are stored low byte first, unlike GFD words: 0x11223344 becomes 44 33 22 11.
inline std::vector<uint8_t> bytes_of(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return b;
}

inline LatteProgram decode(const std::vector<uint8_t>& b) { return decode_latte_program(b.data(), b.size()); }

inline LatteProgram decode_text(const std::string& text) { return decode(assemble(text)); }

}  // namespace tnrx::latte::test
