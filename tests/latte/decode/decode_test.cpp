// Decoding: field positions from hand-made words, assembled programs into records
// (units, literals, fetches), the opcode tables, and assembling a decoded program again.
#include <gtest/gtest.h>

#include "latte/asm/latte_encode.h"
#include "tests/latte/latte_test_util.h"

namespace tnrx::latte {
namespace {

using test::assemble;
using test::bytes_of;
using test::decode;
using test::decode_text;

// Checks the decoder in three ways: words packed by hand fix the position of each field, assembled
// text fixes how clauses become groups, units, literals and fetches, and a round trip through the
// disassembler must give the same words. The hand-packed tests also encode the decoded record
// again, so decoder and encoder have to agree with the same bit layout. Expected numbers come from
// the shifts in the packed words, with a few fields stored in another form than the record shows,
// such as counts stored minus one.
TEST(LatteDecode, CfFieldsFromTheirBits) {
    // Control flow: JUMP (10) to 5, pop 3, cf_const 17, cond 2, count 12 (11 = 0b1011:
    // 3 in bits 12..10 and bit 19), call_count 33, valid pixel mode, barrier.
    const uint32_t jump1 = 3 | (17u << 3) | (2u << 8) | (3u << 10) | (1u << 19) | (33u << 13) | (1u << 22) |
                           (10u << 23) | (1u << 31);
    // ALU_PUSH_BEFORE: addr 9, banks 5 and 6, modes 1 and 2, addresses 200 and 7, count 3.
    const uint32_t alu0 = 9 | (5u << 22) | (6u << 26) | (1u << 30);
    // The count is stored minus one, so the 2 at bit 18 means 3 slots. Bank numbers and the first
    // mode sit in word 0, while the second mode and both addresses sit in this word.
    const uint32_t alu1 = 2 | (200u << 2) | (7u << 10) | (2u << 18) | (1u << 25) | (9u << 26) | (1u << 30);
    // EXPORT_DONE: base 61, type 2, rw_gpr 100, rel, index 9, elem 3; word1 sel w,z,1,_
    // (also array_size 0xF8B and comp_mask 0xA), burst 5, end of program.
    const uint32_t exp0 = 61 | (2u << 13) | (100u << 15) | (1u << 22) | (9u << 23) | (3u << 30);
    // The low 16 bits have two readings: four 3-bit selects, or a 12-bit array size followed by a
    // 4-bit component mask. The decoder fills in both without choosing.
    const uint32_t exp1 =
        3 | (2u << 3) | (5u << 6) | (7u << 9) | (0xAu << 12) | (5u << 17) | (1u << 21) | (40u << 23);
    // Each CF instruction is two words, so these six fill slots 0 to 2, and the leading 5 is the
    // jump address.
    std::vector<uint32_t> words = {5, jump1, alu0, alu1, exp0, exp1};
    // The ALU clause at slot 9: NOP slots on x, y and z, the last one ending the group.
    words.resize(2 * 12, 0);
    // The clause covers slots 9 to 11, the last three of the twelve. Only slot 11 sets bit 31 of
    // its first word, which ends the group; without it the group would run past the clause end.
    for (uint32_t s = 9; s < 12; ++s) {
        words[2 * s] = s == 11 ? 0x80000000u : 0;
        words[2 * s + 1] = (26u << 7) | ((s - 9) << 29);
    }
    const LatteProgram p = decode(bytes_of(words));
    ASSERT_TRUE(p.errors.empty()) << p.errors[0];
    ASSERT_EQ(p.cf.size(), 3u);
    const CfInstr& j = p.cf[0];
    EXPECT_EQ(j.kind, 0u);
    EXPECT_EQ(j.op, 10);
    EXPECT_EQ(j.addr, 5u);
    EXPECT_EQ(j.pop_count, 3);
    EXPECT_EQ(j.cf_const, 17);
    EXPECT_EQ(j.cond, 2);
    // The stored value is 3 from the low bits plus 8 from bit 19, which is 11, and the record
    // holds one more.
    EXPECT_EQ(j.count, 12u);
    EXPECT_EQ(j.call_count, 33);
    EXPECT_EQ(j.valid_pixel_mode, 1);
    EXPECT_EQ(j.barrier, 1);
    EXPECT_EQ(j.whole_quad_mode, 0);
    const CfInstr& a = p.cf[1];
    EXPECT_EQ(a.kind, 1u);
    // ALU CF opcodes are moved up by 64 in the record, so the stored 9 becomes 73 and cannot be
    // confused with the other CF opcodes.
    EXPECT_EQ(a.op, 73);
    EXPECT_EQ(a.addr, 9u);
    EXPECT_EQ(a.count, 3u);
    EXPECT_EQ(a.kcache_bank0, 5);
    EXPECT_EQ(a.kcache_bank1, 6);
    EXPECT_EQ(a.kcache_mode0, 1);
    EXPECT_EQ(a.kcache_mode1, 2);
    EXPECT_EQ(a.kcache_addr0, 200);
    EXPECT_EQ(a.kcache_addr1, 7);
    EXPECT_EQ(a.alt_const, 1);
    EXPECT_EQ(a.whole_quad_mode, 1);
    EXPECT_EQ(a.end_of_program, 0);
    // One last bit in three slots makes one group.
    ASSERT_EQ(a.alu_groups.size(), 1u);
    EXPECT_EQ(a.alu_groups[0].instrs.size(), 3u);
    const CfInstr& e = p.cf[2];
    EXPECT_EQ(e.kind, 2u);
    EXPECT_EQ(e.op, 40);
    EXPECT_EQ(e.array_base, 61);
    EXPECT_EQ(e.type, 2);
    EXPECT_EQ(e.rw_gpr, 100);
    EXPECT_EQ(e.rw_rel, 1);
    EXPECT_EQ(e.index_gpr, 9);
    EXPECT_EQ(e.elem_size, 3);
    EXPECT_EQ(e.sel, (std::array<uint8_t, 4>{3, 2, 5, 7}));
    // The selects 3, 2, 5 and 7 read as one number: 3 + 16 + 320 + 3584 = 3923.
    EXPECT_EQ(e.array_size, 3 | (2 << 3) | (5 << 6) | (7 << 9));
    EXPECT_EQ(e.comp_mask, 0xA);
    // Unlike the clause counts, the burst count is kept as stored, without adding one.
    EXPECT_EQ(e.burst_count, 5);
    EXPECT_EQ(e.end_of_program, 1);
    // Exports have no clause, so count and addr keep zero.
    EXPECT_EQ(e.count, 0u);
    EXPECT_EQ(e.addr, 0u);
    // The record keeps its raw words beside the fields, so encoding the fields can be compared
    // with the words they came from.
    for (const CfInstr& cf : p.cf) EXPECT_EQ(encode_cf_instr(cf), (std::array{cf.word0, cf.word1}));
}

TEST(LatteDecode, AluFieldsFromTheirBits) {
    // OP2 MUL_IEEE: src0 R5.w rel neg abs, src1 KC1[2].y; index mode 3, pred_sel 2;
    // update exec mask and pred, write, omod 3, bank swizzle 4, R100.z rel, clamp.
    const uint32_t w0 =
        5 | (1u << 9) | (3u << 10) | (1u << 12) | (162u << 13) | (1u << 23) | (3u << 26) | (2u << 29);
    // In an OP2 word the abs bits of the two sources are bits 0 and 1, followed by the update
    // bits, the write bit, omod from bit 5 and the opcode from bit 7.
    const uint32_t w1 = 1 | (1u << 2) | (1u << 3) | (1u << 4) | (3u << 5) | (2u << 7) | (4u << 18) |
                        (100u << 21) | (1u << 28) | (2u << 29) | (1u << 31);
    const AluInstr op2 = decode_alu_instr(w0, w1);
    EXPECT_FALSE(op2.is_op3);
    EXPECT_EQ(op2.op, 2);
    EXPECT_EQ(op2.src[0].sel, 5);
    EXPECT_EQ(op2.src[0].chan, 3);
    EXPECT_EQ(op2.src[0].rel, 1);
    EXPECT_EQ(op2.src[0].neg, 1);
    EXPECT_EQ(op2.src[0].abs, 1);
    // Constants of the second kcache bank begin at select 160, so KC1[2] is 162.
    EXPECT_EQ(op2.src[1].sel, 162);
    EXPECT_EQ(op2.src[1].chan, 1);
    // Only bit 0 is set in the second word, so abs belongs to the first source alone.
    EXPECT_EQ(op2.src[1].abs, 0);
    EXPECT_EQ(op2.index_mode, 3);
    EXPECT_EQ(op2.pred_sel, 2);
    EXPECT_EQ(op2.update_exec_mask, 1);
    EXPECT_EQ(op2.update_pred, 1);
    EXPECT_EQ(op2.write_mask, 1);
    EXPECT_EQ(op2.omod, 3);
    EXPECT_EQ(op2.bank_swizzle, 4);
    EXPECT_EQ(op2.dst_gpr, 100);
    EXPECT_EQ(op2.dst_rel, 1);
    EXPECT_EQ(op2.dst_chan, 2);
    EXPECT_EQ(op2.clamp, 1);
    EXPECT_EQ(op2.last, 0);
    EXPECT_EQ(encode_alu_instr(op2), (std::array{w0, w1}));

    // OP3 MULADD (16): src2 PV.z negated; the OP2-only bits read as 0 and write_mask 1.
    const uint32_t v1 = 254 | (2u << 10) | (1u << 12) | (16u << 13) | (3u << 21) | (1u << 29);
    // Only the last bit is set in the first word, which leaves the first two sources at R0.x.
    const AluInstr op3 = decode_alu_instr(0x80000000u, v1);
    EXPECT_TRUE(op3.is_op3);
    EXPECT_EQ(op3.op, 16);
    EXPECT_EQ(op3.src[2].sel, 254);
    EXPECT_EQ(op3.src[2].chan, 2);
    EXPECT_EQ(op3.src[2].neg, 1);
    EXPECT_EQ(op3.src[0].abs, 0);
    // An OP3 word has its third source where OP2 keeps these modifiers. The select 254 has bits 2,
    // 5 and 6 set, so reading it as OP2 would give omod 3 and update_exec_mask 1.
    EXPECT_EQ(op3.omod, 0);
    // The form has no write bit and its result is written, so the record has to say 1 by itself.
    EXPECT_EQ(op3.write_mask, 1);
    EXPECT_EQ(op3.update_exec_mask, 0);
    EXPECT_EQ(op3.last, 1);
    EXPECT_EQ(encode_alu_instr(op3), (std::array{0x80000000u, v1}));
}

TEST(LatteDecode, FetchFieldsFromTheirBits) {
    // SAMPLE_L (17): resource 9, src R3 rel, alt const, whole quad, bc frac; dst R4 rel,
    // dst_sel w,z,0,_, lod bias -3, coord types x and w; offsets -1, 2, -16, sampler 7,
    // src_sel x,y,1,0.
    const uint32_t t0 = 17 | (1u << 5) | (1u << 7) | (9u << 8) | (3u << 16) | (1u << 23) | (1u << 24);
    // The bias is a signed 7-bit field: -3 is stored as 125. The cast through the mask keeps the
    // sign bits out of the coordinate types above it.
    const uint32_t t1 = 4 | (1u << 7) | (3u << 9) | (2u << 12) | (4u << 15) | (7u << 18) |
                        ((-3 & 0x7F) << 21) | (1u << 28) | (1u << 31);
    // Offsets are signed 5-bit fields, so 31 reads as -1 and 16 as -16, the lowest value that
    // fits.
    const uint32_t t2 =
        (31u) | (2u << 5) | (16u << 10) | (7u << 15) | (0u << 20) | (1u << 23) | (5u << 26) | (4u << 29);
    const TexInstr t = decode_tex_instr(t0, t1, t2);
    EXPECT_EQ(t.op, 17);
    EXPECT_EQ(t.bc_frac_mode, 1);
    EXPECT_EQ(t.fetch_whole_quad, 1);
    EXPECT_EQ(t.resource_id, 9);
    EXPECT_EQ(t.src_gpr, 3);
    EXPECT_EQ(t.src_rel, 1);
    EXPECT_EQ(t.alt_const, 1);
    EXPECT_EQ(t.dst_gpr, 4);
    EXPECT_EQ(t.dst_rel, 1);
    // Selects 0 to 3 name the components x to w, 4 and 5 are the constants 0 and 1, and 7 masks
    // the component.
    EXPECT_EQ(t.dst_sel, (std::array<uint8_t, 4>{3, 2, 4, 7}));
    EXPECT_EQ(t.lod_bias, -3);
    EXPECT_EQ(t.coord_type, (std::array<uint8_t, 4>{1, 0, 0, 1}));
    EXPECT_EQ(t.offset, (std::array<int8_t, 3>{-1, 2, -16}));
    EXPECT_EQ(t.sampler_id, 7);
    EXPECT_EQ(t.src_sel, (std::array<uint8_t, 4>{0, 1, 5, 4}));
    // A fetch instruction takes four words although only three carry fields; the encoder fills the
    // fourth with 0.
    EXPECT_EQ(encode_tex_instr(t), (std::array{t0, t1, t2, 0u}));

    // VTX_FETCH: fetch type 2, whole quad, buffer 130, src R6 rel, src_sel z, mega count
    // 15; dst R1, dst_sel x,y,z,1, const fields, format 35, num format 2, comp, srf;
    // offset 0x1230, endian 2, no stride, mega fetch.
    const uint32_t v0 =
        0 | (2u << 5) | (1u << 7) | (130u << 8) | (6u << 16) | (1u << 23) | (2u << 24) | (15u << 26);
    const uint32_t v1 = 1 | (0u << 9) | (1u << 12) | (2u << 15) | (5u << 18) | (1u << 21) | (35u << 22) |
                        (2u << 28) | (1u << 30) | (1u << 31);
    const uint32_t v2 = 0x1230 | (2u << 16) | (1u << 18) | (1u << 19);
    const VtxInstr v = decode_vtx_instr(v0, v1, v2);
    EXPECT_EQ(v.fetch_type, 2);
    EXPECT_EQ(v.fetch_whole_quad, 1);
    EXPECT_EQ(v.buffer_id, 130);
    EXPECT_EQ(v.src_gpr, 6);
    EXPECT_EQ(v.src_rel, 1);
    EXPECT_EQ(v.src_sel_x, 2);
    EXPECT_EQ(v.mega_fetch_count, 15);
    EXPECT_EQ(v.dst_gpr, 1);
    // The register number and the semantic id are read from the same low bits, so both are 1 here.
    EXPECT_EQ(v.semantic_id, 1);
    EXPECT_EQ(v.dst_sel, (std::array<uint8_t, 4>{0, 1, 2, 5}));
    EXPECT_EQ(v.use_const_fields, 1);
    EXPECT_EQ(v.data_format, 35);
    EXPECT_EQ(v.num_format_all, 2);
    EXPECT_EQ(v.format_comp_all, 1);
    EXPECT_EQ(v.srf_mode_all, 1);
    // The offset is a plain unsigned 16-bit field, unlike the small signed texture offsets.
    EXPECT_EQ(v.offset, 0x1230);
    EXPECT_EQ(v.endian_swap, 2);
    EXPECT_EQ(v.const_buf_no_stride, 1);
    EXPECT_EQ(v.mega_fetch, 1);
    EXPECT_EQ(encode_vtx_instr(v), (std::array{v0, v1, v2, 0u}));
}

// Writes the units of a group in instruction order, one letter each, so a case can state them as a
// short string. The unit must be 0 to 4, with 4 as t.
std::string units_of(const AluGroup& g) {
    std::string s;
    for (const AluInstr& in : g.instrs) s += "xyzwt"[in.unit];
    return s;
}

TEST(LatteDecode, AssembledProgramsIntoRecords) {
    struct Case {
        const char* name;
        const char* text;
        // The letters follow the order of the instructions, not of the units. COS runs only on t,
        // so although it writes y it leaves unit y free for the shift beside it, giving "ty".
        std::vector<std::string> units;  // per group of the first CF instruction
        // Words the group does not carry are expected as 0. Floats appear as their bits, so 1.0 is
        // 0x3F800000 and -2.5 is 0xC0200000.
        std::vector<std::array<uint32_t, 4>> literals;
        // Where each group starts, in slots from the start of the clause. In the literal case the
        // first MOV takes one slot and its four words two, so the next group is at 3; that one
        // takes one slot and one pair of words, so the third is at 5. A literal select in an
        // operand that MOV does not have reserves nothing, and the next group follows at 1.
        std::vector<uint32_t> slots;
    };
    const Case cases[] = {
        {"x, x, y: the second goes to t",
         "ALU\n    MOV R1.x, R0.x | MOV R2.x, R0.y | MOV R3.y, R0.z\nNOP eop\n",
         {"xty"},
         {{0, 0, 0, 0}},
         {0}},
        {"cos writing y runs on t, a shift on y",
         "ALU\n    COS R1.y, R0.x | LSHL_INT R2.y, R0.x, ONE_INT\nNOP eop\n",
         {"ty"},
         {{0, 0, 0, 0}},
         {0}},
        {"literal z reads four words, literal x two",
         "ALU\n    MOV R1.x, L.z | LIT 1 2 3 4\n    MOV R1.y, L.x | LIT 0x3F800000\n"
         "    ADD R2.x, L.y, L.x | LIT 1.0 -2.5\nNOP eop\n",
         {"x", "y", "x"},
         {{1, 2, 3, 4}, {0x3F800000, 0, 0, 0}, {0x3F800000, 0xC0200000, 0, 0}},
         {0, 3, 5}},
        {"literal selects beyond the operand count are not literals",
         "ALU\n    MOV R1.x, R0.x, L.w\n    MOV R1.y, R0.y\nNOP eop\n",
         {"x", "y"},
         {{0, 0, 0, 0}, {0, 0, 0, 0}},
         {0, 1}},
        {"a DOT4 group fills the four vector units and t",
         "ALU\n    DOT4 R1.x, R0.x, R0.x | DOT4 R1.y, R0.y, R0.y | DOT4 R1.z, R0.z, R0.z |\n"
         "    DOT4 R1.w, R0.w, R0.w | RECIP_IEEE R2.x, PS\nNOP eop\n",
         {"xyzwt"},
         {{0, 0, 0, 0}},
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LatteProgram p = decode_text(c.text);
        ASSERT_TRUE(p.errors.empty()) << p.errors[0];
        ASSERT_FALSE(p.cf.empty());
        const auto& groups = p.cf[0].alu_groups;
        // Stops the test on a mismatch, since the loop uses the group number as an index into the
        // expected lists.
        ASSERT_EQ(groups.size(), c.units.size());
        for (std::size_t g = 0; g < groups.size(); ++g) {
            EXPECT_EQ(units_of(groups[g]), c.units[g]) << "group " << g;
            EXPECT_EQ(groups[g].literals, c.literals[g]) << "group " << g;
            EXPECT_EQ(groups[g].slot, c.slots[g]) << "group " << g;
        }
    }
}

TEST(LatteDecode, ClauseEndingRightAfterItsLiterals) {
    const LatteProgram p = decode_text("ALU\n    MOV R1.x, L.w | LIT 1 2 3 4\nNOP eop\n");
    ASSERT_TRUE(p.errors.empty()) << p.errors[0];
    // One slot for the MOV and two for its four literal words. The clause ends exactly there,
    // which must not count as running past the end.
    EXPECT_EQ(p.cf[0].count, 3u);
    EXPECT_EQ(p.cf[0].alu_groups[0].literals[3], 4u);
}

TEST(LatteDecode, FetchClauses) {
    const LatteProgram p = decode_text(
        "TEX\n"
        "    SAMPLE R1.xyzw, R0.xy01, t0, s0\n"
        "    VTX_FETCH R2.xyzw, R0.y, b130 offset=32\n"
        "    SAMPLE_LZ R3.xy_1, R0.xyzw, t1, s1\n"
        "VTX\n"
        "    VTX_FETCH R4.xyzw, R0.x, b131 op=16\n"
        "    VTX_SEMANTIC R5.xyz1, R0.x, b0 data_format=35\n"
        "NOP eop\n");
    ASSERT_TRUE(p.errors.empty()) << p.errors[0];
    const CfInstr& tex = p.cf[0];
    ASSERT_EQ(tex.tex.size(), 2u);
    // A TEX clause may hold vertex fetches. They go to a list of their own, so the two lists do
    // not show how texture and vertex fetches were mixed.
    ASSERT_EQ(tex.vtx.size(), 1u);
    EXPECT_EQ(tex.tex[0].op, 16);
    EXPECT_EQ(tex.tex[1].op, 19);
    EXPECT_EQ(tex.tex[1].dst_sel, (std::array<uint8_t, 4>{0, 1, 7, 5}));
    EXPECT_EQ(tex.tex[1].resource_id, 1);
    EXPECT_EQ(tex.vtx[0].buffer_id, 130);
    EXPECT_EQ(tex.vtx[0].src_sel_x, 1);
    EXPECT_EQ(tex.vtx[0].offset, 32);
    // A VTX clause decodes a TEX opcode as a vertex fetch without complaint.
    const CfInstr& vtx = p.cf[1];
    ASSERT_EQ(vtx.vtx.size(), 2u);
    EXPECT_TRUE(vtx.tex.empty());
    // The number 16 is SAMPLE in a TEX clause; here the clause kind decides how the words are
    // read, not the opcode.
    EXPECT_EQ(vtx.vtx[0].op, 16);
    EXPECT_EQ(vtx.vtx[1].op, 1);
    EXPECT_EQ(vtx.vtx[1].data_format, 35);
    // Each fetch instruction fills two slots, and the assembler starts its clauses on an even
    // slot, that is at a multiple of 16 bytes.
    EXPECT_EQ(tex.addr % 2, 0u);
    EXPECT_EQ(vtx.addr % 2, 0u);
}

TEST(LatteDecode, NothingIsReadAfterEndOfProgram) {
    // Garbage CF words after the end would be an unknown instruction if they were read.
    const LatteProgram p =
        decode(assemble("NOP\nEXPORT_DONE R1 type=pixel eop\nCF_WORDS 0xFFFFFFFF 0xFFFFFFFF\n"));
    EXPECT_TRUE(p.errors.empty());
    EXPECT_EQ(p.cf.size(), 2u);
}

TEST(LatteDecode, OpcodeTablesAndQueries) {
    EXPECT_STREQ(op3_name(12), "MUL_LIT");
    // Numbers without an instruction give a null pointer both inside a table's range and just past
    // its ends, so callers have to test the result before printing it.
    EXPECT_EQ(op3_name(27), nullptr);
    EXPECT_STREQ(op3_name(30), "CNDGE_INT");
    EXPECT_EQ(op3_name(11), nullptr);
    EXPECT_EQ(op3_name(31), nullptr);
    EXPECT_STREQ(op2_name(0), "ADD");
    EXPECT_EQ(op2_name(7), nullptr);
    EXPECT_STREQ(op2_name(80), "DOT4");
    EXPECT_STREQ(op2_name(83), "MAX4");
    EXPECT_EQ(op2_name(95), nullptr);
    EXPECT_STREQ(op2_name(96), "MOVA_GPR_INT");
    EXPECT_STREQ(op2_name(121), "FLT_TO_UINT");
    EXPECT_EQ(op2_name(122), nullptr);
    EXPECT_STREQ(cf_name(0), "NOP");
    EXPECT_STREQ(cf_name(40), "EXPORT_DONE");
    // The CF names have a gap between the exports and the ALU instructions, which start at 72
    // after the added 64, and another at 76.
    EXPECT_EQ(cf_name(41), nullptr);
    EXPECT_EQ(cf_name(76), nullptr);
    EXPECT_STREQ(cf_name(79), "ALU_ELSE_AFTER");
    EXPECT_EQ(cf_name(80), nullptr);
    EXPECT_STREQ(tex_name(16), "SAMPLE");
    EXPECT_EQ(tex_name(2), nullptr);
    EXPECT_STREQ(tex_name(31), "SAMPLE_C_G_LZ");
    EXPECT_EQ(tex_name(32), nullptr);
    // The names also stand in one flat table, where texture opcode 31 is found at index 252.
    EXPECT_STREQ(kLatteOpcodeNames[252], "SAMPLE_C_G_LZ");

    struct Count {
        bool op3;
        uint16_t op;
        int operands;
    };
    // Opcode 7 has no name but still counts two operands, so literals in an unknown OP2 can be
    // found. An OP3 counts three, and NOP counts none.
    for (const Count c : {Count{true, 16, 3}, Count{false, 26, 0}, Count{false, 25, 1}, Count{false, 0, 2},
                          Count{false, 7, 2}, Count{false, 51, 1}, Count{false, 111, 1}, Count{false, 112, 2},
                          Count{false, 119, 1}, Count{false, 40, 2}, Count{false, 39, 1}}) {
        AluInstr in;
        in.is_op3 = c.op3;
        in.op = c.op;
        EXPECT_EQ(alu_operand_count(in), c.operands) << c.op;
    }
    AluInstr red;
    // 82 lies between DOT4 at 80 and MAX4 at 83, and 84 is the first number after them.
    red.op = 82;
    EXPECT_TRUE(is_reduction_op(red));
    red.op = 84;
    EXPECT_FALSE(is_reduction_op(red));
    // OP2 and OP3 number their opcodes separately, so op means nothing without is_op3.
    red.is_op3 = true;
    red.op = 16;
    EXPECT_FALSE(is_reduction_op(red));
}

// Every form the assembler writes: decoding, printing and assembling again gives the
// same words.
TEST(LatteDecode, AssemblingTheDecodedProgramGivesTheSameWords) {
    // Between them the programs use each CF form with its options, fields at their limits such as
    // offset=65535 and lod_bias=-64, labels, explicit unit prefixes, and numbers without a name,
    // which must survive printing as OP2[7], OP3[27] or TEX_INST[14].
    const char* const programs[] = {
        // vertex-shader shape: fetch shader call, kcache math, texture and uniform fetches,
        // position and parameter exports
        "CALL_FS\n"
        "ALU kcache0=0:1:0 kcache1=3:2:1 barrier\n"
        "    x: MUL R2.x, R1.x, KC0[0].x |\n"
        "    y: MUL R2.y, R1.y, KC0[0].y |\n"
        "    t: COS R3.x, L.x | LIT 0.25\n"
        "    DOT4 R4.x, R1.x, R1.x | DOT4 R4.y, R1.y, R1.y | DOT4 R4.z, R1.z, R1.z | DOT4 R4.w, R1.w, R1.w\n"
        "    MULADD R5.x, -R1.x, HALF, R1.y@rel clamp\n"
        "    MULADD_IEEE R5.y, KC1[31].w, ONE, MINUS_ONE_INT bank_swizzle=5\n"
        "    ADD R6.x@rel, -abs(PV.y), abs(PS) omod=3 pred_sel=1 index_mode=2 nowrite\n"
        "    PRED_SETGT R7.z, R1.x, ZERO update_exec_mask update_pred\n"
        "    NOP R0.x | NOP R0.y\n"
        "    MOV R10.x, L.w | LIT 1 -2 0x80000000 1e20\n"
        "TEX whole_quad_mode\n"
        "    SAMPLE R6.xyz1, R0.xy01, t0, s0\n"
        "    SAMPLE_C_LZ R7.x???, R0.xyzw, t3, s3 lod_bias=-64 offset_x=-16 offset_y=15 offset_z=1\n"
        "    SAMPLE_G R8.xyzw, R1.wzyx, t255, s31 coord_type=xw src_rel dst_rel fetch_whole_quad "
        "bc_frac_mode alt_const\n"
        "    TEX_INST[14] R9.xyzw, R0.xyzw, t0, s0\n"
        "    VTX_FETCH R7.xyzw, R0.y, b130 offset=32 mega_fetch_count=15\n"
        "VTX_TC\n"
        "    VTX_FETCH R11.xyzw, R0.w, b159 offset=65535 data_format=63 num_format_all=3 format_comp_all "
        "srf_mode_all use_const_fields endian_swap=3 mega_fetch mega_fetch_count=63 const_buf_no_stride "
        "fetch_type=3 fetch_whole_quad src_rel dst_rel op=31\n"
        "    VTX_SEMANTIC R12.xyz_, R0.x, b0\n"
        "EXPORT R2.xyzw type=pos array_base=60\n"
        "MEM_RING R3 type=0 array_base=8 elem_size=3 comp_mask=xz burst_count=1 index_gpr=4 rw_rel\n"
        "MEM_SCRATCH R3 array_size=4095 type=3\n"
        "EXPORT_DONE R6.w0_1 type=param burst_count=1 valid_pixel_mode eop\n",
        // control flow: push, else, pop, loops, jumps, geometry emits
        "ALU_PUSH_BEFORE\n"
        "    PRED_SETE R0.x, R1.x, ZERO update_exec_mask\n"
        "JUMP addr=end pop_count=1\n"
        "ELSE addr=end pop_count=1 cf_const=3 cond=2 call_count=5\n"
        "LOOP_START_DX10 addr=7 cf_const=31\n"
        "ALU_BREAK\n"
        "    KILLGT R0.x, R1.x, ZERO\n"
        "LOOP_END addr=4 count=16 barrier\n"
        "ALU_POP_AFTER\n"
        "    MOV R1.x, R2.x\n"
        "ALU_POP2_AFTER\n"
        "    MOV R1.x, R2.x\n"
        "ALU_ELSE_AFTER alt_const\n"
        "    MOV R1.x, R2.x\n"
        "ALU_CONTINUE\n"
        "    MOV R1.x, R2.x\n"
        "POP pop_count=7\n"
        "EMIT_VERTEX\n"
        "EMIT_CUT_VERTEX\n"
        "CUT_VERTEX\n"
        "end:\n"
        "NOP eop\n",
        // opcodes without names; decoding ends after their clause
        "NOP\n"
        "ALU\n"
        "    OP2[7] R8.w, SEL[300].y, SEL[200].z | OP3[27] R9.x, R0.x, R0.y, R0.z\n",
    };
    // The last program has two unknown opcodes in one group, each with its own error. Decoding
    // stops after that clause, so the missing end of program adds no third one.
    const std::size_t errors[] = {0, 0, 2};
    for (std::size_t i = 0; i < std::size(programs); ++i) {
        const char* text = programs[i];
        const std::vector<uint8_t> words = assemble(text);
        const LatteProgram p = decode(words);
        EXPECT_EQ(p.errors.size(), errors[i]);
        const std::string printed = disassemble_latte(p);
        // The bytes are compared and not the text, because printing may spell the same program
        // differently, for example with an address where the source had a label.
        EXPECT_EQ(assemble(printed), words) << printed;
        // Printing once more must change nothing, so the disassembler's own spelling is stable
        // when it is read back.
        EXPECT_EQ(disassemble_latte(decode(assemble(printed))), printed);
    }
}

}  // namespace
}  // namespace tnrx::latte
