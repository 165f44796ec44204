// Prints a decoded program in the assembler's text form.
#include <algorithm>

#include "latte/asm/asm_text.h"
#include "latte/asm/latte_asm.h"

namespace tnrx::latte {
namespace {

using asm_text::format;
using asm_text::select_text;

// Turns decoded control-flow records into text, in program order. disassemble_latte passes each
// record to cf_text, which prints a head line and then the indented instructions of an ALU or
// fetch clause through alu_text, tex_text or vtx_text. Optional fields appear when they differ
// from a default, mostly 0, so a field missing from a line stands for its default. Small tables
// are indexed directly by channel (0 to 3), ALU unit (0 to 4) and export type (0 to 3), so records
// must stay in those ranges.
constexpr char kChan[] = "xyzw";

// The selector's range decides the spelling, with each bank's index counted from its own start: 5
// gives R5, 130 gives KC0[2], 161 gives KC1[1]. A selector outside the known ranges, such as 200,
// is kept as SEL[200] so that its number is not lost.
std::string source_text(const AluSource& s) {
    std::string base;
    bool chan = true;
    if (s.sel < 128) base = format("R%u", s.sel);
    else if (s.sel < 160) base = format("KC0[%u]", s.sel - 128);
    else if (s.sel < 192) base = format("KC1[%u]", s.sel - 160);
    else if (s.sel >= 248 && s.sel <= 255) {
        static const char* const kNamed[] = {"ZERO", "ONE", "ONE_INT", "MINUS_ONE_INT",
                                             "HALF", "L",   "PV",      "PS"};
        base = kNamed[s.sel - 248];
        // The literal (253) and PV (254) have a meaningful channel and show it even when it is x.
        // The other named values show it just when it is not 0, so 248 prints ZERO with channel 0
        // and ZERO.z with channel 2.
        chan = s.sel == 253 || s.sel == 254 || s.chan != 0;
    } else {
        base = format("SEL[%u]", s.sel);
    }
    std::string t = base;
    if (chan) t += std::string(".") + kChan[s.chan];
    if (s.rel) t += "@rel";
    // The absolute value goes on before the sign, so a source with both reads -abs(R1.x), the
    // negated absolute value.
    if (s.abs) t = "abs(" + t + ")";
    if (s.neg) t = "-" + t;
    return t;
}

// An all-zero source reads as plain R0.x; alu_text leaves such a source out when it lies beyond
// the operands of the op.
bool is_default(const AluSource& s) { return !s.sel && !s.chan && !s.rel && !s.neg && !s.abs; }

std::string alu_text(const AluInstr& in) {
    std::string t = format("%c: ", "xyzwt"[in.unit]);
    if (const char* name = alu_op_name(in)) t += name;
    else t += format("%s[%u]", in.is_op3 ? "OP3" : "OP2", in.op);
    t += format(" R%u.%c%s", in.dst_gpr, kChan[in.dst_chan], in.dst_rel ? "@rel" : "");
    int sources = alu_operand_count(in);
    // Slots beyond the op's operand count may still hold bits. The search runs down from the last
    // slot of the format and stops at the highest one that is not default: a one-operand OP2 with
    // R2.y in slot 1 prints two sources, with R0.x there just one.
    for (int s = in.is_op3 ? 2 : 1; s >= sources; --s)
        if (!is_default(in.src[s])) {
            sources = s + 1;
            break;
        }
    for (int s = 0; s < sources; ++s) t += ", " + source_text(in.src[s]);
    if (in.clamp) t += " clamp";
    if (in.omod) t += format(" omod=%u", in.omod);
    // The three-source form has no write mask in its encoding, so the mask is reported for the
    // two-source form alone.
    if (!in.is_op3 && !in.write_mask) t += " nowrite";
    if (in.update_exec_mask) t += " update_exec_mask";
    if (in.update_pred) t += " update_pred";
    if (in.pred_sel) t += format(" pred_sel=%u", in.pred_sel);
    if (in.bank_swizzle) t += format(" bank_swizzle=%u", in.bank_swizzle);
    if (in.index_mode) t += format(" index_mode=%u", in.index_mode);
    return t;
}

// Literals are counted in pairs: L.x or L.y needs 2 words, L.z or L.w needs 4, and the largest
// need in the group wins. A group that reads no literal gives 0 and gets no LIT part.
unsigned literal_need(const AluGroup& g) {
    unsigned need = 0;
    for (const AluInstr& in : g.instrs)
        for (int s = 0; s < alu_operand_count(in); ++s)
            if (in.src[s].sel == 253) need = std::max(need, in.src[s].chan < 2 ? 2u : 4u);
    return need;
}

std::string tex_text(const TexInstr& t) {
    std::string s = "    ";
    if (const char* name = tex_op_name(t)) s += name;
    else s += format("TEX_INST[%u]", t.op);
    s += format(" R%u.%s, R%u.%s, t%u, s%u", t.dst_gpr, select_text(t.dst_sel.data()).c_str(), t.src_gpr,
                select_text(t.src_sel.data()).c_str(), t.resource_id, t.sampler_id);
    if (t.lod_bias) s += format(" lod_bias=%d", t.lod_bias);
    static const char* const kOffset[] = {"offset_x", "offset_y", "offset_z"};
    for (int c = 0; c < 3; ++c)
        if (t.offset[c]) s += format(" %s=%d", kOffset[c], t.offset[c]);
    std::string coord;
    // Collects the letters of the channels whose flag is set, so flags on channels 0 and 1 print
    // coord_type=xy.
    for (int c = 0; c < 4; ++c)
        if (t.coord_type[c]) coord += kChan[c];
    if (!coord.empty()) s += " coord_type=" + coord;
    if (t.src_rel) s += " src_rel";
    if (t.dst_rel) s += " dst_rel";
    if (t.fetch_whole_quad) s += " fetch_whole_quad";
    if (t.bc_frac_mode) s += " bc_frac_mode";
    if (t.alt_const) s += " alt_const";
    return s + "\n";
}

std::string vtx_text(const VtxInstr& v) {
    // Op 1 has its own name; every other op prints as VTX_FETCH, and those above 1 add op= below
    // so that the number survives.
    std::string s = v.op == 1 ? "    VTX_SEMANTIC" : "    VTX_FETCH";
    s += format(" R%u.%s, R%u.%c, b%u", v.dst_gpr, select_text(v.dst_sel.data()).c_str(), v.src_gpr,
                kChan[v.src_sel_x], v.buffer_id);
    if (v.op > 1) s += format(" op=%u", v.op);
    if (v.offset) s += format(" offset=%u", v.offset);
    if (v.data_format) s += format(" data_format=%u", v.data_format);
    if (v.num_format_all) s += format(" num_format_all=%u", v.num_format_all);
    if (v.format_comp_all) s += " format_comp_all";
    if (v.srf_mode_all) s += " srf_mode_all";
    if (v.use_const_fields) s += " use_const_fields";
    if (v.endian_swap) s += format(" endian_swap=%u", v.endian_swap);
    if (v.mega_fetch_count) s += format(" mega_fetch_count=%u", v.mega_fetch_count);
    if (v.mega_fetch) s += " mega_fetch";
    if (v.const_buf_no_stride) s += " const_buf_no_stride";
    if (v.fetch_type) s += format(" fetch_type=%u", v.fetch_type);
    if (v.fetch_whole_quad) s += " fetch_whole_quad";
    if (v.src_rel) s += " src_rel";
    if (v.dst_rel) s += " dst_rel";
    return s + "\n";
}

std::string cf_flags(const CfInstr& cf) {
    std::string s;
    if (cf.end_of_program) s += " end_of_program";
    if (cf.valid_pixel_mode) s += " valid_pixel_mode";
    if (cf.whole_quad_mode) s += " whole_quad_mode";
    if (cf.barrier) s += " barrier";
    return s;
}

std::string cf_text(const CfInstr& cf) {
    std::string s;
    if (const char* name = cf_op_name(cf)) s = name;
    else s = format("CF[%u]", cf.op);
    if (cf.kind == 1) {
        const bool clause = !cf.alu_groups.empty();
        // A cache bank is printed as bank:mode:addr as soon as one of the three is non-zero, since
        // address 0 with a non-zero mode still differs from the default.
        if (cf.kcache_bank0 || cf.kcache_mode0 || cf.kcache_addr0)
            s += format(" kcache0=%u:%u:%u", cf.kcache_bank0, cf.kcache_mode0, cf.kcache_addr0);
        if (cf.kcache_bank1 || cf.kcache_mode1 || cf.kcache_addr1)
            s += format(" kcache1=%u:%u:%u", cf.kcache_bank1, cf.kcache_mode1, cf.kcache_addr1);
        if (cf.alt_const) s += " alt_const";
        // Address and count stand in for the clause when the record carries no decoded groups;
        // otherwise the instructions themselves are listed.
        if (!clause) s += format(" addr=%u count=%u", cf.addr, cf.count);
        s += cf_flags(cf) + "\n";
        for (const AluGroup& g : cf.alu_groups) {
            // A bar at the line's end ties an instruction to the next one of its group. The last
            // one gets none here, because the literals, if needed, follow it on the same line.
            for (std::size_t i = 0; i < g.instrs.size(); ++i)
                s += "    " + alu_text(g.instrs[i]) + (i + 1 < g.instrs.size() ? " |\n" : "");
            const unsigned need = literal_need(g);
            if (need) {
                s += " | LIT";
                for (unsigned k = 0; k < need; ++k) s += format(" 0x%08X", g.literals[k]);
            }
            s += "\n";
        }
        return s;
    }
    if (cf.kind == 0) {
        // Ops 1 to 3 are the fetch clauses. With instructions present, address and count are left
        // out; without them both are printed even at their defaults. For other ops address 0 and
        // count 1 are the defaults and stay silent.
        const bool fetch = cf.op >= 1 && cf.op <= 3;
        const bool clause = fetch && (!cf.tex.empty() || !cf.vtx.empty());
        if (!clause && (cf.addr || fetch)) s += format(" addr=%u", cf.addr);
        if (!clause && (cf.count != 1 || fetch)) s += format(" count=%u", cf.count);
        if (cf.pop_count) s += format(" pop_count=%u", cf.pop_count);
        if (cf.cf_const) s += format(" cf_const=%u", cf.cf_const);
        if (cf.cond) s += format(" cond=%u", cf.cond);
        if (cf.call_count) s += format(" call_count=%u", cf.call_count);
        s += cf_flags(cf) + "\n";
        for (const TexInstr& t : cf.tex) s += tex_text(t);
        for (const VtxInstr& v : cf.vtx) s += vtx_text(v);
        return s;
    }
    // Ops 39 and 40 carry four channel selects and a named type. The other ops that get here use
    // the same encoded bits for array_size, so one or the other is printed.
    const bool swizzle = cf.op == 39 || cf.op == 40;
    s += format(" R%u", cf.rw_gpr);
    if (swizzle) s += "." + select_text(cf.sel.data());
    static const char* const kTypes[] = {"pixel", "pos", "param", "3"};
    if (swizzle) s += std::string(" type=") + kTypes[cf.type];
    else if (cf.type) s += format(" type=%u", cf.type);
    if (cf.array_base) s += format(" array_base=%u", cf.array_base);
    if (!swizzle && cf.array_size) s += format(" array_size=%u", cf.array_size);
    if (cf.comp_mask) {
        s += " comp_mask=";
        // Bit c stands for channel c: a mask of 5 prints xz.
        for (int c = 0; c < 4; ++c)
            if (cf.comp_mask & (1 << c)) s += kChan[c];
    }
    if (cf.burst_count) s += format(" burst_count=%u", cf.burst_count);
    if (cf.rw_rel) s += " rw_rel";
    if (cf.index_gpr) s += format(" index_gpr=%u", cf.index_gpr);
    if (cf.elem_size) s += format(" elem_size=%u", cf.elem_size);
    return s + cf_flags(cf) + "\n";
}

}  // namespace

std::string disassemble_latte(const LatteProgram& program) {
    std::string out;
    for (const CfInstr& cf : program.cf) out += cf_text(cf);
    return out;
}

}  // namespace tnrx::latte
