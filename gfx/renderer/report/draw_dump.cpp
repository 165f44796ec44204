/*
 * Writes the state of one draw as lines of text into a DrawDump's buffer. append_draw_block gives
 * the draw's own line first, then the vertex attributes, the valid colour targets, the stencil,
 * depth and related state, and last the shader stages. Optional inputs that are absent are left
 * out or named as missing. Nothing here tests the dump switch, so a caller that wants no text must
 * ask draw_dump_on first.
 */
#include "gfx/renderer/report/draw_dump.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tnrx::gfx {
namespace {

// Copies the four bytes instead of casting the pointer, so p needs no alignment; the bytes are
// taken in host order.
float float_at(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void append_attributes(DrawDump& dump, const DrawDumpInputs& in) {
    if (!in.vertex_inputs) return;
    const size_t inputs = in.vertex_inputs->size();
    // Widened before the subtraction, so the range 0..0xFFFFFFFF gives 2^32 vertices and does not
    // wrap to 0.
    const uint64_t n = static_cast<uint64_t>(in.hi) - in.lo + 1;
    for (size_t i = 0; i < inputs; ++i) {
        const uint32_t s = (*in.vertex_inputs)[i];
        // The two lists run in parallel by index; an input past the end of the shorter attribute
        // list counts as having no stream.
        const FetchAttrib* r =
            in.vertex_attribs && i < in.vertex_attribs->size() ? (*in.vertex_attribs)[i] : nullptr;
        if (!r) {
            dump.append_draw_dump("  attr sem %u: no stream\n", s);
            continue;
        }
        // The mask keeps the index within 0..15, while the line prints the unmasked word: a word
        // of 18 reads buffer 2 and shows as buf 18.
        const VertexBuffer& vb = in.state->vertex_buffers[r->words[1] & 0xF];
        dump.append_draw_dump(
            "  attr sem %u: buf %u (%08X size %u stride %u) off %u fmt %03X type %u mask %08X endian %u:", s,
            r->words[1], vb.address, vb.size, vb.stride, r->words[2], r->words[3], r->words[4], r->words[6],
            r->words[7]);
        for (uint64_t v = 0; v < n && v < 4; ++v) {
            // Values are interleaved by vertex, 16 bytes per input. With 3 inputs, vertex 2 of
            // input 1 starts at 2 * 48 + 16 = 112.
            const uint64_t at = v * 16 * inputs + 16 * i;
            // Later vertices lie further on, so the first one that does not fit ends the loop; the
            // line still gets its newline.
            if (!in.vertex_values || at + 16 > in.vertex_values_size) break;
            const uint8_t* p = in.vertex_values + at;
            dump.append_draw_dump(" (%g %g %g %g)", float_at(p), float_at(p + 4), float_at(p + 8),
                                  float_at(p + 12));
        }
        dump.append_draw_dump("\n");
    }
}

void append_stage(DrawDump& dump, const DrawDumpInputs& in, const DrawDumpStage& stage) {
    if (!stage.state) return;
    if (stage.samplers)
        for (const auto& [slot, type] : *stage.samplers) {
            // The slot comes from the shader's list and indexes the stage's arrays below, so a
            // number out of range is passed over.
            if (slot >= 18) continue;
            const TextureSlot& t = stage.state->textures[slot];
            const SamplerSlot& w = stage.state->samplers[slot];
            // An empty std::function throws when called, hence the test before it.
            const bool target = in.is_render_target && in.is_render_target(t.surface.image);
            dump.append_draw_dump(
                "  %s tex %u (type %u): %s image %08X %ux%u fmt %03X tile %u compsel %08X sampler %08X "
                "%08X%s\n",
                stage.name, slot, type, t.valid ? "bound" : "unbound", t.surface.image, t.surface.width,
                t.surface.height, t.surface.format, t.surface.tile_mode, t.comp_sel, w.words[0], w.words[1],
                target ? " (render target)" : "");
        }
    if (stage.uniform_blocks)
        for (const auto& [slot, vec4s] : *stage.uniform_blocks) {
            if (slot >= 16) continue;
            const UniformBlock& b = stage.state->uniform_blocks[slot];
            dump.append_draw_dump("  %s ubo %u: %08X size %u (shader reads %u vec4):", stage.name, slot,
                                  b.address, b.size, vec4s);
            if (b.size >= 4 && b.address != 0 && in.guest_memory) {
                // At most 16 floats, which is four vec4: a size of 40 gives 10, a size of 256
                // gives 16. A block that fails the checks here still gets its line, without
                // values.
                const uint32_t words = b.size / 4 < 16 ? b.size / 4 : 16;
                // Read only inside the 4 GB guest space.
                if (static_cast<uint64_t>(b.address) + 4ull * words <= (1ull << 32))
                    for (uint32_t k = 0; k < words; ++k)
                        dump.append_draw_dump(" %g", float_at(in.guest_memory + b.address + 4ull * k));
            }
            dump.append_draw_dump("\n");
        }
}

}  // namespace

// The length limit holds for each call, so a line built from several calls, such as an attribute
// with its values, can be longer than 511 characters in all.
void DrawDump::append_draw_dump(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    // vsnprintf ends the text with a NUL even when it cuts it, and the append below relies on
    // that. A cut also drops the newline at the end of the format.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text_ += line;
}

// state and params must not be null: they are dereferenced without a test, unlike the optional
// inputs.
void append_draw_block(DrawDump& dump, const DrawDumpInputs& in) {
    const DrawState& st = *in.state;
    const DrawParams& p = *in.params;
    // The casts make the 64-bit values match %llu and %016llx on platforms where uint64_t is
    // unsigned long.
    dump.append_draw_dump(
        "draw %llu: mode %X count %u inst %u vs %016llx ps %016llx gs %016llx verts %u..%u%s\n",
        static_cast<unsigned long long>(in.number), p.mode, p.count, p.instances,
        static_cast<unsigned long long>(in.vs_key), static_cast<unsigned long long>(in.ps_key),
        static_cast<unsigned long long>(in.gs_key), in.lo, in.hi, p.indexed ? " indexed" : "");
    append_attributes(dump, in);
    for (uint32_t i = 0; i < 8; ++i) {
        if (!st.color_valid[i]) continue;
        const SurfaceDesc& c = st.color_buffers[i];
        // Each target has its own four bits of the mask: with 0xF0F, target 1 shows 0 and target 2
        // shows F.
        dump.append_draw_dump("  colour %u: image %08X %ux%u fmt %03X written %X\n", i, c.image, c.width,
                              c.height, c.format, (in.ps_output_mask >> (4 * i)) & 0xF);
    }
    // Of the back face only the compare function is printed; the operations, reference and masks
    // are the front face's.
    dump.append_draw_dump("  stencil %d back %d func %u/%u ops %u%u%u ref %u mask %X/%X\n", st.stencil_test,
                          st.back_stencil, st.front.func, st.back.func, st.front.fail_op, st.front.zfail_op,
                          st.front.zpass_op, st.front.ref, st.front.compare_mask, st.front.write_mask);
    dump.append_draw_dump(
        "  depth %s test %d write %d func %u; blend mask %X; cull %d/%d ff %u; viewport %g,%g %gx%g %g..%g; "
        "alpha %d %u %g\n",
        st.depth_valid ? "bound" : "none", st.depth_test, st.depth_write, st.depth_func, st.blend_enable_mask,
        st.cull_front, st.cull_back, st.front_face, st.viewport[0], st.viewport[1], st.viewport[2],
        st.viewport[3], st.viewport[4], st.viewport[5], st.alpha_test, st.alpha_func, st.alpha_ref);
    // One enabled side is enough for the line, which then shows the values of both.
    if (st.offset_front || st.offset_back)
        dump.append_draw_dump("  polygon offset front %d back %d: %g x %g / %g x %g clamp %g\n",
                              st.offset_front, st.offset_back, st.polygon_offset[0], st.polygon_offset[1],
                              st.polygon_offset[2], st.polygon_offset[3], st.polygon_offset[4]);
    for (const DrawDumpStage& stage : in.stages) append_stage(dump, in, stage);
}

}  // namespace tnrx::gfx
