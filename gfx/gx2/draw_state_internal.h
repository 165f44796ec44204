// The one draw state, the addresses last bound and the shader mode, touched only under
// the GX2 lock.
#pragma once

#include "gfx/records/draw_state.h"
#include "runtime/hle/module_state.h"

namespace tnrx::gfx {

struct Gx2DrawRecords {
    DrawState state;
    BoundAddresses bound;
    uint32_t shader_mode = 1;  // 2: geometry shaders in use
    // How often the setters wrote each group of the state: every renderer drawing it
    // compares this with what it saw at its own last draw.
    GroupWrites writes;
};

extern constinit ModuleState<Gx2DrawRecords> gx2_draw_records;

inline DrawState& gx2_draw_state() { return gx2_draw_records.get().state; }
inline BoundAddresses& gx2_bound() { return gx2_draw_records.get().bound; }
inline uint32_t& gx2_shader_mode() { return gx2_draw_records.get().shader_mode; }
// The state for a setter that writes the given groups.
inline DrawState& gx2_write_state(uint32_t groups) {
    Gx2DrawRecords& r = gx2_draw_records.get();
    r.writes.note(groups);
    return r.state;
}

}  // namespace tnrx::gfx
