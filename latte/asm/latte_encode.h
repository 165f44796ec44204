// Instruction words from decoded records: the inverse of the decoder's field reading.
// Fields are masked to their widths; bits the records do not hold are written as 0.
#pragma once

#include <array>
#include <cstdint>

#include "latte/decode/latte_program.h"

namespace tnrx::latte {

// Both words of a CF instruction from its kind, op and fields (word0/word1 and the
// clause vectors are not read). count is the decoded count (1..16 or 1..128).
std::array<uint32_t, 2> encode_cf_instr(const CfInstr& cf);
// Both words of an ALU instruction (the unit is not encoded; last is).
std::array<uint32_t, 2> encode_alu_instr(const AluInstr& in);
// The four words of a fetch instruction (the fourth is 0).
std::array<uint32_t, 4> encode_tex_instr(const TexInstr& t);
std::array<uint32_t, 4> encode_vtx_instr(const VtxInstr& v);

}  // namespace tnrx::latte
