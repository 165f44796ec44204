// The immediate forms of the draw-state setters: each stores what its guest call gives and
// notes the group of the draw state it wrote, under the GX2 lock.
#include "gfx/records/draw_state.h"

#include <algorithm>

#include "gfx/gx2/draw_state_internal.h"
#include "gfx/gx2/gx2_handlers.h"
#include "gfx/gx2/gx2_state.h"
#include "os/common/hle_trivial.h"

namespace tnrx::gfx {
namespace {

using tnrx::ops::load_u32;

// Checks the four bytes before reading them; the call name is handed to the range check.
uint32_t guest_word(const uint8_t* mem, const char* call, uint32_t address) {
    tnrx::os::require_guest_range(call, address, 4);
    return load_u32(mem, address);
}

}  // namespace

// The single instance behind gx2_draw_state(), gx2_bound() and gx2_write_state(); constinit rules
// out any dependence on the order of static initialisation.
constinit ModuleState<Gx2DrawRecords> gx2_draw_records;

void gx2_set_color_buffer(uint8_t* mem, uint32_t buffer, uint32_t target) {
    const Gx2Lock lock;
    // Tested before anything is written, so a target beyond the eight slots changes neither the
    // bound address nor the group's write count.
    if (target > 7) return;
    gx2_bound().color[target] = buffer;
    DrawState& s = gx2_write_state(kGroupTargets);
    s.color_buffers[target] = load_surface_desc(mem, buffer);
    // A zero address unbinds the target: the slot is still written and the group noted, and this
    // flag tells the difference.
    s.color_valid[target] = buffer != 0;
}

void gx2_set_depth_buffer(uint8_t* mem, uint32_t buffer) {
    const Gx2Lock lock;
    gx2_bound().depth = buffer;
    DrawState& s = gx2_write_state(kGroupTargets);
    s.depth_buffer = load_surface_desc(mem, buffer);
    // As for the color targets, address 0 means no depth buffer.
    s.depth_valid = buffer != 0;
}

void gx2_set_vertex_shader(uint32_t shader) {
    const Gx2Lock lock;
    // Sets both the state the renderer gets and the address the draw summary reads. No group is
    // noted, so a shader change does not show in the write counts.
    gx2_draw_state().vs = gx2_bound().vs = shader;
}

void gx2_set_pixel_shader(uint32_t shader) {
    const Gx2Lock lock;
    // Like the vertex shader, kept in both places and noted in no group.
    gx2_draw_state().ps = gx2_bound().ps = shader;
}

void gx2_set_geometry_shader(uint32_t shader) {
    const Gx2Lock lock;
    // Kept only as a bound address: gx2_draw copies it into the state at each draw, and puts 0
    // there unless the shader mode is 2. The shader and the mode can therefore be set in either
    // order.
    gx2_bound().gs = shader;
}

void gx2_set_shader_mode(uint32_t mode) {
    const Gx2Lock lock;
    // Takes effect at the next draw, where gx2_draw reads it to decide whether the geometry shader
    // is used.
    gx2_shader_mode() = mode;
}

// Unpacks the guest's fetch shader into attribute records: the word at + 12 is the address of the
// records, the word at + 16 their count, and each record is eight words.
void gx2_set_fetch_shader(uint8_t* mem, uint32_t shader) {
    const Gx2Lock lock;
    // Noted before the early returns, since a null or empty shader changes the state too: it
    // leaves the attribute list empty.
    DrawState& s = gx2_write_state(kGroupVertexInputs);
    gx2_bound().fetch_shader = shader;
    s.attribs.clear();
    if (shader == 0) return;
    const uint32_t program = guest_word(mem, "GX2SetFetchShader", shader + 12);
    // The cap bounds the copy to 32 records, or 32 * 32 = 1024 bytes, whatever count guest memory
    // holds.
    const uint32_t count = std::min<uint32_t>(guest_word(mem, "GX2SetFetchShader", shader + 16), 32);
    if (program == 0 || count == 0) return;
    tnrx::os::require_guest_range("GX2SetFetchShader", program, uint64_t(count) * 32);
    s.attribs.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t w = 0; w < 8; ++w) s.attribs[i].words[w] = load_u32(mem, program + i * 32 + w * 4);
}

void gx2_set_attrib_buffer(uint32_t index, uint32_t size, uint32_t stride, uint32_t buffer) {
    const Gx2Lock lock;
    // Also keeps the shift below within the 32 bits of the mask.
    if (index > 31) return;
    gx2_bound().attrib_mask |= 1u << index;
    // Only the first 16 buffers have a slot in the state. Index 20, for example, sets its bit in
    // the mask for the draw summary and nothing else. The slot takes the address first, unlike the
    // argument order.
    if (index <= 15) gx2_write_state(kGroupVertexInputs).vertex_buffers[index] = {buffer, size, stride};
}

void gx2_set_pixel_texture(uint8_t* mem, uint32_t texture, uint32_t slot) {
    const Gx2Lock lock;
    // The bound addresses cover slots 0 to 15, while the state has 18, so slots 16 and 17 are set
    // in the state alone.
    if (slot <= 15) gx2_bound().textures[slot] = texture;
    if (slot > 17) return;
    // Shifting by the stage gives each stage a texture group of its own, so this marks the pixel
    // stage only.
    TextureSlot& t = gx2_write_state(kGroupTextures << kStagePixel).stages[kStagePixel].textures[slot];
    t.valid = texture != 0;
    t.surface = load_surface_desc(mem, texture);
    // Not read for a null texture: the slot then keeps its earlier comp_sel, and valid is false.
    if (texture != 0) t.comp_sel = guest_word(mem, "GX2SetPixelTexture", texture + 132);
}

void gx2_set_pixel_sampler(uint8_t* mem, uint32_t sampler, uint32_t slot) {
    const Gx2Lock lock;
    // A null sampler leaves the slot as it was, unlike a null texture, which marks its slot as not
    // valid.
    if (slot > 17 || sampler == 0) return;
    tnrx::os::require_guest_range("GX2SetPixelSampler", sampler, 12);
    SamplerSlot& s = gx2_write_state(kGroupTextures << kStagePixel).stages[kStagePixel].samplers[slot];
    // The three words are copied, so a later change to the guest's sampler object has no effect
    // until it is set again. Samplers share the texture group of their stage.
    for (uint32_t i = 0; i < 3; ++i) s.words[i] = load_u32(mem, sampler + i * 4);
    s.valid = true;
}

namespace {
// Shared by the three stage setters below. It keeps just the address and size and reads none of
// the block's contents, so a guest write into the block is not noted here.
void set_uniform_block(Stage stage, uint32_t location, uint32_t size, uint32_t buffer) {
    const Gx2Lock lock;
    if (location > 15) return;
    // The shift picks the group of this stage, so the other stages' blocks do not count as
    // written.
    gx2_write_state(kGroupUniformBlocks << stage).stages[stage].uniform_blocks[location] = {buffer, size};
}
}  // namespace

void gx2_set_vertex_uniform_block(uint32_t location, uint32_t size, uint32_t buffer) {
    set_uniform_block(kStageVertex, location, size, buffer);
}
void gx2_set_pixel_uniform_block(uint32_t location, uint32_t size, uint32_t buffer) {
    set_uniform_block(kStagePixel, location, size, buffer);
}
void gx2_set_geometry_uniform_block(uint32_t location, uint32_t size, uint32_t buffer) {
    set_uniform_block(kStageGeometry, location, size, buffer);
}

void gx2_set_viewport(float x, float y, float width, float height, float near_z, float far_z) {
    const Gx2Lock lock;
    const float v[6] = {x, y, width, height, near_z, far_z};
    DrawState& s = gx2_write_state(kGroupFixed);
    for (int i = 0; i < 6; ++i) s.viewport[i] = v[i];
    // The draw summary reports position and size from here; the depth range goes to the state
    // alone.
    for (int i = 0; i < 4; ++i) gx2_bound().viewport[i] = v[i];
}

void gx2_set_scissor(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    const Gx2Lock lock;
    DrawState& s = gx2_write_state(kGroupFixed);
    // Marks the rectangle as given by the game; no setter here takes the mark back.
    s.scissor_valid = true;
    s.scissor[0] = x;
    s.scissor[1] = y;
    s.scissor[2] = width;
    s.scissor[3] = height;
}

// Keeps the per-target blend switches and the color write switch; the logic op and multiwrite
// arguments are dropped.
void gx2_set_color_control(uint32_t /*logic_op*/, uint8_t blend_enable_mask, uint32_t /*multiwrite*/,
                           bool color_write) {
    const Gx2Lock lock;
    DrawState& s = gx2_write_state(kGroupFixed);
    s.blend_enable_mask = blend_enable_mask;
    s.color_write = color_write;
}

void gx2_set_blend_control(uint32_t target, uint32_t color_src, uint32_t color_dst, uint32_t color_op,
                           bool separate_alpha, uint32_t alpha_src, uint32_t alpha_dst, uint32_t alpha_op) {
    const Gx2Lock lock;
    if (target > 7) return;
    // The order differs from the arguments: separate_alpha comes fourth in the call but last in
    // the record. The alpha factors are stored even when it is false.
    gx2_write_state(kGroupFixed).blend[target] = {color_src, color_dst, color_op,      alpha_src,
                                                  alpha_dst, alpha_op,  separate_alpha};
}

void gx2_set_target_channel_masks(uint32_t m0, uint32_t m1, uint32_t m2, uint32_t m3, uint32_t m4,
                                  uint32_t m5, uint32_t m6, uint32_t m7) {
    const Gx2Lock lock;
    const uint32_t masks[8] = {m0, m1, m2, m3, m4, m5, m6, m7};
    DrawState& s = gx2_write_state(kGroupFixed);
    // One bit for each of the four channels; higher bits are cut off, so 0x1F becomes 0xF. One
    // call sets the masks of all eight targets.
    for (int i = 0; i < 8; ++i) s.channel_masks[i] = masks[i] & 0xF;
}

void gx2_set_blend_constant_color(float red, float green, float blue, float alpha) {
    const Gx2Lock lock;
    const float c[4] = {red, green, blue, alpha};
    DrawState& s = gx2_write_state(kGroupFixed);
    for (int i = 0; i < 4; ++i) s.blend_constant[i] = c[i];
}

// Leaves the stencil fields as the last full depth-stencil call set them.
void gx2_set_depth_only_control(bool depth_test, bool depth_write, uint32_t depth_func) {
    const Gx2Lock lock;
    DrawState& s = gx2_write_state(kGroupFixed);
    s.depth_test = depth_test;
    s.depth_write = depth_write;
    s.depth_func = depth_func;
}

// Raw: its last five arguments are on the guest stack.
void gx2_set_depth_stencil_control(GuestContext* ctx, uint8_t* mem) {
    const Gx2Lock lock;
    const uint32_t* r = ctx->r;
    // The first eight arguments are in r3 to r10; the other five are words from r1 + 8 on, which
    // end at 8 + 5 * 4 = 28.
    tnrx::os::require_guest_range("GX2SetDepthStencilControl", r[1], 28);
    uint32_t stack[5];
    for (uint32_t i = 0; i < 5; ++i) stack[i] = load_u32(mem, r[1] + 8 + i * 4);
    DrawState& s = gx2_write_state(kGroupFixed);
    s.depth_test = r[3] != 0;
    s.depth_write = r[4] != 0;
    s.depth_func = r[5];
    s.stencil_test = r[6] != 0;
    s.back_stencil = r[7] != 0;
    // The functions and operations are kept to three bits, which holds each within 0 to 7. The
    // masks and reference values in the same records belong to gx2_set_stencil_mask and stay
    // untouched.
    s.front.func = r[8] & 7;
    s.front.zpass_op = r[9] & 7;
    s.front.zfail_op = r[10] & 7;
    // The front face's last operation is the first stack word, and the back face takes the
    // remaining four.
    s.front.fail_op = stack[0] & 7;
    s.back.func = stack[1] & 7;
    s.back.zpass_op = stack[2] & 7;
    s.back.zfail_op = stack[3] & 7;
    s.back.fail_op = stack[4] & 7;
}

// Writes only the masks and reference values of both faces, so it can come before or after the
// call that sets their functions and operations.
void gx2_set_stencil_mask(uint32_t front_compare, uint32_t front_write, uint32_t front_ref,
                          uint32_t back_compare, uint32_t back_write, uint32_t back_ref) {
    const Gx2Lock lock;
    DrawState& s = gx2_write_state(kGroupFixed);
    s.front.compare_mask = front_compare;
    s.front.write_mask = front_write;
    s.front.ref = front_ref;
    s.back.compare_mask = back_compare;
    s.back.write_mask = back_write;
    s.back.ref = back_ref;
}

void gx2_set_cull_only_control(uint32_t front_face, bool cull_front, bool cull_back) {
    const Gx2Lock lock;
    DrawState& s = gx2_write_state(kGroupFixed);
    s.front_face = front_face;
    s.cull_front = cull_front;
    s.cull_back = cull_back;
}

void gx2_set_polygon_control(uint32_t front_face, bool cull_front, bool cull_back, uint32_t /*poly_mode*/,
                             uint32_t /*front_mode*/, uint32_t /*back_mode*/, bool offset_front,
                             bool offset_back) {
    // Runs before the lock below is taken, since it takes the lock itself. It also notes the fixed
    // group, so one call here notes that group twice.
    gx2_set_cull_only_control(front_face, cull_front, cull_back);
    const Gx2Lock lock;
    DrawState& s = gx2_write_state(kGroupFixed);
    s.offset_front = offset_front;
    s.offset_back = offset_back;
}

void gx2_set_polygon_offset(float front_offset, float front_scale, float back_offset, float back_scale,
                            float clamp) {
    const Gx2Lock lock;
    // This order is the index order of polygon_offset in the state: front pair, back pair, then
    // the clamp.
    const float o[5] = {front_offset, front_scale, back_offset, back_scale, clamp};
    DrawState& s = gx2_write_state(kGroupFixed);
    for (int i = 0; i < 5; ++i) s.polygon_offset[i] = o[i];
}

void gx2_set_alpha_test(bool enable, uint32_t func, float ref) {
    const Gx2Lock lock;
    DrawState& s = gx2_write_state(kGroupFixed);
    s.alpha_test = enable;
    // Cut to three bits, so 9 would be stored as 1. The function and reference are stored even
    // when the test is off.
    s.alpha_func = func & 7;
    s.alpha_ref = ref;
}

void gx2_set_point_size(float size) {
    const Gx2Lock lock;
    gx2_write_state(kGroupFixed).point_size = size;
}

void gx2_set_rasterizer_clip_control(uint32_t /*rasterizer*/, uint32_t /*z_clip*/, bool half_z) {
    const Gx2Lock lock;
    // Of the three arguments only the depth range choice is kept.
    gx2_write_state(kGroupFixed).half_z = half_z;
}

}  // namespace tnrx::gfx
