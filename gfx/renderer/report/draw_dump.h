// The text description of a frame's draws for frame dumps: a switch, the collected text,
// and the block of lines one draw appends (from the inputs the draw translation has at
// hand after its vertex-stream conversion). Used on the drawing thread under the GX2 lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gfx/records/draw_state.h"

namespace tnrx::gfx {

class DrawDump {
public:
    void set_draw_dump(bool on) { on_ = on; }
    bool draw_dump_on() const { return on_; }
    // Moves the collected text out and leaves it empty.
    std::string take_draw_dump() { return std::exchange(text_, std::string()); }
    // printf into 512 bytes (longer output is cut to 511 characters), appended.
    void append_draw_dump(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    bool on_ = false;
    std::string text_;
};

// One present shader stage of the draw: its resource lists from the loaded shader.
struct DrawDumpStage {
    const char* name = "";                                                       // "vert", "frag" or "geom"
    const StageState* state = nullptr;                                           // the draw state's stage
    const std::vector<std::pair<uint32_t, uint32_t>>* samplers = nullptr;        // (slot, type)
    const std::vector<std::pair<uint32_t, uint32_t>>* uniform_blocks = nullptr;  // (slot, vec4 count)
};

struct DrawDumpInputs {
    uint64_t number = 0;  // draws recorded + draws skipped so far
    const DrawState* state = nullptr;
    const DrawParams* params = nullptr;
    uint64_t vs_key = 0, ps_key = 0, gs_key = 0;
    uint32_t lo = 0, hi = 0;  // the vertex range
    const std::vector<uint32_t>* vertex_inputs = nullptr;
    const std::vector<const FetchAttrib*>* vertex_attribs = nullptr;
    // The host copy of the converted per-vertex stream: per vertex 16 bytes per input.
    const uint8_t* vertex_values = nullptr;
    size_t vertex_values_size = 0;
    uint32_t ps_output_mask = 0;        // four bits per colour target
    std::vector<DrawDumpStage> stages;  // vertex, pixel, geometry as present
    std::function<bool(uint32_t address)> is_render_target;
    const uint8_t* guest_memory = nullptr;  // for the first uniform values
};

void append_draw_block(DrawDump& dump, const DrawDumpInputs& in);

}  // namespace tnrx::gfx
