// The opcode-name table (OP3, OP2, CF and TEX runs) and the small opcode queries.
#include "latte/decode/latte_program.h"

namespace tnrx::latte {

namespace {
// The runs stand end to end in one table, so each base is the previous base plus the previous
// count: OP2 starts at 19, CF at 141, TEX at 221, and 221 + 32 gives the 253 entries. A changed
// count moves the later bases, and the array size here and in the header must follow.
constexpr unsigned kOp3First = 12, kOp3Count = 19;
constexpr unsigned kOp2Base = kOp3Count, kOp2Count = 122;
constexpr unsigned kCfBase = kOp2Base + kOp2Count, kCfCount = 80;
constexpr unsigned kTexBase = kCfBase + kCfCount, kTexCount = 32;
}  // namespace

// Marks an opcode number without a name; undefined again after the table so that the one-letter
// macro cannot reach later code.
#define N nullptr
// Position alone ties a name to its opcode, so a gap has to keep its null entry. Leaving one out
// still compiles: later names shift down by one and the last entry becomes null.
const char* const kLatteOpcodeNames[253] = {
    // OP3 12..30
    "MUL_LIT", "MUL_LIT_M2", "MUL_LIT_M4", "MUL_LIT_D2", "MULADD", "MULADD_M2", "MULADD_M4",
    "MULADD_D2", "MULADD_IEEE", "MULADD_IEEE_M2", "MULADD_IEEE_M4", "MULADD_IEEE_D2", "CNDE",
    "CNDGT", "CNDGE", N, "CNDE_INT", "CNDGT_INT", "CNDGE_INT",
    // OP2 0..121
    "ADD", "MUL", "MUL_IEEE", "MAX", "MIN", "MAX_DX10", "MIN_DX10", N, "SETE", "SETGT", "SETGE",
    "SETNE", "SETE_DX10", "SETGT_DX10", "SETGE_DX10", "SETNE_DX10", "FRACT", "TRUNC", "CEIL",
    "RNDNE", "FLOOR", "MOVA", "MOVA_FLOOR", N, "MOVA_INT", "MOV", "NOP", N, N, N,
    "PRED_SETGT_UINT", "PRED_SETGE_UINT", "PRED_SETE", "PRED_SETGT", "PRED_SETGE", "PRED_SETNE",
    "PRED_SET_INV", "PRED_SET_POP", "PRED_SET_CLR", "PRED_SET_RESTORE", "PRED_SETE_PUSH",
    "PRED_SETGT_PUSH", "PRED_SETGE_PUSH", "PRED_SETNE_PUSH", "KILLE", "KILLGT", "KILLGE",
    "KILLNE", "AND_INT", "OR_INT", "XOR_INT", "NOT_INT", "ADD_INT", "SUB_INT", "MAX_INT",
    "MIN_INT", "MAX_UINT", "MIN_UINT", "SETE_INT", "SETGT_INT", "SETGE_INT", "SETNE_INT",
    "SETGT_UINT", "SETGE_UINT", "KILLGT_UINT", "KILLGE_UINT", "PRED_SETE_INT",
    "PRED_SETGT_INT", "PRED_SETGE_INT", "PRED_SETNE_INT", "KILLE_INT", "KILLGT_INT",
    "KILLGE_INT", "KILLNE_INT", "PRED_SETE_PUSH_INT", "PRED_SETGT_PUSH_INT",
    "PRED_SETGE_PUSH_INT", "PRED_SETNE_PUSH_INT", "PRED_SETLT_PUSH_INT", "PRED_SETLE_PUSH_INT",
    "DOT4", "DOT4_IEEE", "CUBE", "MAX4", N, N, N, N, N, N, N, N, N, N, N, N, "MOVA_GPR_INT",
    "EXP_IEEE", "LOG_CLAMPED", "LOG_IEEE", "RECIP_CLAMPED", "RECIP_FF", "RECIP_IEEE",
    "RECIPSQRT_CLAMPED", "RECIPSQRT_FF", "RECIPSQRT_IEEE", "SQRT_IEEE", "FLT_TO_INT",
    "INT_TO_FLT", "UINT_TO_FLT", "SIN", "COS", "ASHR_INT", "LSHR_INT", "LSHL_INT", "MULLO_INT",
    "MULHI_INT", "MULLO_UINT", "MULHI_UINT", "RECIP_INT", "RECIP_UINT", "FLT_TO_UINT",
    // CF 0..79
    "NOP", "TEX", "VTX", "VTX_TC", "LOOP_START", "LOOP_END", "LOOP_START_DX10",
    "LOOP_START_NO_AL", "LOOP_CONTINUE", "LOOP_BREAK", "JUMP", "PUSH", "PUSH_ELSE", "ELSE", "POP",
    "POP_JUMP", "POP_PUSH", "POP_PUSH_ELSE", "CALL", "CALL_FS", "RETURN", "EMIT_VERTEX",
    "EMIT_CUT_VERTEX", "CUT_VERTEX", "KILL", N, "WAIT_ACK", "TEX_ACK", "VTX_ACK", "VTX_TC_ACK",
    N, N, "MEM_STREAM0", "MEM_STREAM1", "MEM_STREAM2", "MEM_STREAM3", "MEM_SCRATCH",
    "MEM_REDUCTION", "MEM_RING", "EXPORT", "EXPORT_DONE",
    N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,  // 41..56
    N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,     // 57..71
    "ALU", "ALU_PUSH_BEFORE", "ALU_POP_AFTER", "ALU_POP2_AFTER", N, "ALU_CONTINUE", "ALU_BREAK",
    "ALU_ELSE_AFTER",
    // TEX 0..31
    "VTX_FETCH", "VTX_SEMANTIC", N, "LD", "GET_TEXTURE_INFO", "GET_NUMBER_OF_SAMPLES",
    "GET_COMP_TEX_LOD", "GET_GRADIENTS_H", "GET_GRADIENTS_V", "GET_LERP", "KEEP_GRADIENTS",
    "SET_GRADIENTS_H", "SET_GRADIENTS_V", "PASS", "SET_CUBEMAP_INDEX", "FETCH4", "SAMPLE",
    "SAMPLE_L", "SAMPLE_LB", "SAMPLE_LZ", "SAMPLE_G", "SAMPLE_G_L", "SAMPLE_G_LB", "SAMPLE_G_LZ",
    "SAMPLE_C", "SAMPLE_C_L", "SAMPLE_C_LB", "SAMPLE_C_LZ", "SAMPLE_C_G", "SAMPLE_C_G_L",
    "SAMPLE_C_G_LB", "SAMPLE_C_G_LZ",
};
#undef N

// The lower bound matters because op is unsigned: 5 - 12 would wrap to a huge index. Opcode 16
// reads entry 4, MULADD; 27 lies in range but yields null.
const char* op3_name(unsigned op) {
  return op >= kOp3First && op < kOp3First + kOp3Count ? kLatteOpcodeNames[op - kOp3First]
                                                       : nullptr;
}
const char* op2_name(unsigned op) {
  return op < kOp2Count ? kLatteOpcodeNames[kOp2Base + op] : nullptr;
}
// ALU clause and export opcodes share this one numbering with plain control flow: 72 reads entry
// 213, ALU.
const char* cf_name(unsigned op) { return op < kCfCount ? kLatteOpcodeNames[kCfBase + op] : nullptr; }
const char* tex_name(unsigned op) {
  return op < kTexCount ? kLatteOpcodeNames[kTexBase + op] : nullptr;
}

// The two ALU encodings reuse the same numbers, so is_op3 has to be tested first: 16 is MULADD as
// OP3 but FRACT as OP2.
const char* alu_op_name(const AluInstr& instr) {
  return instr.is_op3 ? op3_name(instr.op) : op2_name(instr.op);
}
// Looks at op only, not at kind, so op must already hold the 0..79 number.
const char* cf_op_name(const CfInstr& instr) { return cf_name(instr.op); }
const char* tex_op_name(const TexInstr& instr) { return tex_name(instr.op); }

// Opcodes not listed here, unnamed ones included, count as two operands.
int alu_operand_count(const AluInstr& instr) {
  if (instr.is_op3) return 3;
  const unsigned op = instr.op;
  // NOP.
  if (op == 26) return 0;
  // In order: FRACT to MOVA_FLOOR, MOVA_INT, MOV, PRED_SET_INV to PRED_SET_RESTORE, NOT_INT,
  // MOVA_GPR_INT to COS, and RECIP_INT to FLT_TO_UINT.
  if ((op >= 16 && op <= 22) || op == 24 || op == 25 || (op >= 36 && op <= 39) || op == 51 ||
      (op >= 96 && op <= 111) || (op >= 119 && op <= 121))
    return 1;
  return 2;
}

// The is_op3 test keeps the range 80..83 tied to the OP2 numbering.
bool is_reduction_op(const AluInstr& instr) {
  return !instr.is_op3 && instr.op >= 80 && instr.op <= 83;
}

// Takes a bare OP2 number, so the caller must rule out OP3 first. The gap at 112..114 leaves out
// the shifts ASHR_INT, LSHR_INT and LSHL_INT; the integer multiplies from 115 on are included.
bool is_trans_only_op2(unsigned op) {
  return (op >= 96 && op <= 111) || (op >= 115 && op <= 121);
}

}  // namespace tnrx::latte
