// The gx2 handlers of the front end, the draw state, the display lists and the frame
// boundary, each a GuestFn, and the helpers they share. Pointer arguments are guest
// addresses; a range that would pass 4 GB ends the process as a guest memory fault.
#pragma once

#include <cstdint>
#include <mutex>

#include "runtime/guest_context.h"

namespace tnrx::gfx {

// Small handlers of the front end.
void gx2_calc_tv_size(GuestContext* ctx, uint8_t* mem);
void gx2_calc_drc_size(GuestContext* ctx, uint8_t* mem);
void gx2_set_tv_buffer(GuestContext* ctx, uint8_t* mem);
void gx2_set_swap_interval(GuestContext* ctx, uint8_t* mem);
void gx2_get_swap_interval(GuestContext* ctx, uint8_t* mem);
void gx2_get_gpu_timeout(GuestContext* ctx, uint8_t* mem);
void gx2_calc_fetch_shader_size(GuestContext* ctx, uint8_t* mem);
void gx2_init_fetch_shader(GuestContext* ctx, uint8_t* mem);
void gx2_calc_ring_buffer_size(GuestContext* ctx, uint8_t* mem);
void gx2_init_sampler(GuestContext* ctx, uint8_t* mem);
void gx2_init_sampler_border_type(GuestContext* ctx, uint8_t* mem);
void gx2_init_sampler_clamping(GuestContext* ctx, uint8_t* mem);
void gx2_init_sampler_depth_compare(GuestContext* ctx, uint8_t* mem);
void gx2_init_sampler_lod(GuestContext* ctx, uint8_t* mem);
void gx2_init_sampler_xy_filter(GuestContext* ctx, uint8_t* mem);
void gx2_init_sampler_zm_filter(GuestContext* ctx, uint8_t* mem);
void gx2_get_last_submitted_time_stamp(GuestContext* ctx, uint8_t* mem);
void gx2_sample_bottom_gpu_cycle(GuestContext* ctx, uint8_t* mem);
void gx2_flush(GuestContext* ctx, uint8_t* mem);
void gx2_draw_done(GuestContext* ctx, uint8_t* mem);
void gx2_wait_for_vsync(GuestContext* ctx, uint8_t* mem);
void gx2_get_swap_status(GuestContext* ctx, uint8_t* mem);

// Display lists.
void gx2_begin_display_list(GuestContext* ctx, uint8_t* mem);
void gx2_end_display_list(GuestContext* ctx, uint8_t* mem);
void gx2_replay_display_list(GuestContext* ctx, uint8_t* mem);  // immediate form of the direct call

// The frame boundary.
void gx2_swap_scan_buffers(GuestContext* ctx, uint8_t* mem);

// Immediate forms of the draw-state setters and draws (run under the GX2 lock).
void gx2_set_color_buffer(GuestContext* ctx, uint8_t* mem);
void gx2_set_depth_buffer(GuestContext* ctx, uint8_t* mem);
void gx2_set_vertex_shader(GuestContext* ctx, uint8_t* mem);
void gx2_set_pixel_shader(GuestContext* ctx, uint8_t* mem);
void gx2_set_geometry_shader(GuestContext* ctx, uint8_t* mem);
void gx2_set_shader_mode(GuestContext* ctx, uint8_t* mem);
void gx2_set_fetch_shader(GuestContext* ctx, uint8_t* mem);
void gx2_set_attrib_buffer(GuestContext* ctx, uint8_t* mem);
void gx2_set_pixel_texture(GuestContext* ctx, uint8_t* mem);
void gx2_set_pixel_sampler(GuestContext* ctx, uint8_t* mem);
void gx2_set_vertex_uniform_block(GuestContext* ctx, uint8_t* mem);
void gx2_set_pixel_uniform_block(GuestContext* ctx, uint8_t* mem);
void gx2_set_geometry_uniform_block(GuestContext* ctx, uint8_t* mem);
void gx2_set_viewport(GuestContext* ctx, uint8_t* mem);
void gx2_set_scissor(GuestContext* ctx, uint8_t* mem);
void gx2_set_color_control(GuestContext* ctx, uint8_t* mem);
void gx2_set_blend_control(GuestContext* ctx, uint8_t* mem);
void gx2_set_target_channel_masks(GuestContext* ctx, uint8_t* mem);
void gx2_set_blend_constant_color(GuestContext* ctx, uint8_t* mem);
void gx2_set_depth_only_control(GuestContext* ctx, uint8_t* mem);
void gx2_set_depth_stencil_control(GuestContext* ctx, uint8_t* mem);
void gx2_set_stencil_mask(GuestContext* ctx, uint8_t* mem);
void gx2_set_cull_only_control(GuestContext* ctx, uint8_t* mem);
void gx2_set_polygon_control(GuestContext* ctx, uint8_t* mem);
void gx2_set_polygon_offset(GuestContext* ctx, uint8_t* mem);
void gx2_set_alpha_test(GuestContext* ctx, uint8_t* mem);
void gx2_set_point_size(GuestContext* ctx, uint8_t* mem);
void gx2_set_rasterizer_clip_control(GuestContext* ctx, uint8_t* mem);
void gx2_draw_ex(GuestContext* ctx, uint8_t* mem);
void gx2_draw_indexed_ex(GuestContext* ctx, uint8_t* mem);

// Immediate forms of the four surface operations (clears, copy, scan-out).
void gx2_clear_color(GuestContext* ctx, uint8_t* mem);
void gx2_clear_depth_stencil(GuestContext* ctx, uint8_t* mem);
void gx2_copy_surface(GuestContext* ctx, uint8_t* mem);
void gx2_scan_out(GuestContext* ctx, uint8_t* mem);

void gx2_draw(uint32_t mode, uint32_t count, uint32_t first, uint32_t instances, bool indexed, uint32_t index_type,
              uint32_t index_buffer, uint32_t base_vertex);

// True when the frame being built is one to dump, so its log lines are wanted: they are
// read only by the frame dump, and formatting them every frame costs the guest thread.
// Under the GX2 lock.
bool gx2_frame_log_wanted();

// Sleeps until the steady-clock deadline (ns), in steps of whole milliseconds.
void gx2_sleep_until(int64_t deadline_ns);

// A frame clock: each wait moves the deadline on by one period (from the first call's time)
// and sleeps until it; a deadline that fell behind is brought up to now. Any thread.
class FrameDeadline {
public:
    void wait(int64_t period_ns);

private:
    std::mutex mutex_;
    int64_t deadline_ = 0;
    bool started_ = false;
};

}  // namespace tnrx::gfx
