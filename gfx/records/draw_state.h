// The GX2 draw state as the setters leave it, and the records a draw hands the renderer:
// a guest surface's host copy, one draw call and one draw's summary for frame dumps.
#pragma once

#include <cstdint>
#include <vector>

namespace tnrx::gfx {

// The words of a guest surface record at offsets 0-52 and 60-112 (the alignment word at
// 56 is not kept).
struct SurfaceDesc {
    uint32_t dim = 1, width = 0, height = 0, depth = 1, mip_levels = 1, format = 0, aa = 0, use = 0;
    uint32_t image_size = 0, image = 0, mip_size = 0, mips = 0, tile_mode = 0, swizzle = 0, pitch = 0;
    uint32_t mip_offsets[13] = {};
};

struct FetchAttrib {
    uint32_t words[8];  // one 32-byte guest attribute record, in the guest's order
};

struct VertexBuffer {
    uint32_t address = 0, size = 0, stride = 0;
};

struct TextureSlot {
    SurfaceDesc surface;
    uint32_t comp_sel = 0x00010203;
    bool valid = false;
};

struct SamplerSlot {
    uint32_t words[3] = {};
    bool valid = false;
};

struct UniformBlock {
    uint32_t address = 0, size = 0;
};

struct StageState {
    TextureSlot textures[18];
    SamplerSlot samplers[18];
    UniformBlock uniform_blocks[16];
};

struct BlendTarget {
    uint32_t color_src = 1, color_dst = 0, color_op = 0, alpha_src = 1, alpha_dst = 0, alpha_op = 0;
    bool separate_alpha = false;
};

struct StencilFace {
    uint32_t func = 7, zpass_op = 0, zfail_op = 0, fail_op = 0, compare_mask = 0xFF, write_mask = 0xFF,
             ref = 0;
};

enum Stage : uint32_t { kStageVertex = 0, kStagePixel = 1, kStageGeometry = 2 };

struct DrawState {
    uint32_t vs = 0, ps = 0, gs = 0;
    std::vector<FetchAttrib> attribs;  // at most 32
    VertexBuffer vertex_buffers[16];
    StageState stages[3];
    SurfaceDesc color_buffers[8];
    bool color_valid[8] = {};
    SurfaceDesc depth_buffer;
    bool depth_valid = false;
    float viewport[6] = {0, 0, 1, 1, 0, 1};
    bool scissor_valid = false;
    uint32_t scissor[4] = {};
    uint32_t blend_enable_mask = 0;
    BlendTarget blend[8];
    uint32_t channel_masks[8] = {0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF};
    bool color_write = true;
    float blend_constant[4] = {};
    bool depth_test = false, depth_write = false;
    uint32_t depth_func = 1;
    bool stencil_test = false, back_stencil = false;
    StencilFace front, back;
    uint32_t front_face = 0;
    bool cull_front = false, cull_back = false;
    bool alpha_test = false;
    uint32_t alpha_func = 7;
    float alpha_ref = 0;
    float point_size = 1;
    bool half_z = false;
    bool offset_front = false, offset_back = false;
    float polygon_offset[5] = {};
};

// The groups of DrawState the setters write, one bit each; the stage groups have a bit per
// stage (kGroupUniformBlocks << stage). A group no setter wrote since a renderer's last draw
// holds what it held then: its values need not be compared again. The guest memory they
// point at may have changed all the same. The shaders are not a group: they are looked up
// at every draw.
enum DrawGroup : uint32_t {
    kGroupVertexInputs = 1u << 0,   // attribs, vertex_buffers
    kGroupTargets = 1u << 1,        // color_buffers, color_valid, depth_buffer, depth_valid
    kGroupFixed = 1u << 2,          // viewport to polygon_offset
    kGroupUniformBlocks = 1u << 3,  // a stage's uniform_blocks
    kGroupTextures = 1u << 6,       // a stage's textures and samplers
};
constexpr uint32_t kGroupCount = 9;
static_assert((kGroupTextures << kStageGeometry) == 1u << (kGroupCount - 1), "the last group's bit");
constexpr uint32_t kAllGroups = (1u << kGroupCount) - 1;

// The front end's history of one DrawState: how many times the setters wrote each group.
// Each renderer compares it with the counts it saw at its own last draw, so that one that
// missed draws (another renderer drew meanwhile) still sees every group written since.
struct GroupWrites {
    uint64_t counts[kGroupCount] = {};

    void note(uint32_t groups) {
        for (groups &= kAllGroups; groups; groups &= groups - 1) ++counts[__builtin_ctz(groups)];
    }
    // The groups written since the history was `seen`.
    uint32_t since(const GroupWrites& seen) const {
        uint32_t groups = 0;
        for (uint32_t g = 0; g < kGroupCount; ++g)
            if (counts[g] != seen.counts[g]) groups |= 1u << g;
        return groups;
    }
};

// One draw call. For an indexed draw `first` carries the base vertex too. `writes`: the
// history of the DrawState drawn; null when there is none, and then every group counts as
// written.
struct DrawParams {
    uint32_t mode = 0, count = 0, first = 0, instances = 1;
    uint8_t indexed = 0;
    uint32_t index_type = 0, index_buffer = 0, base_vertex = 0;
    const GroupWrites* writes = nullptr;
};

// One draw of a frame, for the frame dump's table.
struct DrawSummary {
    uint32_t mode, count, first, instances, index_type, indexed;
    uint32_t vs, ps, fetch_shader, vs_program, vs_program_size, ps_program, ps_program_size;
    uint32_t color0, depth, tex0, texture_count, attrib_mask;
    float viewport[4];
};

// The guest addresses the setters were last given, for the draw summaries.
struct BoundAddresses {
    uint32_t color[8] = {};
    uint32_t depth = 0, vs = 0, ps = 0, fetch_shader = 0;
    uint32_t textures[16] = {};
    uint32_t attrib_mask = 0;
    float viewport[4] = {};
    uint32_t gs = 0;
};

// Address 0 gives the default description; otherwise the record's 28 words, read
// big-endian (the caller makes sure the 116 bytes lie in guest memory).
SurfaceDesc load_surface_desc(const uint8_t* mem, uint32_t address);

}  // namespace tnrx::gfx
