// Encodings of the few PowerPC instructions the sample title's code uses, for the tool
// that writes its executable. Operands in assembler order, as the translation's
// comments show them.
#pragma once

#include <cstdint>

namespace tnrx::sample::ppc {

// Builds 32-bit instruction words at compile time by shifting each operand into its field and
// OR-ing in the opcode. Loads, stores and immediates go through the shared D-form builder, which
// keeps the low 16 bits of the displacement, so -32 becomes 0xFFE0. Register numbers are not
// masked and must be 0 to 31, or they spill into neighbouring fields. Branches take the guest
// addresses of both the instruction and its target, and the assertions at the end pin sample
// encodings.
constexpr uint32_t d_form(uint32_t op, uint32_t rt, uint32_t ra, int32_t d) {
    return op << 26 | rt << 21 | ra << 16 | (static_cast<uint32_t>(d) & 0xFFFF);
}
constexpr uint32_t addi(uint32_t rd, uint32_t ra, int32_t simm) { return d_form(14, rd, ra, simm); }
// In addi, a base of register 0 means the constant zero, not the contents of r0.
constexpr uint32_t li(uint32_t rd, int32_t simm) { return addi(rd, 0, simm); }
constexpr uint32_t lis(uint32_t rd, int32_t simm) { return d_form(15, rd, 0, simm); }
// The source register sits in the first field here, so the operands swap places.
constexpr uint32_t ori(uint32_t ra, uint32_t rs, uint32_t uimm) { return d_form(24, rs, ra, int32_t(uimm)); }
constexpr uint32_t lwz(uint32_t rd, int32_t d, uint32_t ra) { return d_form(32, rd, ra, d); }
constexpr uint32_t stw(uint32_t rs, int32_t d, uint32_t ra) { return d_form(36, rs, ra, d); }
constexpr uint32_t stwu(uint32_t rs, int32_t d, uint32_t ra) { return d_form(37, rs, ra, d); }
// The condition field number takes the upper three bits of the five-bit slot.
constexpr uint32_t cmpwi(uint32_t crf, uint32_t ra, int32_t simm) { return d_form(11, crf << 2, ra, simm); }
constexpr uint32_t mr(uint32_t ra, uint32_t rs) {
    return 31u << 26 | rs << 21 | ra << 16 | rs << 11 | 444u << 1;
}
constexpr uint32_t mflr(uint32_t rd) { return 0x7C0802A6 | rd << 21; }
constexpr uint32_t mtlr(uint32_t rs) { return 0x7C0803A6 | rs << 21; }
constexpr uint32_t mtctr(uint32_t rs) { return 0x7C0903A6 | rs << 21; }
// XORs the bit with itself; clearing bit 6 before a variadic call says no floating-point arguments
// are in registers.
constexpr uint32_t crclr(uint32_t bit) { return 19u << 26 | bit << 21 | bit << 16 | bit << 11 | 193u << 1; }
constexpr uint32_t or_(uint32_t ra, uint32_t rs, uint32_t rb) {
    return 31u << 26 | rs << 21 | ra << 16 | rb << 11 | 444u << 1;
}
constexpr uint32_t lfs(uint32_t fd, int32_t d, uint32_t ra) { return d_form(48, fd, ra, d); }
constexpr uint32_t stfd(uint32_t fs, int32_t d, uint32_t ra) { return d_form(54, fs, ra, d); }
// The integer lands in the low word of fd, so after stfd it is read at offset 4.
constexpr uint32_t fctiwz(uint32_t fd, uint32_t fb) { return 63u << 26 | fd << 21 | fb << 11 | 15u << 1; }
constexpr uint32_t blr() { return 0x4E800020; }
constexpr uint32_t bctrl() { return 0x4E800421; }
constexpr uint32_t trap() { return 0x7FE00008; }
// Relative branches; bl to an import leaves its displacement to a relocation.
constexpr uint32_t b(uint32_t from, uint32_t to) { return 0x48000000 | ((to - from) & 0x03FFFFFC); }
constexpr uint32_t bl(uint32_t from, uint32_t to) { return b(from, to) | 1; }
// 12 means branch if the bit is set; bit 2 of each four-bit condition field is "equal".
constexpr uint32_t beq(uint32_t crf, uint32_t from, uint32_t to) {
    return 16u << 26 | 12u << 21 | (crf * 4 + 2) << 16 | ((to - from) & 0xFFFC);
}

constexpr uint32_t blt(uint32_t crf, uint32_t from, uint32_t to) {
    return 16u << 26 | 12u << 21 | (crf * 4) << 16 | ((to - from) & 0xFFFC);
}

// 0x08 - 0x10 is -8, masked to 0xFFF8.
static_assert(blt(0, 0x10, 0x08) == 0x4180FFF8);
static_assert(mr(31, 3) == 0x7C7F1B78 && li(3, 256) == 0x38600100 && mtctr(12) == 0x7D8903A6);
static_assert(or_(7, 5, 6) == 0x7CA73378 && lfs(1, 12, 9) == 0xC029000C && stfd(1, 8, 1) == 0xD8210008 &&
              fctiwz(1, 1) == 0xFC20081E);
static_assert(stwu(1, -32, 1) == 0x9421FFE0 && crclr(6) == 0x4CC63182 && mflr(0) == 0x7C0802A6);

}  // namespace tnrx::sample::ppc
