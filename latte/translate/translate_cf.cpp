// The statements of main from the CF instructions: predicate masks, loops, fetch
// clauses, vertex attributes, geometry emits, ring writes and exports.
#include <algorithm>

#include "latte/translate/latte_translator.h"

namespace tnrx::latte {

using namespace translate_detail;

// Builds the exported vec4 from four selects: 0 to 3 take a component, 5 is 1.0 and the rest are
// 0. Selects 0, 1, 2, 5 export xyz with a w of 1.0.
std::string LatteTranslator::export_source(const CfInstr& cf, unsigned reg_n) {
    std::string v = "intBitsToFloat(ivec4(";
    for (int k = 0; k < 4; ++k) {
        if (k) v += ", ";
        const unsigned s = cf.sel[k];
        if (s <= 3) v += register_name(reg_n) + "." + kLetters[s];
        else v += s == 5 ? "0x3F800000" : "0";
    }
    return v + "))";
}

// Walks the instructions once, in order. d is the current stack depth and mask_name(d) names the
// bool that guards code at that depth. A push copies the mask one level up; a pop only lowers d,
// because the parent's mask has kept its value.
void LatteTranslator::emit_cf() {
    int d = 0;
    for (const CfInstr& cf : program.cf) {
        const unsigned i = cf.index;
        const std::string name = cf_name_of(cf);
        switch (cf.op) {
            case 0:
            case 10: break;
            case 1:
            case 2:
            case 3:
                line(format("if (%s) {  // CF %u %s", mask_name(d).c_str(), i, name.c_str()));
                ++indent;
                for (const TexInstr& t : cf.tex) emit_tex(t, cf);
                for (const VtxInstr& v : cf.vtx) emit_vertex_fetch(v, cf);
                --indent;
                line("}");
                break;
            case 5:
                // Undoes what case 6 opened: the brace, the indent, the depth and the loop level.
                --indent;
                line("}");
                --d;
                --loop_level;
                break;
            case 6:
                // loop_depth holds the depth of a single loop, against which ALU_BREAK is checked,
                // so loops may not nest.
                if (loop_level != 0) error(format("CF %u: nested loop", i));
                line(mask_name(d + 1) + " = " + mask_name(d) + ";");
                ++d;
                ++loop_level;
                loop_depth = d;
                // The fixed bound ends the loop even when its mask never turns false.
                line(format("for (int it = 0; it < 4096 && %s; ++it) {  // CF %u LOOP_START_DX10",
                            mask_name(d).c_str(), i));
                ++indent;
                break;
            case 11:
                line(mask_name(d + 1) + " = " + mask_name(d) + ";");
                ++d;
                break;
            case 13:
                if (d < 1) {
                    error(format("CF %u: ELSE at depth 0", i));
                    break;
                }
                // The parent mask keeps code off that was never entered: parent true and current
                // false gives true, parent false gives false either way.
                line(format("%s = %s && !%s;  // CF %u ELSE", mask_name(d).c_str(), mask_name(d - 1).c_str(),
                            mask_name(d).c_str(), i));
                break;
            case 14: d -= cf.pop_count; break;
            case 19: {
                if (shader.stage != 0) {
                    error(format("CF %u: CALL_FS outside a vertex shader", i));
                    break;
                }
                const uint32_t n = std::min<uint32_t>(reg(shader, 16), 32);
                for (uint32_t a = 0; a < n; ++a) {
                    const uint32_t s = reg(shader, 17 + a) & 0xFF;
                    // The register number comes from the position, so an unused entry leaves a
                    // gap: semantics 0, 255, 3 load registers 1 and 3.
                    if (s == 255) continue;
                    if (s > 31) {
                        error(format("attribute semantic %u", s));
                        continue;
                    }
                    attributes.insert(s);
                    line(format("%s = ivec4(a%u);", register_name(a + 1).c_str(), s));
                }
                break;
            }
            case 21:
            case 22:
            case 23:
                // Outside loops each emit in the text runs at most once per invocation, so
                // emit_count bounds the vertices.
                if (shader.stage != 2 || loop_level != 0) {
                    error(format("CF %u: %s outside straight GS code", i, name.c_str()));
                    break;
                }
                line(format("if (%s) {  // CF %u %s", mask_name(d).c_str(), i, name.c_str()));
                // Op 21 emits a vertex, 23 ends the primitive and 22 does both. copy_vertex must
                // come before EmitVertex, which takes the outputs as they then stand, and
                // gs_emitted grows last so that the offset is that of the vertex being emitted.
                if (cf.op != 23) {
                    ++emit_count;
                    line("    copy_vertex(gs_emitted * GS_ITEMS);");
                    line("    EmitVertex();");
                    line("    ++gs_emitted;");
                }
                if (cf.op != 21) line("    EndPrimitive();");
                line("}");
                break;
            case 38: emit_mem_ring(cf, d); break;
            case 39:
            case 40: emit_export(cf, d); break;
            case 72:
            case 73:
            case 74:
            case 75:
            case 78:
            case 79:
                // The push comes before the clause, so its predicate changes the copy and leaves
                // the outer mask for a later ELSE or pop.
                if (cf.op == 73) {
                    line(mask_name(d + 1) + " = " + mask_name(d) + ";");
                    ++d;
                }
                emit_alu_group(cf, d);
                // The pops follow the clause, which therefore still ran under the deeper mask.
                if (cf.op == 74) d -= 1;
                if (cf.op == 75) d -= 2;
                if (cf.op == 79) {
                    // At depth 0 there is no parent mask to invert against.
                    if (d < 1) error(format("CF %u: ALU_ELSE_AFTER at depth 0", i));
                    else
                        line(format("%s = %s && !%s;", mask_name(d).c_str(), mask_name(d - 1).c_str(),
                                    mask_name(d).c_str()));
                }
                if (cf.op == 78) {
                    // At a deeper level a false mask could mean a branch not taken rather than the
                    // end of the loop.
                    if (loop_level == 0 || d != loop_depth)
                        error(format("CF %u: ALU_BREAK outside its loop level", i));
                    // This stands after the clause's own block, which a false mask would skip.
                    line("if (!" + mask_name(d) + ") break;");
                }
                break;
            default: error(format("CF %u: unsupported %s", i, name.c_str())); break;
        }
        if (errors.size() >= 8) break;
    }
}

// Two forms are accepted: buffer 159 reads the es inputs in stage 2, and buffers 128 to 143 read
// uniform blocks 0 to 15.
void LatteTranslator::emit_vertex_fetch(const VtxInstr& v, const CfInstr& cf) {
    const unsigned i = cf.index;
    if (v.buffer_id == 159) {
        if (shader.stage != 2) {
            error(format("CF %u: unsupported vertex fetch (inst %u, buffer %u)", i, v.op, v.buffer_id));
            return;
        }
        if (v.src_gpr != 0 || v.src_sel_x != 0 || v.offset % 16 != 0) {
            error(format("CF %u: GS ring fetch not relative to vertex 0", i));
            return;
        }
        // Offsets are in bytes, 16 to a vec4: offset 32 reads es2[0].
        const unsigned k = v.offset / 16u;
        es_inputs.insert(k);
        emit_fetch_result(v.dst_gpr, v.dst_sel, format("floatBitsToInt(es%u[0])", k));
        return;
    }
    if (v.op == 0 && v.buffer_id >= 128 && v.buffer_id <= 143) {
        const int b = v.buffer_id - 128;
        if (v.src_rel != 0 || v.dst_rel != 0 || v.offset % 16 != 0)
            error(format("CF %u: unsupported uniform-buffer fetch form", i));
        // The index comes from a register at run time, so the block's described size is recorded,
        // rounded up to whole vec4s: 100 bytes give 7. An undescribed block counts as one.
        uint32_t size = 1;
        for (const auto& ub : shader.uniform_blocks)
            if (ub.slot == static_cast<uint32_t>(b)) {
                // A described block of 0 bytes would declare an empty array: one vec4 at least.
                size = std::max<uint32_t>((static_cast<uint64_t>(ub.size) + 15) / 16, 1);
                break;
            }
        auto& entry = uniform_blocks[b];
        // kcache_operand may already have recorded a larger size for the same block.
        entry = std::max(entry, size);
        const std::string src = register_name(v.src_gpr);
        emit_fetch_result(
            v.dst_gpr, v.dst_sel,
            format("ub%d.d[%s.%c + %u]", b, src.c_str(), kLetters[v.src_sel_x & 3], v.offset / 16u));
        return;
    }
    error(format("CF %u: unsupported vertex fetch (inst %u, buffer %u)", i, v.op, v.buffer_id));
}

// Writes consecutive registers to ring entries: in stage 0 to the es outputs as floats, in stage 2
// to gsr, which takes the register values without conversion.
void LatteTranslator::emit_mem_ring(const CfInstr& cf, int d) {
    const unsigned i = cf.index;
    if (shader.stage == 1) {
        error(format("CF %u: MEM_RING in a pixel shader", i));
        return;
    }
    if (cf.elem_size != 3 || cf.type != 0 || cf.array_base % 4 != 0 || cf.rw_rel != 0) {
        error(
            format("CF %u: MEM_RING form type %u elem %u base %u", i, cf.type, cf.elem_size, cf.array_base));
        return;
    }
    line(format("if (%s) {  // CF %u MEM_RING", mask_name(d).c_str(), i));
    ++indent;
    // burst_count is one less than the number of entries, hence the <=. An array_base of 8 with a
    // burst_count of 1 writes entries 2 and 3.
    for (unsigned j = 0; j <= cf.burst_count; ++j) {
        const unsigned e = cf.array_base / 4u + j;
        if (shader.stage == 0) es_outputs.insert(e);
        else gs_ring_size = std::max(gs_ring_size, e + 1);
        for (int c = 0; c < 4; ++c) {
            if (!(cf.comp_mask & (1u << c))) continue;
            const std::string r = register_name(cf.rw_gpr + j);
            if (shader.stage == 0)
                line(format("es%u.%c = intBitsToFloat(%s.%c);", e, kLetters[c], r.c_str(), kLetters[c]));
            else line(format("gsr[%u].%c = %s.%c;", e, kLetters[c], r.c_str(), kLetters[c]));
        }
    }
    --indent;
    line("}");
}

void LatteTranslator::emit_export(const CfInstr& cf, int d) {
    const unsigned i = cf.index;
    // Export lines are not wrapped in a mask test, so they are accepted only at depth 0.
    if (d != 0) error(format("CF %u: export at stack depth %d", i, d));
    if (cf.rw_rel) error(format("CF %u: relative export", i));
    const std::vector<int> outputs = vertex_output_semantics(shader);
    for (unsigned j = 0; j <= cf.burst_count; ++j) {
        const unsigned b = cf.array_base + j;
        const unsigned r = cf.rw_gpr + j;
        if (shader.stage == 1 && cf.type == 0) {
            if (b < 8) {
                pixel_outputs[b] = true;
                line(format("o%u = %s;", b, export_source(cf, r).c_str()));
                // Output 0 alone feeds the alpha test, which must follow the assignment because it
                // reads o0.a.
                if (b == 0) {
                    uses_alpha_test = true;
                    line("if (!alpha_pass(o0.a)) demote;");
                }
            } else if (b == 61) {
                line(format("gl_FragDepth = intBitsToFloat(%s.%c);", register_name(r).c_str(),
                            kLetters[cf.sel[0] % 4]));
            } else {
                error(format("CF %u: pixel export to %u", i, b));
            }
        } else if (shader.stage == 0 && cf.type == 1) {
            if (b == 60) line("gl_Position = " + export_source(cf, r) + ";");
            else error(format("CF %u: position export to %u", i, b));
        } else if (shader.stage == 0 && cf.type == 2) {
            uint32_t loc = 0;
            // 255 marks a parameter without a semantic; the size check covers exports beyond the
            // listed ones.
            if (b < outputs.size() && outputs[b] != 255) {
                if (location_of(static_cast<uint32_t>(outputs[b]), loc))
                    line(format("v%u = %s;", loc, export_source(cf, r).c_str()));
            } else {
                error(format("CF %u: param %u has no semantic", i, b));
            }
        } else {
            error(format("CF %u: unsupported export type %u", i, cf.type));
        }
    }
}

}  // namespace tnrx::latte
