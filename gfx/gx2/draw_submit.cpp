// Draw submission: each draw is summarised and logged for the frame, counted, and handed
// to the renderer with the draw state as the setters left it and the history of the groups
// they wrote.
#include <string>

#include "gfx/gx2/draw_state_internal.h"
#include "gfx/gx2/gx2_handlers.h"
#include "gfx/gx2/gx2_state.h"
#include "os/common/hle_trivial.h"
#include "runtime/memory/guest_memory_base.h"

namespace tnrx::gfx {
namespace {

// The program address and size words of a shader object, 0 for no shader.
void program_words(uint32_t shader, uint32_t address_offset, uint32_t size_offset, uint32_t& address,
                   uint32_t& size) {
    address = size = 0;
    if (shader == 0) return;
    const uint8_t* mem = guest_memory_base;
    tnrx::os::require_guest_range("draw", shader, uint64_t(address_offset) + 4);
    address = tnrx::ops::load_u32(mem, shader + address_offset);
    size = tnrx::ops::load_u32(mem, shader + size_offset);
}

}  // namespace

void gx2_draw(uint32_t mode, uint32_t count, uint32_t first, uint32_t instances, bool indexed,
              uint32_t index_type, uint32_t index_buffer, uint32_t base_vertex) {
    const Gx2Lock lock;
    Gx2Globals& g = gx2();
    const BoundAddresses& bound = gx2_bound();
    DrawSummary summary{};
    program_words(bound.vs, 212, 208, summary.vs_program, summary.vs_program_size);
    program_words(bound.ps, 168, 164, summary.ps_program, summary.ps_program_size);
    if (gx2_frame_log_wanted()) g.frame_log.push_back("draw " + std::to_string(g.frame_draws.size()));
    summary.mode = mode;
    summary.count = count;
    summary.first = first;
    summary.instances = instances;
    summary.index_type = index_type;
    summary.indexed = indexed ? 1 : 0;
    summary.vs = bound.vs;
    summary.ps = bound.ps;
    summary.fetch_shader = bound.fetch_shader;
    summary.color0 = bound.color[0];
    summary.depth = bound.depth;
    summary.tex0 = bound.textures[0];
    for (uint32_t t : bound.textures) summary.texture_count += t != 0;
    summary.attrib_mask = bound.attrib_mask;
    for (int i = 0; i < 4; ++i) summary.viewport[i] = bound.viewport[i];
    g.frame_draws.push_back(summary);
    g.draws.fetch_add(1);
    if (!g.renderer) return;
    DrawParams params;
    params.mode = mode;
    params.count = count;
    params.first = first;
    params.instances = instances == 0 ? 1 : instances;
    params.indexed = indexed ? 1 : 0;
    params.index_type = index_type;
    params.index_buffer = index_buffer;
    params.base_vertex = base_vertex;
    Gx2DrawRecords& records = gx2_draw_records.get();
    DrawState& state = records.state;
    state.gs = gx2_shader_mode() == 2 ? bound.gs : 0;
    params.writes = &records.writes;
    g.renderer->draw(state, params);
}

void gx2_draw_ex(uint32_t mode, uint32_t count, uint32_t first, uint32_t instances) {
    gx2_draw(mode, count, first, instances, false, 0, 0, 0);
}

// The first index doubles as the base vertex.
void gx2_draw_indexed_ex(uint32_t mode, uint32_t count, uint32_t index_type, uint32_t index_buffer,
                         uint32_t first, uint32_t instances) {
    gx2_draw(mode, count, first, instances, true, index_type, index_buffer, first);
}

}  // namespace tnrx::gfx
