// The translator's entry: rejections, the control-flow analysis, the geometry copy
// shader, the interface checks and the assembly of the GLSL and .meta texts.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "latte/translate/latte_translator.h"
#include "platform/text_format.h"

namespace tnrx::latte {

namespace translate_detail {

// printf into a string of whatever length the text needs (no fixed buffer: a longer
// text is formatted again at its full size).
std::string format(const char* fmt, ...) {
    std::string out;
    va_list args;
    va_start(args, fmt);
    tnrx::platform::append_vformat(out, fmt, args);
    va_end(args);
    return out;
}

// A register past the end of the list reads as 0 instead of failing, so callers can index by a
// computed number, as the pixel inputs do with 5 + i, without checking the length first.
uint32_t reg(const GfdShader& shader, std::size_t n) { return n < shader.regs.size() ? shader.regs[n] : 0; }

std::string mask_name(int d) { return "m" + std::to_string(d); }

// An opcode without a known name is still reported by its number, so an error text stays useful: a
// nameless op 99 prints as "CF[99]".
std::string cf_name_of(const CfInstr& cf) {
    const char* n = cf_op_name(cf);
    return n ? n : format("CF[%u]", cf.op);
}
// The two ALU encodings number their opcodes separately, so the fallback text says which one the
// number belongs to.
std::string alu_name_of(const AluInstr& in) {
    const char* n = alu_op_name(in);
    return n ? n : format(in.is_op3 ? "OP3[%u]" : "OP2[%u]", in.op);
}
std::string tex_name_of(const TexInstr& tex) {
    const char* n = tex_op_name(tex);
    return n ? n : format("TEX_INST[%u]", tex.op);
}

}  // namespace translate_detail

using namespace translate_detail;

namespace {

// Indexed by the shader stage: 0 vertex, 1 pixel, 2 geometry. assemble_glsl clamps the stage to 2
// before it indexes here.
constexpr const char* kStageNames[3] = {"vertex", "pixel", "geometry"};

// Written into every shader text, whether or not the body calls them. mul_l exists because a plain
// GLSL product of 0 and infinity is NaN, while these opcodes must give 0. cube_op and cube_dir
// have to agree on the face numbers and signs: the direction (1, 0, 0) gives (0, 0, 2, 0), and the
// centre of face 0, cube_dir(1.5, 1.5, 0), gives (1, 0, 0) back. Note that cube_op returns t
// before s, while cube_dir takes s first.
constexpr const char* kHelpers =
    "// Latte MUL / MULADD / DOT4 (non-IEEE): 0 * anything = 0\n"
    "float mul_l(float a, float b) { return (a == 0.0 || b == 0.0) ? 0.0 : a * b; }\n"
    "float dot4_l(vec4 a, vec4 b) {\n"
    "    return mul_l(a.x, b.x) + mul_l(a.y, b.y) + mul_l(a.z, b.z) + mul_l(a.w, b.w);\n"
    "}\n"
    "// CUBE: (tc, sc, 2 * major axis, face) of a direction, and the direction back from "
    "(s, t, face), s/t in [1, 2]\n"
    "vec4 cube_op(vec3 v) {\n"
    "    vec3 a = abs(v);\n"
    "    if (a.z >= a.x && a.z >= a.y) return vec4(-v.y, v.z < 0.0 ? -v.x : v.x, 2.0 * v.z, v.z < 0.0 ? 5.0 "
    ": 4.0);\n"
    "    if (a.y >= a.x) return vec4(v.y < 0.0 ? -v.z : v.z, v.x, 2.0 * v.y, v.y < 0.0 ? 3.0 : 2.0);\n"
    "    return vec4(-v.y, v.x < 0.0 ? v.z : -v.z, 2.0 * v.x, v.x < 0.0 ? 1.0 : 0.0);\n"
    "}\n"
    "vec3 cube_dir(vec3 c) {\n"
    "    float u = (c.x - 1.5) * 2.0;\n"
    "    float v = (c.y - 1.5) * 2.0;\n"
    "    int face = int(c.z + 0.5);\n"
    "    if (face == 0) return vec3(1.0, -v, -u);\n"
    "    if (face == 1) return vec3(-1.0, -v, u);\n"
    "    if (face == 2) return vec3(u, 1.0, v);\n"
    "    if (face == 3) return vec3(u, -1.0, -v);\n"
    "    if (face == 4) return vec3(u, -v, 1.0);\n"
    "    return vec3(-u, -v, -1.0);\n"
    "}\n";

// Added to a pixel shader when uses_alpha_test is set. The comparison comes from push constants,
// so one translated text serves any function and reference value. The two members take bytes 0 to
// 7 of the push constant block; the vertex stage keeps its point size at offset 16, clear of them.
constexpr const char* kAlphaTest =
    "layout(push_constant) uniform PushConstants { uint alpha_func; float alpha_ref; } pc;\n"
    "bool alpha_pass(float a) {\n"
    "    switch (pc.alpha_func) {\n"
    "    case 0u: return false;\n"
    "    case 1u: return a < pc.alpha_ref;\n"
    "    case 2u: return a == pc.alpha_ref;\n"
    "    case 3u: return a <= pc.alpha_ref;\n"
    "    case 4u: return a > pc.alpha_ref;\n"
    "    case 5u: return a != pc.alpha_ref;\n"
    "    case 6u: return a >= pc.alpha_ref;\n"
    "    default: return true;\n"
    "    }\n"
    "}\n";

}  // namespace

// Writes a 32-bit pattern as a GLSL int expression with the same bits. Values from -9 to 9 are
// printed in decimal, the rest in hex: 0xFFFFFFFF becomes "-1", 10 becomes "0xA". The lowest int
// is spelled as a subtraction because its magnitude does not fit a positive int literal.
std::string int_literal(uint32_t word) {
    const auto s = static_cast<int32_t>(word);
    if (word == 0x80000000u) return "(-2147483647 - 1)";
    if (s >= -9 && s <= 9) return std::to_string(s);
    return format("0x%X", word);
}

LatteTranslator::LatteTranslator(const GfdShader& shader_, const LatteProgram& program_,
                                 const std::map<uint32_t, uint32_t>& map,
                                 const ShaderInterfaceLimits& limits_)
    : shader(shader_), program(program_), varying_locations(map), limits(limits_) {}

// Keeps the first eight messages and drops the rest. That cannot turn a failure into a success,
// because the callers test only whether the list is empty.
void LatteTranslator::error(std::string text) {
    if (errors.size() < 8) errors.push_back(std::move(text));
}

void LatteTranslator::line(const std::string& text) {
    // One clause can be named by many CF words, so the text can grow far beyond the
    // program; past the budget it is a failed translation, not a compile of minutes.
    if (body.size() + text.size() > kMaxGlslBytes) {
        // The flag limits this to one message, however many further lines are refused, so the
        // error list is not filled with repeats.
        if (!text_over_budget) error(format("GLSL text beyond %zu bytes", kMaxGlslBytes));
        text_over_budget = true;
        return;
    }
    // A negative indent converted to size_t would become a huge count, so it is raised to 0 before
    // the conversion.
    body.append(static_cast<std::size_t>(std::max(indent, 0)) * 4, ' ');
    body += text;
    body += '\n';
}

// Asking for the name is also what declares the register: assemble_glsl writes a declaration for
// each number in used_registers, and it loads shader inputs only into registers found there. Text
// that spells "R5" without coming through here may name an undeclared variable.
std::string LatteTranslator::register_name(unsigned n) {
    used_registers.insert(static_cast<int>(n));
    return "R" + std::to_string(n);
}

// On failure the error is already recorded and the output argument is left as it was, so a caller
// only has to skip the item and must not use the location.
bool LatteTranslator::location_of(uint32_t semantic, uint32_t& location) {
    const auto it = varying_locations.find(semantic);
    if (it == varying_locations.end()) {
        error(format("varying semantic %u has no location", semantic));
        return false;
    }
    location = it->second;
    return true;
}

// Collecting the locations in a set sorts them and removes duplicates, since two semantics mapped
// to one location would otherwise declare the same variable twice. Semantic 255 marks an unused
// output. One without a location is skipped silently here because check_interface has already
// reported it for the stages that get this far.
void LatteTranslator::emit_copy_shader_outputs(std::string& out) {
    std::set<uint32_t> locations;
    for (int s : vertex_output_semantics(shader)) {
        if (s == 255) continue;
        const auto it = varying_locations.find(static_cast<uint32_t>(s));
        if (it != varying_locations.end()) locations.insert(it->second);
    }
    for (uint32_t l : locations) out += format("layout(location = %u) out vec4 v%u;\n", l, l);
}

// The result holds either the texts or the errors. The early rejections return before a translator
// is built, so nothing has been decoded into GLSL at that point.
TranslatedShader translate_latte_shader(const GfdShader& shader, const LatteProgram& program,
                                        const std::map<uint32_t, uint32_t>& varying_locations,
                                        const ShaderInterfaceLimits& limits) {
    TranslatedShader out;
    if (shader.stage == 1) {
        const uint32_t c0 = reg(shader, 2), c1 = reg(shader, 3);
        // Tests four bits of the first control word, 15 to 18, and bits 0, 8 and 24 of the second.
        // Any of them being set rejects the shader, since no code below would fill the register
        // that such an input expects.
        if (((c0 >> 15) & 0xF) != 0 || (c1 & 0x01000101u) != 0) {
            out.errors.push_back(format(
                "pixel inputs need front face/param gen/fixed-point position (spi_ps_in_control %08X %08X)",
                c0, c1));
            return out;
        }
    }
    if (shader.shader_mode != 1 && shader.shader_mode != 2) {
        out.errors.push_back(
            format("shader mode %u (uniform registers) is not supported", shader.shader_mode));
        return out;
    }
    LatteTranslator t(shader, program, varying_locations, limits);
    t.translate_program(out);
    return out;
}

// Runs the steps in a fixed order and stops after the first one that leaves an error. The emission
// fills the sets of registers, samplers, attributes and outputs; the interface check and both
// assemblies only read those sets, so they have to come last.
void LatteTranslator::translate_program(TranslatedShader& out) {
    // Clears both texts, so a failure discovered late never hands out a half-built shader together
    // with its errors.
    auto fail = [&] {
        out.glsl.clear();
        out.meta.clear();
        out.errors = errors;
    };
    analyse_flow();
    if (!errors.empty()) return fail();
    emit_cf();
    if (!errors.empty()) return fail();
    // Only a geometry shader has a copy shader. It is translated before the item size is tested,
    // because copy_reads is known only once its fetches have been walked.
    if (shader.stage == 2) {
        build_copy_shader();
        if (!errors.empty()) return fail();
        const uint32_t prim = reg(shader, 1), words = reg(shader, 5);
        if (prim > 2) error(format("GS output primitive type %u", prim));
        // The item size is in dwords and the ring is addressed in vec4s, so it must divide by 4.
        // It must also cover the highest vec4 the copy shader reads: 12 dwords are 3 vec4s, and a
        // copy shader that reads index 3 needs 4 and is refused, as it would read into the next
        // vertex.
        if (words % 4 != 0 || words / 4 < copy_reads)
            error(format("GS vertex item size %u dwords, copy shader reads %u vec4", words, copy_reads));
        if (!errors.empty()) return fail();
    }
    check_interface();
    if (!errors.empty()) return fail();
    out.glsl = assemble_glsl();
    // The assembly can fail as well, on the total text size or on a missing location, so the
    // errors are tested once more before the text is accepted.
    if (!errors.empty()) return fail();
    out.meta = assemble_meta();
    out.errors.clear();
}

// Two passes over the control flow. The first follows the program in sequence and records the
// stack depth and innermost loop ahead of each instruction; the second checks that each jump
// arrives with the depth and loop found there. The tables have n + 1 entries because a jump may
// target n, the end of the program.
void LatteTranslator::analyse_flow() {
    const auto& cf = program.cf;
    const std::size_t n = cf.size();
    depth_before.assign(n + 1, 0);
    std::vector<int> loop_of(n + 1, 0);
    std::vector<int> loops;
    std::vector<std::size_t> loop_start;  // CF index of each loop, by its identifier - 1
    int next_loop = 1;
    int d = 0;
    for (std::size_t i = 0; i < n; ++i) {
        depth_before[i] = d;
        loop_of[i] = loops.empty() ? 0 : loops.back();
        // Adjusts the running depth by what each op does to the stack: 11, 73 and a loop start
        // push one level, 5 and 74 pop one, 75 pops two and 14 pops its own count. Ops not listed
        // leave it unchanged.
        switch (cf[i].op) {
            case 11:
            case 73: d += 1; break;
            case 6:
                d += 1;
                // Identifiers start at 1, so 0 can mean "outside any loop", and they are not
                // reused. Two loops that follow each other at equal depth therefore stay distinct,
                // and a jump from one into the other is caught.
                loops.push_back(next_loop++);
                loop_start.push_back(i);
                break;
            case 5:
                if (loops.empty()) error(format("CF %zu: LOOP_END without a loop", i));
                else loops.pop_back();
                d -= 1;
                break;
            case 14: d -= cf[i].pop_count; break;
            case 74: d -= 1; break;
            case 75: d -= 2; break;
            default: break;
        }
        if (d < 0) error(format("CF %zu: stack underflow", i));
        // The peak decides how many mask variables main declares: a peak of 2 gives m0, m1 and m2.
        max_depth = std::max(max_depth, d);
    }
    depth_before[n] = d;
    loop_of[n] = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Ops 10 and 13 are the ones checked as jumps. This needs a second pass because the depth
        // at a forward target is not known until the first pass has reached it.
        if (cf[i].op != 10 && cf[i].op != 13) continue;
        const uint32_t t = cf[i].addr;
        if (t > n) {
            error(format("CF %zu: jump target %u outside the program", i, t));
            continue;
        }
        if (t <= i) error(format("CF %zu: backward jump to %u", i, t));
        // Taking the jump pops pop_count levels, and the result must match the depth reached by
        // falling through. A jump at depth 1 that pops 1 must land where the recorded depth is 0;
        // otherwise the two paths would disagree about the mask in force.
        const int expected = depth_before[i] - cf[i].pop_count;
        if (depth_before[t] != expected)
            error(format("CF %zu: %s to %u expects stack depth %d, sequential path has %d", i,
                         cf_name_of(cf[i]).c_str(), t, expected, depth_before[t]));
        if (loop_of[t] != loop_of[i]) error(format("CF %zu: jump crosses a loop boundary", i));
    }
    // A loop that a POP rather than its LOOP_END closes would leave its "for" open.
    for (const int loop : loops)
        error(format("CF %zu: LOOP_START_DX10 without a LOOP_END", loop_start[loop - 1]));
    // Reported only when nothing else was, since an earlier underflow or open loop usually
    // explains the wrong final depth better.
    if (d != 0 && errors.empty()) error(format("program ends at stack depth %d", d));
}

// Turns the copy program into a GLSL function, copy_vertex, that reads one vertex from the gsr
// array starting at base and writes the position and varyings. Its registers are called C so that
// they cannot be confused with the R registers of main. As a side effect, copy_reads becomes the
// number of vec4s a vertex must hold.
void LatteTranslator::build_copy_shader() {
    const LatteProgram copy = decode_latte_program(shader.copy_program.data(), shader.copy_program.size());
    if (!copy.errors.empty()) {
        error("copy shader: " + copy.errors.front());
        return;
    }
    const std::vector<int> outputs = vertex_output_semantics(shader);
    std::set<unsigned> regs;
    auto cname = [&](unsigned n) {
        regs.insert(n);
        return "C" + std::to_string(n);
    };
    std::string lines;
    for (const CfInstr& cf : copy.cf) {
        switch (cf.op) {
            case 0: break;
            case 1:
            case 2: {
                if (!cf.tex.empty()) error("copy shader: texture fetch");
                for (const VtxInstr& v : cf.vtx) {
                    // The one accepted form is a fetch from buffer 159, addressed by R0.x, at a
                    // whole vec4. The base argument stands in for that address, so any other
                    // source would read the wrong entry.
                    if (v.buffer_id != 159 || v.src_gpr != 0 || v.src_sel_x != 0 || v.offset % 16 != 0) {
                        error("copy shader: unsupported fetch");
                        continue;
                    }
                    // Byte offset to vec4 index: offset 32 gives k = 2, read as gsr[base + 2], and
                    // raises copy_reads to at least 3.
                    const unsigned k = v.offset / 16u;
                    for (int c = 0; c < 4; ++c) {
                        if (v.dst_sel[c] > 3) continue;
                        lines += format("    %s.%c = gsr[base + %u].%c;\n", cname(v.dst_gpr).c_str(),
                                        kLetters[c], k, kLetters[v.dst_sel[c]]);
                    }
                    copy_reads = std::max(copy_reads, k + 1);
                }
                break;
            }
            case 39:
            case 40: {
                // burst_count is one less than the number of exports, hence the inclusive bound: a
                // count of 2 exports three consecutive registers to three consecutive bases.
                for (unsigned j = 0; j <= cf.burst_count; ++j) {
                    const unsigned base = cf.array_base + j;
                    std::string value = "intBitsToFloat(ivec4(";
                    for (int k = 0; k < 4; ++k) {
                        if (k) value += ", ";
                        // Registers hold raw bits as ints, so the constant one is written as its
                        // float pattern, 0x3F800000, and intBitsToFloat converts the whole vector
                        // at the end.
                        const unsigned s = cf.sel[k];
                        // Only a component that names the register declares it.
                        value += s <= 3   ? cname(cf.rw_gpr + j) + "." + kLetters[s]
                                 : s == 5 ? "0x3F800000"
                                          : "0";
                    }
                    value += "))";
                    // Type 1 at base 60 is the position. Type 2 is a varying, where base indexes
                    // the vertex output semantics and the semantic then leads to the location. A
                    // base past that list, or one whose semantic is 255, has no variable to write
                    // and is an error.
                    if (cf.type == 1 && base == 60) {
                        lines += "    gl_Position = " + value + ";\n";
                    } else if (cf.type == 2 && base < outputs.size() && outputs[base] != 255) {
                        uint32_t loc = 0;
                        if (location_of(static_cast<uint32_t>(outputs[base]), loc))
                            lines += format("    v%u = %s;\n", loc, value.c_str());
                    } else {
                        error(format("copy shader: export type %u base %u", cf.type, base));
                    }
                }
                break;
            }
            default: error("copy shader: unsupported " + cf_name_of(cf)); break;
        }
    }
    // The declarations can be written only now, because the set of registers is complete only
    // after all lines are built. Each starts at zero, so a component that no fetch writes has a
    // defined value.
    functions = "void copy_vertex(int base) {\n";
    for (unsigned r : regs) functions += format("    ivec4 C%u = ivec4(0);\n", r);
    functions += lines;
    functions += "}\n";
}

// Every location the text will declare must fit the device's interface.
void LatteTranslator::check_interface() {
    // The limits are counts, so the highest valid location is limit - 1 and a location equal to
    // the limit is already refused.
    auto check = [&](const char* what, uint32_t location, uint32_t limit) {
        if (location >= limit)
            error(format("%s location %u beyond the device's limit of %u", what, location, limit));
    };
    auto check_outputs = [&](uint32_t limit) {
        for (int s : vertex_output_semantics(shader)) {
            if (s == 255) continue;
            uint32_t loc = 0;
            if (location_of(static_cast<uint32_t>(s), loc)) check("output", loc, limit);
        }
    };
    if (shader.stage == 0) {
        for (uint32_t a : attributes) check("attribute", a, limits.vertex_attributes);
        // A vertex shader with es_outputs writes to the ring instead of to varyings. Its output
        // semantics are not declared in that case, so they need no locations and are not checked.
        if (es_outputs.empty()) check_outputs(limits.vertex_output_locations);
        for (uint32_t e : es_outputs) check("ring output", e, limits.vertex_output_locations);
    } else if (shader.stage == 1) {
        for (int s : pixel_input_semantics(shader)) {
            if (s == 255) continue;
            uint32_t loc = 0;
            if (location_of(static_cast<uint32_t>(s), loc))
                check("input", loc, limits.fragment_input_locations);
        }
        for (const auto& [o, set] : pixel_outputs) check("colour output", o, limits.colour_outputs);
    } else {
        for (uint32_t e : es_inputs) check("ring input", e, limits.geometry_input_locations);
        check_outputs(limits.geometry_output_locations);
        // A shader that emits nothing still declares max_vertices = 1, so the limits are tested
        // with the same number that assemble_glsl writes.
        const uint32_t vertices = std::max(emit_count, 1u);
        if (vertices > limits.geometry_output_vertices)
            error(format("GS max_vertices %u beyond the device's limit of %u", vertices,
                         limits.geometry_output_vertices));
        // Counts distinct locations just as emit_copy_shader_outputs declares them, so that
        // semantics sharing a location are not charged twice.
        std::set<uint32_t> locations;
        for (int s : vertex_output_semantics(shader))
            if (s != 255 && varying_locations.count(static_cast<uint32_t>(s)))
                locations.insert(varying_locations.at(static_cast<uint32_t>(s)));
        // Each vertex costs 4 components per location plus 4 for gl_Position: 4 vertices with 2
        // locations make 4 * 4 * 3 = 48. The product is taken in 64 bits so that large counts
        // cannot wrap round to a small number and pass.
        const uint64_t components = static_cast<uint64_t>(vertices) * 4u * (locations.size() + 1);
        const uint64_t ring = gs_ring_entries();
        if (ring > kMaxGsRingEntries)
            error(format("GS->VS ring of %llu vec4 beyond the limit of %u",
                         static_cast<unsigned long long>(ring), kMaxGsRingEntries));
        if (components > limits.geometry_total_output_components)
            error(format("GS output of %llu components beyond the device's limit of %u",
                         static_cast<unsigned long long>(components),
                         limits.geometry_total_output_components));
    }
}

// The array length used for the limit check and for the declaration, in vec4s. It takes the larger
// of gs_ring_size and the emitted vertices times the item size: 4 emits of 12 dwords need 4 * 3 =
// 12 entries. The multiplication is done in 64 bits.
uint64_t LatteTranslator::gs_ring_entries() const {
    const uint64_t items = reg(shader, 5) / 4;
    // An array of 0 entries does not compile: at least one.
    return std::max({uint64_t{std::max(emit_count, 1u)} * items, uint64_t{gs_ring_size}, uint64_t{1}});
}

// Puts the text together in the order GLSL needs: interface declarations, helpers, the extra
// functions, then main with its variables ahead of the body. The collected sets must be final by
// now, since a register or sampler added later would be used without a declaration.
std::string LatteTranslator::assemble_glsl() {
    const unsigned stage = shader.stage <= 2 ? shader.stage : 2;
    // Each stage has its own descriptor set, numbered like the stage. Within it, a uniform block
    // binds at its slot and a sampler at its slot plus 32, so block 3 and sampler 3 get bindings 3
    // and 35 and do not collide.
    const unsigned set = stage;
    std::string g = "#version 450\n";
    if (stage == 1) g += "#extension GL_EXT_demote_to_helper_invocation : require\n";
    g += format("// Latte %s shader %016llx, translated by dededuv-izadi\n\n", kStageNames[stage],
                static_cast<unsigned long long>(shader_key_hash(shader)));
    for (const auto& [slot, size] : uniform_blocks) {
        std::string name;
        // The name goes only into a trailing comment of the generated text. A slot without a
        // matching entry just leaves it empty.
        for (const auto& b : shader.uniform_blocks)
            if (b.slot == static_cast<uint32_t>(slot)) name = b.name;
        g += format("layout(std140, set = %u, binding = %u) uniform UB%d { ivec4 d[%u]; } ub%d;  // %s\n",
                    set, static_cast<unsigned>(slot), slot, size, slot, name.c_str());
    }
    for (const auto& [slot, type] : samplers) {
        std::string name;
        for (const auto& s : shader.sampler_vars)
            if (s.location == static_cast<uint32_t>(slot)) name = s.name;
        const char* glsl_type = type == 0   ? "sampler1D"
                                : type == 4 ? "samplerCube"
                                : type == 6 ? "sampler2DShadow"
                                            : "sampler2D";
        g += format("layout(set = %u, binding = %u) uniform %s tex%d;  // %s\n", set,
                    static_cast<unsigned>(slot) + 32, glsl_type, slot, name.c_str());
    }
    std::vector<int> inputs;
    if (stage == 0) {
        // Attributes arrive as unsigned integers, so their bits reach the shader body without any
        // conversion by this declaration.
        for (uint32_t a : attributes) g += format("layout(location = %u) in uvec4 a%u;\n", a, a);
        // Without ring outputs this vertex shader is the last stage before rasterization, so it
        // declares the varyings and the point size. With them, the geometry shader does that work.
        if (es_outputs.empty()) {
            emit_copy_shader_outputs(g);
            g +=
                "layout(push_constant) uniform PushConstants { layout(offset = 16) float point_size; } pc;\n";
        }
        for (uint32_t e : es_outputs)
            g += format("layout(location = %u) out vec4 es%u;  // ES->GS ring\n", e, e);
    } else if (stage == 1) {
        inputs = pixel_input_semantics(shader);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (inputs[i] == 255) continue;
            uint32_t loc = 0;
            if (!location_of(static_cast<uint32_t>(inputs[i]), loc)) continue;
            // The interpolation settings are in one register per input, starting at register 5 and
            // following the input's place in the list, not its semantic or location.
            const uint32_t cntl = reg(shader, 5 + i);
            std::string q;
            // flat and noperspective together do not compile: flat wins.
            if (cntl & (1u << 10)) q += "flat ";
            if (cntl & (1u << 11)) q += "centroid ";
            if ((cntl & (1u << 12)) && !(cntl & (1u << 10))) q += "noperspective ";
            g += format("layout(location = %u) %sin vec4 v%u;\n", loc, q.c_str(), loc);
        }
        for (const auto& [o, flag] : pixel_outputs)
            g += format("layout(location = %u) out vec4 o%u;\n", o, o);
        if (uses_alpha_test) g += kAlphaTest;
    } else {
        const uint32_t prim = reg(shader, 1);
        const char* prim_name = prim == 0 ? "points" : prim == 1 ? "line_strip" : "triangle_strip";
        g += format("layout(points) in;\nlayout(%s, max_vertices = %u) out;\n", prim_name,
                    std::max(emit_count, 1u));
        for (uint32_t e : es_inputs)
            g += format("layout(location = %u) in vec4 es%u[];  // ES->GS ring\n", e, e);
        emit_copy_shader_outputs(g);
        const uint32_t items = reg(shader, 5) / 4;
        g += format("const int GS_ITEMS = %u;  // vec4s per vertex in the GS->VS ring\n", items);
        // A global array, since both main and copy_vertex have to reach it, and it must be
        // declared ahead of the functions text.
        g += format("ivec4 gsr[%llu];\n", static_cast<unsigned long long>(gs_ring_entries()));
    }
    g += "\n";
    g += kHelpers;
    g += "\n";
    if (!functions.empty()) g += functions + "\n";
    g += "void main() {\n";
    // Zeroing the registers gives a read before the first write a defined value.
    for (int r : used_registers) g += format("    ivec4 R%d = ivec4(0);\n", r);
    g += "    ivec4 PV = ivec4(0);\n    int PS = 0;\n";
    // One flag per stack depth, with the peak depth included. Only m0 starts out true, so code at
    // the outermost level runs from the beginning, while deeper levels stay off until the body
    // sets them.
    for (int d = 0; d <= max_depth; ++d) g += format("    bool m%d = %s;\n", d, d == 0 ? "true" : "false");
    if (stage == 2) {
        g += "    int gs_emitted = 0;\n";
    } else if (stage == 1) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            // Input i belongs in register i. It is loaded only if the body names that register,
            // because the others were never declared; the varying itself stays declared as part of
            // the interface.
            if (inputs[i] == 255 || !used_registers.count(static_cast<int>(i))) continue;
            const auto it = varying_locations.find(static_cast<uint32_t>(inputs[i]));
            if (it == varying_locations.end()) continue;
            g += format("    R%zu = floatBitsToInt(v%u);\n", i, it->second);
        }
        const uint32_t c0 = reg(shader, 2);
        const unsigned position = (c0 >> 10) & 0x1F;
        // Bit 8 turns the position input on and bits 10 to 14 give its register. It is loaded
        // after the varyings, so it wins if both use the same register.
        if ((c0 & 0x100) && used_registers.count(static_cast<int>(position)))
            g += format("    R%u = floatBitsToInt(gl_FragCoord);\n", position);
        // A colour output that the body leaves unwritten on some path would be undefined without
        // this.
        for (const auto& [o, flag] : pixel_outputs) g += format("    o%u = vec4(0.0);\n", o);
    } else {
        // R0 receives the vertex index in x and the instance index in w, the only inputs that do
        // not come from attributes.
        if (used_registers.count(0)) g += "    R0 = ivec4(gl_VertexIndex, 0, 0, gl_InstanceIndex);\n";
        if (es_outputs.empty()) g += "    gl_Position = vec4(0.0);\n    gl_PointSize = pc.point_size;\n";
    }
    g += body;
    g += "}\n";
    // line() measured only the body, so the declarations and helpers can still push the whole text
    // over the limit. The flag avoids reporting the same problem a second time.
    if (g.size() > kMaxGlslBytes && !text_over_budget)
        error(format("GLSL text beyond %zu bytes", kMaxGlslBytes));
    return g;
}

// Lists the resources from the same sets the GLSL was built from, so the two cannot disagree.
// Block sizes count 16-byte vectors, and a sampler line gives the slot, not its binding of slot +
// 32: "ubo 1 16" is a block of 256 bytes at slot 1.
std::string LatteTranslator::assemble_meta() const {
    std::string m;
    for (const auto& [slot, size] : uniform_blocks) m += format("ubo %d %u\n", slot, size);
    for (const auto& [slot, type] : samplers) m += format("sampler %d %u\n", slot, type);
    for (uint32_t a : attributes) m += format("input %u\n", a);
    return m;
}

}  // namespace tnrx::latte
