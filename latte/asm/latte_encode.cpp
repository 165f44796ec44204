// Encodes CF, ALU, TEX and VTX records into microcode words.
#include "latte/asm/latte_encode.h"

namespace tnrx::latte {
namespace {
// Packs decoded records into 32-bit words by placing each field at its bit position and joining
// the fields with OR. This helper keeps the low width bits of v and shifts them up: f(9, 3, 10)
// keeps 1 and gives 0x400, so a value too large loses its high bits without an error. width must
// stay below 32 for the shift to be defined. Where two fields share bits, the record must leave
// one of them 0 or the two values mix.
constexpr uint32_t f(uint32_t v, unsigned width, unsigned at) { return (v & ((1u << width) - 1)) << at; }
}  // namespace

std::array<uint32_t, 2> encode_cf_instr(const CfInstr& cf) {
    const uint32_t tail = f(cf.whole_quad_mode, 1, 30) | f(cf.barrier, 1, 31);
    // The words store the count less one. A count of 0 would wrap around, so it is stored as 0,
    // the same as a count of 1.
    const uint32_t count = cf.count ? cf.count - 1 : 0;
    if (cf.kind == 1) {
        const uint32_t w0 = f(cf.addr, 22, 0) | f(cf.kcache_bank0, 4, 22) | f(cf.kcache_bank1, 4, 26) |
                            f(cf.kcache_mode0, 2, 30);
        // The seven count bits cover 18 to 24, where the other kinds keep end_of_program and
        // valid_pixel_mode, so this form carries neither flag. The op is stored relative to 64: op
        // 72 gives 8, which is bit 29.
        const uint32_t w1 = f(cf.kcache_mode1, 2, 0) | f(cf.kcache_addr0, 8, 2) | f(cf.kcache_addr1, 8, 10) |
                            f(count, 7, 18) | f(cf.alt_const, 1, 25) | f(cf.op - 64u, 4, 26) | f(1, 1, 29) |
                            tail;
        return {w0, w1};
    }
    const uint32_t common =
        f(cf.end_of_program, 1, 21) | f(cf.valid_pixel_mode, 1, 22) | f(cf.op, 6, 23) | tail;
    if (cf.kind == 0) {
        // The count is split: its low three bits go to 10 and its fourth to 19, with call_count
        // between them. A count of 9 is stored as 8, which sets bit 19 alone.
        const uint32_t w1 = f(cf.pop_count, 3, 0) | f(cf.cf_const, 5, 3) | f(cf.cond, 2, 8) |
                            f(count, 3, 10) | f(count >> 3, 1, 19) | f(cf.call_count, 6, 13) | common;
        return {cf.addr, w1};
    }
    const uint32_t w0 = f(cf.array_base, 13, 0) | f(cf.type, 2, 13) | f(cf.rw_gpr, 7, 15) |
                        f(cf.rw_rel, 1, 22) | f(cf.index_gpr, 7, 23) | f(cf.elem_size, 2, 30);
    uint32_t low = f(cf.array_size, 12, 0);
    // The four selects fill the same 12 bits as array_size.
    for (int c = 0; c < 4; ++c) low |= f(cf.sel[c], 3, 3 * c);
    const uint32_t w1 = low | f(cf.comp_mask, 4, 12) | f(cf.burst_count, 4, 17) | common;
    return {w0, w1};
}

std::array<uint32_t, 2> encode_alu_instr(const AluInstr& in) {
    const AluSource& s0 = in.src[0];
    const AluSource& s1 = in.src[1];
    const uint32_t w0 = f(s0.sel, 9, 0) | f(s0.rel, 1, 9) | f(s0.chan, 2, 10) | f(s0.neg, 1, 12) |
                        f(s1.sel, 9, 13) | f(s1.rel, 1, 22) | f(s1.chan, 2, 23) | f(s1.neg, 1, 25) |
                        f(in.index_mode, 3, 26) | f(in.pred_sel, 2, 29) | f(in.last, 1, 31);
    uint32_t w1 = f(in.bank_swizzle, 3, 18) | f(in.dst_gpr, 7, 21) | f(in.dst_rel, 1, 28) |
                  f(in.dst_chan, 2, 29) | f(in.clamp, 1, 31);
    // The third source takes the low 13 bits of the word, where the two-source form keeps its abs
    // flags, update flags, write mask and omod; those fields are therefore not written for a
    // three-source op.
    if (in.is_op3) {
        const AluSource& s2 = in.src[2];
        w1 |= f(s2.sel, 9, 0) | f(s2.rel, 1, 9) | f(s2.chan, 2, 10) | f(s2.neg, 1, 12) | f(in.op, 5, 13);
    } else {
        w1 |= f(s0.abs, 1, 0) | f(s1.abs, 1, 1) | f(in.update_exec_mask, 1, 2) | f(in.update_pred, 1, 3) |
              f(in.write_mask, 1, 4) | f(in.omod, 2, 5) | f(in.op, 8, 7);
    }
    return {w0, w1};
}

std::array<uint32_t, 4> encode_tex_instr(const TexInstr& t) {
    const uint32_t w0 = f(t.op, 5, 0) | f(t.bc_frac_mode, 1, 5) | f(t.fetch_whole_quad, 1, 7) |
                        f(t.resource_id, 8, 8) | f(t.src_gpr, 7, 16) | f(t.src_rel, 1, 23) |
                        f(t.alt_const, 1, 24);
    // Going through uint8_t keeps the two's complement bits of a negative bias: -1 becomes 0xFF
    // and is cut to 0x7F. The offsets below work alike, with -1 stored as 0x1F.
    uint32_t w1 = f(t.dst_gpr, 7, 0) | f(t.dst_rel, 1, 7) | f(static_cast<uint8_t>(t.lod_bias), 7, 21);
    uint32_t w2 = f(t.sampler_id, 5, 15);
    for (int c = 0; c < 4; ++c) {
        w1 |= f(t.dst_sel[c], 3, 9 + 3 * c) | f(t.coord_type[c], 1, 28 + c);
        w2 |= f(t.src_sel[c], 3, 20 + 3 * c);
    }
    for (int c = 0; c < 3; ++c) w2 |= f(static_cast<uint8_t>(t.offset[c]), 5, 5 * c);
    return {w0, w1, w2, 0};
}

std::array<uint32_t, 4> encode_vtx_instr(const VtxInstr& v) {
    const uint32_t w0 = f(v.op, 5, 0) | f(v.fetch_type, 2, 5) | f(v.fetch_whole_quad, 1, 7) |
                        f(v.buffer_id, 8, 8) | f(v.src_gpr, 7, 16) | f(v.src_rel, 1, 23) |
                        f(v.src_sel_x, 2, 24) | f(v.mega_fetch_count, 6, 26);
    // semantic_id covers the same low eight bits as dst_gpr and dst_rel together, so a record
    // should hold one or the other.
    uint32_t w1 = f(v.dst_gpr, 7, 0) | f(v.dst_rel, 1, 7) | f(v.semantic_id, 8, 0) |
                  f(v.use_const_fields, 1, 21) | f(v.data_format, 6, 22) | f(v.num_format_all, 2, 28) |
                  f(v.format_comp_all, 1, 30) | f(v.srf_mode_all, 1, 31);
    for (int c = 0; c < 4; ++c) w1 |= f(v.dst_sel[c], 3, 9 + 3 * c);
    const uint32_t w2 = f(v.offset, 16, 0) | f(v.endian_swap, 2, 16) | f(v.const_buf_no_stride, 1, 18) |
                        f(v.mega_fetch, 1, 19);
    return {w0, w1, w2, 0};
}

}  // namespace tnrx::latte
