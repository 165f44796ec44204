// Texture fetches of TEX clauses and the write of any fetched value through the
// destination selects.
#include "latte/translate/latte_translator.h"

namespace tnrx::latte {

using namespace translate_detail;

namespace {

std::string select_text(unsigned sel) {
    if (sel <= 3) return std::string("f.") + kLetters[sel];
    return sel == 5 ? "0x3F800000" : "0";
}

}  // namespace

// The value is stored in f before any component is written, so v may read the same register that
// the result goes to. The braces keep f local, which lets the next fetch declare its own. Select 7
// leaves a component untouched: selects 2, 1, 0, 7 write z, y, x of f into x, y, z and keep w.
void LatteTranslator::emit_fetch_result(unsigned reg_n, const std::array<uint8_t, 4>& sel,
                                        const std::string& v) {
    line("{");
    ++indent;
    line("ivec4 f = " + v + ";");
    for (int c = 0; c < 4; ++c) {
        if (sel[c] == 7) continue;
        line(format("%s.%c = %s;", register_name(reg_n).c_str(), kLetters[c], select_text(sel[c]).c_str()));
    }
    --indent;
    line("}");
}

std::string LatteTranslator::tex_coord_component(const TexInstr& tex, int i) {
    const unsigned s = tex.src_sel[i];
    if (s <= 3) return format("intBitsToFloat(%s.%c)", register_name(tex.src_gpr).c_str(), kLetters[s]);
    // 4, 7 and the select 6, which names no component: zero.
    return s == 5 ? "1.0" : "0.0";
}

// The checks at the top record an error and carry on, so one pass can report several problems. The
// text produced after that is harmless, because a translation with errors is thrown away.
void LatteTranslator::emit_tex(const TexInstr& tex, const CfInstr& cf) {
    const unsigned i = cf.index;
    if (tex.src_rel || tex.dst_rel) error(format("CF %u: relative TEX addressing", i));
    if (tex.lod_bias != 0 || tex.offset[0] != 0 || tex.offset[1] != 0 || tex.offset[2] != 0)
        error(format("CF %u: TEX lod bias/offset", i));
    // The GLSL declares one combined sampler per slot, which cannot express a texture read through
    // the sampler of another slot.
    if (tex.resource_id != tex.sampler_id)
        error(format("CF %u: TEX resource %u != sampler %u", i, tex.resource_id, tex.sampler_id));
    const GfdSamplerVar* var = nullptr;
    for (const auto& s : shader.sampler_vars)
        if (s.location == tex.sampler_id) var = &s;
    if (!var) {
        error(format("CF %u: no sampler var at slot %u", i, tex.sampler_id));
        return;
    }
    const uint32_t type = var->type;
    // Remembering the slot and type here is what makes assemble_glsl declare the sampler and list
    // it in the meta text.
    samplers[tex.sampler_id] = type;
    const std::string t = format("tex%u", tex.sampler_id);
    std::string coords = "vec4(";
    for (int c = 0; c < 4; ++c) {
        if (c) coords += ", ";
        coords += tex_coord_component(tex, c);
    }
    coords += ")";
    std::string C;
    // Picks the coordinates the sampler type takes. Type 6, the shadow sampler, leaves C empty
    // because its ops build their own vector with the comparison value.
    switch (type) {
        case 0: C = "c.x"; break;
        case 1: C = "c.xy"; break;
        case 4: C = "cube_dir(c.xyz)"; break;
        case 6: break;
        default: error(format("CF %u: sampler type %u", i, type)); return;
    }
    std::string e;
    const bool plain = type != 6;
    // An op that does not fit the sampler type leaves e empty, just as an unknown op does, and
    // both end in the same error below.
    switch (tex.op) {
        case 16:
            if (plain) e = "texture(" + t + ", " + C + ")";
            break;
        case 17:
            if (plain) e = "textureLod(" + t + ", " + C + ", c.w)";
            break;
        // The bias form needs derivatives, which only pixel shaders have; elsewhere the
        // implicit level is 0, so the bias is the level itself.
        case 18:
            if (plain) e = (shader.stage == 1 ? "texture(" : "textureLod(") + t + ", " + C + ", c.w)";
            break;
        case 19:
            if (plain) e = "textureLod(" + t + ", " + C + ", 0.0)";
            break;
        case 24:
            // A shadow lookup takes its reference value as the third coordinate, and here that
            // value comes from w. The single result is spread over all four components.
            if (!plain) e = "vec4(texture(" + t + ", vec3(c.xy, c.w)))";
            break;
        case 27:
            if (!plain) e = "vec4(textureLod(" + t + ", vec3(c.xy, c.w), 0.0))";
            break;
        default: break;
    }
    if (e.empty()) {
        error(format("CF %u: unsupported %s on sampler type %u", i, tex_name_of(tex).c_str(), type));
        return;
    }
    line("{");
    ++indent;
    // Coordinates are copied to c first, so a fetch may overwrite its own source register.
    line("vec4 c = " + coords + ";");
    line("ivec4 f = floatBitsToInt(" + e + ");");
    for (int c = 0; c < 4; ++c) {
        if (tex.dst_sel[c] == 7) continue;
        line(format("%s.%c = %s;", register_name(tex.dst_gpr).c_str(), kLetters[c],
                    select_text(tex.dst_sel[c]).c_str()));
    }
    --indent;
    line("}");
}

}  // namespace tnrx::latte
