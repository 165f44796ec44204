// Big-endian access to the game's data for the patches: words, half-words, bytes and
// single floats at guest addresses (mem = the guest memory base). No checks: a patch
// checks the pointers the game may leave 0 before it reads through them.
#pragma once

#include <bit>
#include <cstdint>

#include "runtime/ops/ops_memory.h"

namespace tnrx::game {

inline uint32_t word(const uint8_t* mem, uint32_t address) { return tnrx::ops::load_u32(mem, address); }
inline uint16_t half(const uint8_t* mem, uint32_t address) { return tnrx::ops::load_u16(mem, address); }
inline uint8_t byte(const uint8_t* mem, uint32_t address) { return mem[address]; }
inline float single(const uint8_t* mem, uint32_t address) { return std::bit_cast<float>(word(mem, address)); }

inline void put_word(uint8_t* mem, uint32_t address, uint32_t v) { tnrx::ops::store_u32(mem, address, v); }
inline void put_half(uint8_t* mem, uint32_t address, uint16_t v) { tnrx::ops::store_u16(mem, address, v); }
inline void put_byte(uint8_t* mem, uint32_t address, uint8_t v) { mem[address] = v; }
inline void put_single(uint8_t* mem, uint32_t address, float v) {
    put_word(mem, address, std::bit_cast<uint32_t>(v));
}

}  // namespace tnrx::game
