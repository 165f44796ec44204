// The gx2 handlers of the front end, the draw state, the display lists and the frame
// boundary, each a GuestFn, and the helpers they share. Pointer arguments are guest
// addresses; a range that would pass 4 GB ends the process as a guest memory fault.
#pragma once

#include <cstdint>
#include <mutex>

#include "runtime/guest_context.h"

namespace tnrx::gfx {

// Small handlers of the front end, typed (registered through hle_fn).
void gx2_calc_tv_size(uint8_t* mem, uint32_t mode, uint32_t format, uint32_t buffering, uint32_t size_out,
                      uint32_t scale_out);
void gx2_calc_drc_size(uint8_t* mem, uint32_t mode, uint32_t format, uint32_t buffering, uint32_t size_out,
                       uint32_t scale_out);
void gx2_set_tv_buffer(uint32_t buffer, uint32_t size, uint32_t mode, uint32_t format, uint32_t buffering);
void gx2_set_swap_interval(uint32_t interval);
uint32_t gx2_get_swap_interval();
uint32_t gx2_get_gpu_timeout();
uint32_t gx2_calc_fetch_shader_size(uint32_t count);
void gx2_init_fetch_shader(uint8_t* mem, uint32_t shader, uint32_t program, uint32_t count, uint32_t attribs);
uint32_t gx2_calc_ring_buffer_size(uint32_t size);
void gx2_init_sampler(uint8_t* mem, uint32_t sampler, uint32_t clamp, uint32_t filter);
void gx2_init_sampler_border_type(uint8_t* mem, uint32_t sampler, uint32_t border);
void gx2_init_sampler_clamping(uint8_t* mem, uint32_t sampler, uint32_t x, uint32_t y, uint32_t z);
void gx2_init_sampler_depth_compare(uint8_t* mem, uint32_t sampler, uint32_t compare);
void gx2_init_sampler_lod(uint8_t* mem, uint32_t sampler, double min_lod, double max_lod, double bias);
void gx2_init_sampler_xy_filter(uint8_t* mem, uint32_t sampler, uint32_t mag, uint32_t min, uint32_t aniso);
void gx2_init_sampler_zm_filter(uint8_t* mem, uint32_t sampler, uint32_t z_filter, uint32_t mip);
uint64_t gx2_get_last_submitted_time_stamp();
void gx2_sample_bottom_gpu_cycle(uint8_t* mem, uint32_t out);
void gx2_flush();
bool gx2_draw_done();
void gx2_wait_for_vsync();
void gx2_get_swap_status(uint8_t* mem, uint32_t swap_count_out, uint32_t flip_count_out,
                         uint32_t last_flip_out, uint32_t last_vsync_out);

// Display lists.
void gx2_begin_display_list(uint32_t list, uint32_t size);
uint32_t gx2_end_display_list();
void gx2_replay_display_list(GuestContext* ctx, uint8_t* mem);  // immediate form of the direct call

// The frame boundary.
void gx2_swap_scan_buffers(GuestContext* ctx, uint8_t* mem);

// Immediate forms of the draw-state setters and draws (run under the GX2 lock).
// The setters are typed (hle_fn) but for GX2SetDepthStencilControl, whose last arguments
// are on the guest stack.
void gx2_set_color_buffer(uint8_t* mem, uint32_t buffer, uint32_t target);
void gx2_set_depth_buffer(uint8_t* mem, uint32_t buffer);
void gx2_set_vertex_shader(uint32_t shader);
void gx2_set_pixel_shader(uint32_t shader);
void gx2_set_geometry_shader(uint32_t shader);
void gx2_set_shader_mode(uint32_t mode);
void gx2_set_fetch_shader(uint8_t* mem, uint32_t shader);
void gx2_set_attrib_buffer(uint32_t index, uint32_t size, uint32_t stride, uint32_t buffer);
void gx2_set_pixel_texture(uint8_t* mem, uint32_t texture, uint32_t slot);
void gx2_set_pixel_sampler(uint8_t* mem, uint32_t sampler, uint32_t slot);
void gx2_set_vertex_uniform_block(uint32_t location, uint32_t size, uint32_t buffer);
void gx2_set_pixel_uniform_block(uint32_t location, uint32_t size, uint32_t buffer);
void gx2_set_geometry_uniform_block(uint32_t location, uint32_t size, uint32_t buffer);
void gx2_set_viewport(float x, float y, float width, float height, float near_z, float far_z);
void gx2_set_scissor(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
void gx2_set_color_control(uint32_t logic_op, uint8_t blend_enable_mask, uint32_t multiwrite,
                           bool color_write);
void gx2_set_blend_control(uint32_t target, uint32_t color_src, uint32_t color_dst, uint32_t color_op,
                           bool separate_alpha, uint32_t alpha_src, uint32_t alpha_dst, uint32_t alpha_op);
void gx2_set_target_channel_masks(uint32_t m0, uint32_t m1, uint32_t m2, uint32_t m3, uint32_t m4,
                                  uint32_t m5, uint32_t m6, uint32_t m7);
void gx2_set_blend_constant_color(float red, float green, float blue, float alpha);
void gx2_set_depth_only_control(bool depth_test, bool depth_write, uint32_t depth_func);
void gx2_set_depth_stencil_control(GuestContext* ctx, uint8_t* mem);
void gx2_set_stencil_mask(uint32_t front_compare, uint32_t front_write, uint32_t front_ref,
                          uint32_t back_compare, uint32_t back_write, uint32_t back_ref);
void gx2_set_cull_only_control(uint32_t front_face, bool cull_front, bool cull_back);
void gx2_set_polygon_control(uint32_t front_face, bool cull_front, bool cull_back, uint32_t poly_mode,
                             uint32_t front_mode, uint32_t back_mode, bool offset_front, bool offset_back);
void gx2_set_polygon_offset(float front_offset, float front_scale, float back_offset, float back_scale,
                            float clamp);
void gx2_set_alpha_test(bool enable, uint32_t func, float ref);
void gx2_set_point_size(float size);
void gx2_set_rasterizer_clip_control(uint32_t rasterizer, uint32_t z_clip, bool half_z);
void gx2_draw_ex(uint32_t mode, uint32_t count, uint32_t first, uint32_t instances);
void gx2_draw_indexed_ex(uint32_t mode, uint32_t count, uint32_t index_type, uint32_t index_buffer,
                         uint32_t first, uint32_t instances);

// Immediate forms of the four surface operations (clears, copy, scan-out).
void gx2_clear_color(uint8_t* mem, uint32_t buffer, float red, float green, float blue, float alpha);
void gx2_clear_depth_stencil(uint8_t* mem, uint32_t buffer, uint32_t stencil, uint32_t mode, float depth);
void gx2_copy_surface(uint8_t* mem, uint32_t source, uint32_t src_level, uint32_t src_slice,
                      uint32_t destination, uint32_t dst_level, uint32_t dst_slice);
void gx2_scan_out(uint8_t* mem, uint32_t buffer, uint32_t target);

void gx2_draw(uint32_t mode, uint32_t count, uint32_t first, uint32_t instances, bool indexed,
              uint32_t index_type, uint32_t index_buffer, uint32_t base_vertex);

// True when the frame being built is one to dump, so its log lines are wanted: they are
// read only by the frame dump, and formatting them every frame costs the guest thread.
// Under the GX2 lock.
bool gx2_frame_log_wanted();

// Sleeps until the steady-clock deadline (ns), in steps of whole milliseconds.
void gx2_sleep_until(int64_t deadline_ns);

}  // namespace tnrx::gfx
