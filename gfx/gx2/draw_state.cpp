// The immediate forms of the draw-state setters: each stores what its guest call gives,
// under the GX2 lock.
#include "gfx/records/draw_state.h"

#include <algorithm>

#include "gfx/gx2/draw_state_internal.h"
#include "gfx/gx2/gx2_handlers.h"
#include "gfx/gx2/gx2_state.h"
#include "os/common/hle_trivial.h"

namespace tnrx::gfx {
namespace {

using tnrx::ops::load_u32;

float arg_f(const GuestContext* ctx, int n) { return static_cast<float>(ctx->f[n].ps0); }

uint32_t guest_word(const uint8_t* mem, const char* call, uint32_t address) {
    tnrx::os::require_guest_range(call, address, 4);
    return load_u32(mem, address);
}

}  // namespace

DrawState& gx2_draw_state() {
    static DrawState state;
    return state;
}

BoundAddresses& gx2_bound() {
    static BoundAddresses bound;
    return bound;
}

uint32_t& gx2_shader_mode() {
    static uint32_t mode = 1;
    return mode;
}

void gx2_set_color_buffer(GuestContext* ctx, uint8_t* mem) {
    const Gx2Lock lock;
    const uint32_t buffer = ctx->r[3], target = ctx->r[4];
    if (target > 7) return;
    gx2_bound().color[target] = buffer;
    gx2_draw_state().color_buffers[target] = load_surface_desc(mem, buffer);
    gx2_draw_state().color_valid[target] = buffer != 0;
}

void gx2_set_depth_buffer(GuestContext* ctx, uint8_t* mem) {
    const Gx2Lock lock;
    gx2_bound().depth = ctx->r[3];
    gx2_draw_state().depth_buffer = load_surface_desc(mem, ctx->r[3]);
    gx2_draw_state().depth_valid = ctx->r[3] != 0;
}

void gx2_set_vertex_shader(GuestContext* ctx, uint8_t*) {
    const Gx2Lock lock;
    gx2_draw_state().vs = gx2_bound().vs = ctx->r[3];
}

void gx2_set_pixel_shader(GuestContext* ctx, uint8_t*) {
    const Gx2Lock lock;
    gx2_draw_state().ps = gx2_bound().ps = ctx->r[3];
}

void gx2_set_geometry_shader(GuestContext* ctx, uint8_t*) {
    const Gx2Lock lock;
    gx2_bound().gs = ctx->r[3];
}

void gx2_set_shader_mode(GuestContext* ctx, uint8_t*) {
    const Gx2Lock lock;
    gx2_shader_mode() = ctx->r[3];
}

void gx2_set_fetch_shader(GuestContext* ctx, uint8_t* mem) {
    const Gx2Lock lock;
    const uint32_t shader = ctx->r[3];
    DrawState& s = gx2_draw_state();
    gx2_bound().fetch_shader = shader;
    s.attribs.clear();
    if (shader == 0) return;
    const uint32_t program = guest_word(mem, "GX2SetFetchShader", shader + 12);
    const uint32_t count = std::min<uint32_t>(guest_word(mem, "GX2SetFetchShader", shader + 16), 32);
    if (program == 0 || count == 0) return;
    tnrx::os::require_guest_range("GX2SetFetchShader", program, uint64_t(count) * 32);
    s.attribs.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        for (uint32_t w = 0; w < 8; ++w) s.attribs[i].words[w] = load_u32(mem, program + i * 32 + w * 4);
}

void gx2_set_attrib_buffer(GuestContext* ctx, uint8_t*) {
    const Gx2Lock lock;
    const uint32_t index = ctx->r[3];
    if (index > 31) return;
    gx2_bound().attrib_mask |= 1u << index;
    if (index <= 15) gx2_draw_state().vertex_buffers[index] = {ctx->r[6], ctx->r[4], ctx->r[5]};
}

void gx2_set_pixel_texture(GuestContext* ctx, uint8_t* mem) {
    const Gx2Lock lock;
    const uint32_t texture = ctx->r[3], slot = ctx->r[4];
    if (slot <= 15) gx2_bound().textures[slot] = texture;
    if (slot > 17) return;
    TextureSlot& t = gx2_draw_state().stages[kStagePixel].textures[slot];
    t.valid = texture != 0;
    t.surface = load_surface_desc(mem, texture);
    if (texture != 0) t.comp_sel = guest_word(mem, "GX2SetPixelTexture", texture + 132);
}

void gx2_set_pixel_sampler(GuestContext* ctx, uint8_t* mem) {
    const Gx2Lock lock;
    const uint32_t sampler = ctx->r[3], slot = ctx->r[4];
    if (slot > 17 || sampler == 0) return;
    tnrx::os::require_guest_range("GX2SetPixelSampler", sampler, 12);
    SamplerSlot& s = gx2_draw_state().stages[kStagePixel].samplers[slot];
    for (uint32_t i = 0; i < 3; ++i) s.words[i] = load_u32(mem, sampler + i * 4);
    s.valid = true;
}

namespace {
void set_uniform_block(GuestContext* ctx, Stage stage) {
    const Gx2Lock lock;
    const uint32_t location = ctx->r[3];
    if (location > 15) return;
    gx2_draw_state().stages[stage].uniform_blocks[location] = {ctx->r[5], ctx->r[4]};
}
}  // namespace

void gx2_set_vertex_uniform_block(GuestContext* ctx, uint8_t*) { set_uniform_block(ctx, kStageVertex); }
void gx2_set_pixel_uniform_block(GuestContext* ctx, uint8_t*) { set_uniform_block(ctx, kStagePixel); }
void gx2_set_geometry_uniform_block(GuestContext* ctx, uint8_t*) { set_uniform_block(ctx, kStageGeometry); }

void gx2_set_viewport(GuestContext* ctx, uint8_t*) {
    const Gx2Lock lock;
    for (int i = 0; i < 6; ++i) gx2_draw_state().viewport[i] = arg_f(ctx, i + 1);
    for (int i = 0; i < 4; ++i) gx2_bound().viewport[i] = arg_f(ctx, i + 1);
}

void gx2_set_scissor(GuestContext* ctx, uint8_t*) {
    const Gx2Lock lock;
    DrawState& s = gx2_draw_state();
    s.scissor_valid = true;
    for (int i = 0; i < 4; ++i) s.scissor[i] = ctx->r[3 + i];
}

void gx2_set_color_control(GuestContext* ctx, uint8_t*) {
    const Gx2Lock lock;
    gx2_draw_state().blend_enable_mask = ctx->r[4] & 0xFF;
    gx2_draw_state().color_write = ctx->r[6] != 0;
}

void gx2_set_blend_control(GuestContext* ctx, uint8_t*) {
    const Gx2Lock lock;
    const uint32_t* r = ctx->r;
    if (r[3] > 7) return;
    gx2_draw_state().blend[r[3]] = {r[4], r[5], r[6], r[8], r[9], r[10], r[7] != 0};
}

void gx2_set_target_channel_masks(GuestContext* ctx, uint8_t*) {
    const Gx2Lock lock;
    for (int i = 0; i < 8; ++i) gx2_draw_state().channel_masks[i] = ctx->r[3 + i] & 0xF;
}

void gx2_set_blend_constant_color(GuestContext* ctx, uint8_t*) {
    const Gx2Lock lock;
    for (int i = 0; i < 4; ++i) gx2_draw_state().blend_constant[i] = arg_f(ctx, i + 1);
}

void gx2_set_depth_only_control(GuestContext* ctx, uint8_t*) {
    const Gx2Lock lock;
    DrawState& s = gx2_draw_state();
    s.depth_test = ctx->r[3] != 0;
    s.depth_write = ctx->r[4] != 0;
    s.depth_func = ctx->r[5];
}

void gx2_set_depth_stencil_control(GuestContext* ctx, uint8_t* mem) {
    const Gx2Lock lock;
    const uint32_t* r = ctx->r;
    tnrx::os::require_guest_range("GX2SetDepthStencilControl", r[1], 28);
    uint32_t stack[5];
    for (uint32_t i = 0; i < 5; ++i) stack[i] = load_u32(mem, r[1] + 8 + i * 4);
    DrawState& s = gx2_draw_state();
    s.depth_test = r[3] != 0;
    s.depth_write = r[4] != 0;
    s.depth_func = r[5];
    s.stencil_test = r[6] != 0;
    s.back_stencil = r[7] != 0;
    s.front.func = r[8] & 7;
    s.front.zpass_op = r[9] & 7;
    s.front.zfail_op = r[10] & 7;
    s.front.fail_op = stack[0] & 7;
    s.back.func = stack[1] & 7;
    s.back.zpass_op = stack[2] & 7;
    s.back.zfail_op = stack[3] & 7;
    s.back.fail_op = stack[4] & 7;
}

void gx2_set_stencil_mask(GuestContext* ctx, uint8_t*) {
    const Gx2Lock lock;
    const uint32_t* r = ctx->r;
    DrawState& s = gx2_draw_state();
    s.front.compare_mask = r[3];
    s.front.write_mask = r[4];
    s.front.ref = r[5];
    s.back.compare_mask = r[6];
    s.back.write_mask = r[7];
    s.back.ref = r[8];
}

void gx2_set_cull_only_control(GuestContext* ctx, uint8_t*) {
    const Gx2Lock lock;
    DrawState& s = gx2_draw_state();
    s.front_face = ctx->r[3];
    s.cull_front = ctx->r[4] != 0;
    s.cull_back = ctx->r[5] != 0;
}

void gx2_set_polygon_control(GuestContext* ctx, uint8_t* mem) {
    gx2_set_cull_only_control(ctx, mem);
    const Gx2Lock lock;
    gx2_draw_state().offset_front = ctx->r[9] != 0;
    gx2_draw_state().offset_back = ctx->r[10] != 0;
}

void gx2_set_polygon_offset(GuestContext* ctx, uint8_t*) {
    const Gx2Lock lock;
    for (int i = 0; i < 5; ++i) gx2_draw_state().polygon_offset[i] = arg_f(ctx, i + 1);
}

void gx2_set_alpha_test(GuestContext* ctx, uint8_t*) {
    const Gx2Lock lock;
    DrawState& s = gx2_draw_state();
    s.alpha_test = ctx->r[3] != 0;
    s.alpha_func = ctx->r[4] & 7;
    s.alpha_ref = arg_f(ctx, 1);
}

void gx2_set_point_size(GuestContext* ctx, uint8_t*) {
    const Gx2Lock lock;
    gx2_draw_state().point_size = arg_f(ctx, 1);
}

void gx2_set_rasterizer_clip_control(GuestContext* ctx, uint8_t*) {
    const Gx2Lock lock;
    gx2_draw_state().half_z = ctx->r[5] != 0;
}

}  // namespace tnrx::gfx
