// Every error text of the decoder, and where decoding stops.
#include <gtest/gtest.h>

#include "latte/asm/latte_encode.h"
#include "tests/latte/latte_test_util.h"

namespace tnrx::latte {
namespace {

using test::assemble;
using test::bytes_of;
using test::decode;

// Feeds the decoder faulty programs and compares its complete error list and the number of CF
// records it keeps. Most programs come from assembler text; alu_words and alu_program build by
// hand the ones whose clause count or literals do not fit. The cases also fix where decoding
// stops: the CF instruction with the error stays in the records, and those after it are not
// decoded.
std::array<uint32_t, 2> alu_words(uint16_t op, uint8_t chan, bool last, uint16_t src0 = 0,
                                  uint8_t src0_chan = 0) {
    AluInstr in;
    in.op = op;
    in.dst_chan = chan;
    in.write_mask = 1;
    in.last = last;
    in.src[0].sel = src0;
    in.src[0].chan = src0_chan;
    return encode_alu_instr(in);
}

// An ALU CF instruction (count slots at slot 2) and an end, then the slots.
std::vector<uint32_t> alu_program(uint32_t count, const std::vector<std::array<uint32_t, 2>>& slots) {
    CfInstr alu;
    alu.kind = 1;
    alu.op = 72;
    // The two CF instructions fill slots 0 and 1, so the clause starts at slot 2. The caller
    // chooses count freely, which lets it disagree with the number of slots given.
    alu.addr = 2;
    alu.count = count;
    CfInstr end;
    end.op = 0;
    end.end_of_program = 1;
    std::vector<uint32_t> w;
    for (const CfInstr* cf : {&alu, &end}) {
        const auto e = encode_cf_instr(*cf);
        w.insert(w.end(), e.begin(), e.end());
    }
    for (const auto& s : slots) w.insert(w.end(), s.begin(), s.end());
    return w;
}

TEST(LatteDecodeErrors, ProgramsWithoutAnEnd) {
    const std::string runs_off = "CF list runs off the program end (no END_OF_PROGRAM)";
    // A CF instruction takes 8 bytes, so none of these lengths holds even one.
    for (std::size_t n : {0u, 4u, 7u}) {
        const std::vector<uint8_t> b(n, 0);
        const LatteProgram p = decode(b);
        EXPECT_TRUE(p.cf.empty());
        EXPECT_EQ(p.errors, std::vector<std::string>{runs_off});
    }
    // A buffer filled exactly by CF instructions without the end bit.
    const LatteProgram p = decode(assemble("NOP\nPUSH\nPOP pop_count=1\n"));
    // The three complete instructions are kept although the program has no end.
    EXPECT_EQ(p.cf.size(), 3u);
    EXPECT_EQ(p.errors, std::vector<std::string>{runs_off});
}

TEST(LatteDecodeErrors, EveryTextWithItsValues) {
    struct Case {
        const char* name;
        std::vector<uint8_t> program;
        std::vector<std::string> errors;
        // Includes the instruction with the error but not the NOP eop after it.
        std::size_t cf_records;
    };
    // Addresses count 8-byte slots: an ALU clause at 10 with 4 slots spans bytes 80 to 112, or
    // [0x50, 0x70). Fetch instructions take 16 bytes, so 2 of them at 100 span [0x320, 0x340). At
    // address 0xFFFFFFFF the offsets exceed 32 bits and must not wrap. Literals come in pairs of
    // words: reading x needs one more slot and reading z needs two, all counted in the clause, so
    // a count of 1 or 2 is too small in the two literal cases.
    const Case cases[] = {
        {"ALU CF 12 is op 76",
         assemble("CF[76] addr=0 count=1\nNOP eop\n"),
         {"CF 0: unknown ALU CF instruction 0x4C"},
         1},
        {"ALU clause past the end",
         assemble("NOP\nALU addr=10 count=4\nNOP eop\n"),
         {"CF 1: ALU clause [0x50, 0x70) outside program"},
         2},
        {"group without a last slot",
         bytes_of(alu_program(2, {alu_words(25, 0, false), alu_words(25, 1, false)})),
         {"CF 0: ALU group runs past the clause end"},
         1},
        {"unknown OP2 and OP3 in one group",
         assemble("ALU\n    OP2[7] R1.x, R0.x, R0.x | OP3[27] R1.y, R0.x, R0.x, R0.x\nNOP eop\n"),
         {"CF 0 slot 0: unknown OP2 opcode 0x7", "CF 0 slot 1: unknown OP3 opcode 0x1B"},
         1},
        {"three writes of x",
         assemble("NOP\nALU\n    MOV R1.x, R0.x | MOV R2.x, R0.x | MOV R3.x, R0.x\nNOP eop\n"),
         {"CF 1 slot 2: ALU unit t used twice in one group"},
         2},
        {"two trans-only instructions",
         assemble("ALU\n    MOV R1.x, R0.x\n    COS R1.x, R0.x | SIN R1.y, R0.x\nNOP eop\n"),
         {"CF 0 slot 2: ALU unit t used twice in one group"},
         1},
        {"literals past the clause end",
         bytes_of(alu_program(1, {alu_words(25, 0, true, 253, 0), {0x3F800000, 0}})),
         {"CF 0: literals past the clause end"},
         1},
        {"four literal words, only one more slot",
         bytes_of(alu_program(2, {alu_words(25, 0, true, 253, 2), {1, 2}, {3, 4}})),
         {"CF 0: literals past the clause end"},
         1},
        {"unknown CF instruction", assemble("CF[25]\nNOP eop\n"), {"CF 0: unknown CF instruction 0x19"}, 1},
        {"unknown export-range CF instruction",
         assemble("NOP\nCF[41] R0\n"),
         {"CF 1: unknown CF instruction 0x29"},
         2},
        {"fetch clause past the end",
         assemble("TEX addr=100 count=2\nNOP eop\n"),
         {"CF 0: fetch clause [0x320, 0x340) outside program"},
         1},
        {"fetch clause at the top of the address range",
         assemble("VTX addr=0xFFFFFFFF count=16\nNOP eop\n"),
         {"CF 0: fetch clause [0x7fffffff8, 0x8000000f8) outside program"},
         1},
        {"TEX instruction 2 is kept",
         assemble(
             "TEX\n    TEX_INST[2] R1.xyzw, R0.xyzw, t0, s0\n    SAMPLE R1.xyzw, R0.xyzw, t0, s0\nNOP eop\n"),
         {"CF 0: unknown TEX instruction 2"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LatteProgram p = decode(c.program);
        // Comparing whole vectors also catches extra errors and a changed order; one group can
        // report several, such as an unknown OP2 and an unknown OP3.
        EXPECT_EQ(p.errors, c.errors);
        EXPECT_EQ(p.cf.size(), c.cf_records);
    }
}

TEST(LatteDecodeErrors, UnknownTexInstructionStaysInTheRecords) {
    const LatteProgram p = decode(assemble(
        "TEX\n    TEX_INST[2] R1.xyzw, R0.xyzw, t0, s0\n    SAMPLE R1.xyzw, R0.xyzw, t0, s0\nNOP eop\n"));
    ASSERT_EQ(p.cf.size(), 1u);
    // The SAMPLE after the unknown instruction is decoded too, so the error does not cut the
    // clause short.
    ASSERT_EQ(p.cf[0].tex.size(), 2u);
    EXPECT_EQ(p.cf[0].tex[0].op, 2);
}

TEST(LatteDecodeErrors, UsedTwiceKeepsTheAssignmentAndTheGroup) {
    const LatteProgram p =
        decode(assemble("ALU\n    MOV R1.x, R0.x | MOV R2.x, R0.x | MOV R3.x, R0.x\nNOP eop\n"));
    ASSERT_EQ(p.cf[0].alu_groups.size(), 1u);
    const auto& in = p.cf[0].alu_groups[0].instrs;
    ASSERT_EQ(in.size(), 3u);
    // The first MOV takes vector unit x, so the second write of x falls to t, which is unit 4.
    EXPECT_EQ(in[1].unit, 4);
    // The third write of x has nowhere else to go and is recorded on t as well, together with the
    // error.
    EXPECT_EQ(in[2].unit, 4);
}

}  // namespace
}  // namespace tnrx::latte
