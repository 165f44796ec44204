// Latte microcode assembler and disassembler for test and sample shaders.
//
// assemble_latte turns program text into microcode bytes (little-endian words, as GFD
// program blocks store them); it returns false with "line N: reason" in *error on bad
// text. disassemble_latte prints a decoded program in the same text form; assembling
// that text gives the program's words again (clauses laid out as the assembler does).
//
// Text form. One statement per line; ';' or '#' starts a comment. A line that starts at
// column 0 is a CF instruction or a label; an indented line belongs to the clause of the
// CF instruction above it. Mnemonics are the decoder's opcode names, upper case. Numbers
// are decimal or 0x hexadecimal. Flags are a field name alone (value 1) or field=value,
// named after the decoder's record fields.
//
//   name:                 label: the index of the next CF instruction (for addr=name)
//
// CF instructions (laid out first, clauses follow in CF order; fetch clauses start on a
// 16-byte boundary):
//   control flow (ops 0..31)   NAME [addr=N|label] [count=N] [pop_count=N] [cf_const=N]
//                              [cond=N] [call_count=N] [end_of_program|eop]
//                              [valid_pixel_mode] [whole_quad_mode] [barrier]
//     TEX, VTX, VTX_TC take their addr and count from the fetch lines that follow; give
//     addr= and count= (and no lines) for a clause elsewhere.
//   ALU clauses (ops 72..79)   NAME [kcache0=bank:mode:addr] [kcache1=bank:mode:addr]
//                              [alt_const] [whole_quad_mode] [barrier] [addr=N count=N]
//   allocate/export (32..63)   NAME R<n>[.sel] [type=pixel|pos|param|N] [array_base=N]
//                              [burst_count=N] [rw_rel] [index_gpr=N] [elem_size=N]
//                              [comp_mask=xyzw] [array_size=N] [eop] [valid_pixel_mode]
//                              [whole_quad_mode] [barrier]
//     .sel is four of x y z w 0 1 ? _ (selects 0..7); EXPORT and EXPORT_DONE default to
//     xyzw. array_size shares its bits with .sel: give one or the other.
//   CF[N]                      an opcode by number (forms by range as above)
//   CF_WORDS w0 w1             a raw CF word pair
//
// ALU clause lines: one instruction group per line; '|' separates the group's slots and
// a line ending in '|' continues on the next line.
//   [u:] OPNAME dst, src0[, src1[, src2]] [flags]     one slot
//   LIT w [w w w]                                     the group's literal words
//   WORDS w0 w1                                       one raw 8-byte slot
// u is x, y, z, w or t: the unit the decoder will assign (checked). OPNAME is an OP2 or
// OP3 name, or OP2[N] / OP3[N]. dst is R<n>.c (c one of xyzw), with @rel for dst_rel.
// Sources: R<n>.c, KC0[e].c and KC1[e].c (constant cache, e < 32), PV.c, PS, L.c (the
// literal word c), ZERO, ONE (1.0), HALF (0.5), ONE_INT, MINUS_ONE_INT, SEL[n].c (any
// select); .c may follow any of them (default x); -src negates, abs(src) takes the
// absolute value, src@rel marks it relative. Missing sources are R0.x. Literal words:
// floats with a point or exponent (1.0, -2.5e3), or integers (stored as given); the
// group gets 2 or 4 words as its sources need, padded with 0.
// Flags: clamp, omod=N, nowrite (write_mask 0; OP2), update_exec_mask, update_pred,
// pred_sel=N, bank_swizzle=N, index_mode=N. The group's last slot gets last.
//
// Fetch clause lines (TEX, VTX, VTX_TC):
//   TEXNAME R<d>.dsel, R<s>.ssel, t<resource>, s<sampler> [lod_bias=N] [offset_x=N]
//          [offset_y=N] [offset_z=N] [coord_type=xyzw] [src_rel] [dst_rel]
//          [fetch_whole_quad] [bc_frac_mode] [alt_const]
//   VTX_FETCH|VTX_SEMANTIC R<d>.dsel, R<s>.c, b<buffer> [offset=N] [data_format=N]
//          [num_format_all=N] [format_comp_all] [srf_mode_all] [use_const_fields]
//          [endian_swap=N] [mega_fetch_count=N] [mega_fetch] [const_buf_no_stride]
//          [fetch_type=N] [fetch_whole_quad] [src_rel] [dst_rel] [op=N]
//   WORDS w0 w1 w2 [w3]                               one raw 16-byte instruction
// Selects are four of x y z w 0 1 ? _ (0..7). In a TEX clause the VTX forms are vertex
// fetches; in VTX and VTX_TC clauses every line is one (op= sets another opcode).
//
// The disassembler prints a TEX clause's texture fetches before its vertex fetches (the
// decoded records keep them apart), and every clause in CF order after the CF list.
//
// Example, a pixel shader that samples one texture and scales the colour by a constant:
//
//   TEX
//       SAMPLE R1.xyzw, R0.xy01, t0, s0          ; R0 holds the interpolated coordinate
//   ALU kcache0=0:1:0                            ; KC0[n] reads uniform block 0, vec4 n
//       x: MUL R1.x, R1.x, KC0[0].x | y: MUL R1.y, R1.y, KC0[0].y |
//       z: MUL R1.z, R1.z, KC0[0].z | w: MUL R1.w, R1.w, L.x | LIT 0.5
//   EXPORT_DONE R1.xyzw type=pixel array_base=0 eop
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "latte/decode/latte_program.h"

namespace tnrx::latte {

bool assemble_latte(std::string_view text, std::vector<uint8_t>& out, std::string* error = nullptr);

std::string disassemble_latte(const LatteProgram& program);

}  // namespace tnrx::latte
