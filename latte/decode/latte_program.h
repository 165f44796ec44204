// Latte microcode decoded into plain records: CF instructions, ALU groups with their
// literals and units, texture and vertex fetches. decode_latte_program never throws and
// never reads past the length; every problem becomes a text in LatteProgram::errors.
// Pure functions, any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tnrx::latte {

struct AluSource {
    uint16_t sel = 0;
    uint8_t chan = 0;
    uint8_t rel = 0;
    uint8_t neg = 0;
    uint8_t abs = 0;
};

struct AluInstr {
    bool is_op3 = false;
    uint16_t op = 0;
    std::array<AluSource, 3> src{};
    uint8_t dst_gpr = 0;
    uint8_t dst_chan = 0;
    uint8_t omod = 0;
    uint8_t index_mode = 0;
    uint8_t pred_sel = 0;
    uint8_t bank_swizzle = 0;
    uint8_t dst_rel = 0;
    uint8_t write_mask = 0;
    uint8_t clamp = 0;
    uint8_t last = 0;
    uint8_t update_exec_mask = 0;
    uint8_t update_pred = 0;
    uint8_t unit = 0;  // 0 x, 1 y, 2 z, 3 w, 4 t
};

struct AluGroup {
    std::vector<AluInstr> instrs;
    std::array<uint32_t, 4> literals{};
    uint32_t slot = 0;
};

struct TexInstr {
    uint8_t op = 0;
    uint8_t resource_id = 0;
    uint8_t sampler_id = 0;
    uint8_t src_gpr = 0;
    uint8_t dst_gpr = 0;
    uint8_t src_rel = 0;
    uint8_t dst_rel = 0;
    uint8_t fetch_whole_quad = 0;
    uint8_t bc_frac_mode = 0;
    uint8_t alt_const = 0;
    std::array<uint8_t, 4> dst_sel{};
    std::array<uint8_t, 4> src_sel{};
    std::array<uint8_t, 4> coord_type{};
    int8_t lod_bias = 0;
    std::array<int8_t, 3> offset{};
};

struct VtxInstr {
    uint8_t op = 0;
    uint8_t fetch_type = 0;
    uint8_t buffer_id = 0;
    uint8_t src_gpr = 0;
    uint8_t src_sel_x = 0;
    uint8_t mega_fetch_count = 0;
    uint8_t src_rel = 0;
    uint8_t fetch_whole_quad = 0;
    uint8_t dst_gpr = 0;
    uint8_t semantic_id = 0;
    uint8_t dst_rel = 0;
    std::array<uint8_t, 4> dst_sel{};
    uint8_t data_format = 0;
    uint8_t num_format_all = 0;
    uint8_t use_const_fields = 0;
    uint8_t format_comp_all = 0;
    uint8_t srf_mode_all = 0;
    uint16_t offset = 0;
    uint8_t endian_swap = 0;
    uint8_t const_buf_no_stride = 0;
    uint8_t mega_fetch = 0;
};

struct CfInstr {
    uint32_t index = 0;
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t kind = 0;  // 0 control flow, 1 ALU clause, 2 allocate/export
    uint8_t op = 0;
    uint8_t barrier = 0;
    uint8_t whole_quad_mode = 0;
    uint8_t end_of_program = 0;
    uint8_t valid_pixel_mode = 0;
    uint32_t addr = 0;
    uint8_t pop_count = 0;
    uint8_t cf_const = 0;
    uint8_t cond = 0;
    uint8_t call_count = 0;
    uint32_t count = 0;
    uint8_t kcache_bank0 = 0;
    uint8_t kcache_mode0 = 0;
    uint8_t kcache_addr0 = 0;
    uint8_t kcache_bank1 = 0;
    uint8_t kcache_mode1 = 0;
    uint8_t kcache_addr1 = 0;
    uint8_t alt_const = 0;
    uint8_t type = 0;
    uint8_t rw_gpr = 0;
    uint8_t index_gpr = 0;
    uint8_t elem_size = 0;
    uint8_t burst_count = 0;
    uint8_t comp_mask = 0;
    uint16_t array_base = 0;
    uint16_t array_size = 0;
    uint8_t rw_rel = 0;
    std::array<uint8_t, 4> sel{};
    std::vector<AluGroup> alu_groups;
    std::vector<TexInstr> tex;
    std::vector<VtxInstr> vtx;
};

struct LatteProgram {
    std::vector<CfInstr> cf;
    std::vector<std::string> errors;
};

// Decodes length bytes of microcode (little-endian words) from program.
LatteProgram decode_latte_program(const uint8_t* program, std::size_t length);

// Decoding of single instruction words, as the program decoder does it (unit left 0).
AluInstr decode_alu_instr(uint32_t word0, uint32_t word1);
TexInstr decode_tex_instr(uint32_t word0, uint32_t word1, uint32_t word2);
VtxInstr decode_vtx_instr(uint32_t word0, uint32_t word1, uint32_t word2);
// The fields of a CF word pair, without its clause (alu_groups, tex, vtx stay empty).
CfInstr decode_cf_words(uint32_t index, uint32_t word0, uint32_t word1);

// Opcode names: the mnemonic, or null where the opcode has none.
const char* alu_op_name(const AluInstr& instr);
const char* cf_op_name(const CfInstr& instr);
const char* tex_op_name(const TexInstr& instr);
// The same names by number: OP3 12..30, OP2 0..121, CF 0..79, TEX 0..31; null outside.
const char* op3_name(unsigned op);
const char* op2_name(unsigned op);
const char* cf_name(unsigned op);
const char* tex_name(unsigned op);
// The whole table: 19 OP3, 122 OP2, 80 CF and 32 TEX entries in that order.
extern const char* const kLatteOpcodeNames[253];

// Number of source operands the instruction reads.
int alu_operand_count(const AluInstr& instr);
// DOT4, DOT4_IEEE, CUBE, MAX4: instructions that use all four vector units.
bool is_reduction_op(const AluInstr& instr);
// The unit rule for OP2 opcodes that only the t unit can execute.
bool is_trans_only_op2(unsigned op);

}  // namespace tnrx::latte
