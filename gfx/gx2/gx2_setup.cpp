// gx2_setup: the renderer, the GX2 environment switches and the gx2 registrations.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "gfx/gx2/display_list.h"
#include "gfx/gx2/gx2.h"
#include "gfx/gx2/gx2_handlers.h"
#include "gfx/gx2/gx2_setup_parse.h"
#include "gfx/gx2/gx2_state.h"
#include "gfx/present/gamepad_view.h"
#include "gfx/present/presenter.h"
#include "gfx/surface/surface_handlers.h"
#include "os/common/hle_trivial.h"
#include "runtime/memory/guest_memory_base.h"
#include "runtime/hle/hle_registry.h"
#include "runtime/hle/hle_state.h"
#include "platform/env_vars.h"

namespace tnrx::gfx {
namespace {

using tnrx::hle::hle_fn;

using tnrx::os::HleHandler;
// Picks, at compile time, the instance of gx2_record_or_run_fn built around one handler, so the
// table entry is a plain function pointer with the handler already bound in. F has to be a GuestFn
// itself: a typed handler is wrapped by hle_fn first, as in rr<hle_fn<gx2_set_viewport>>, while
// gx2_replay_display_list and gx2_set_depth_stencil_control already take the context and memory
// and go in directly.
template <GuestFn F>
constexpr GuestFn rr = gx2_record_or_run_fn<F>;

// Every gx2 import of the game but the surface layout and tiling handlers, which
// register_gx2_surface_handlers adds.
const HleHandler kGx2Handlers[] = {
    {"gx2.GX2Init", tnrx::os::hle_nop},
    {"gx2.GX2Shutdown", tnrx::os::hle_nop},
    {"gx2.GX2SetDRCBuffer", tnrx::os::hle_nop},
    {"gx2.GX2SetTVScale", tnrx::os::hle_nop},
    {"gx2.GX2SetDRCScale", tnrx::os::hle_nop},
    {"gx2.GX2SetTVEnable", tnrx::os::hle_nop},
    {"gx2.GX2SetDRCEnable", tnrx::os::hle_nop},
    {"gx2.GX2SetTVGamma", tnrx::os::hle_nop},
    {"gx2.GX2SetDRCGamma", tnrx::os::hle_nop},
    {"gx2.GX2PrintGPUStatus", tnrx::os::hle_nop},
    {"gx2.GX2SetupContextStateEx", tnrx::os::hle_nop},
    {"gx2.GX2InitColorBufferRegs", tnrx::os::hle_nop},
    {"gx2.GX2InitDepthBufferRegs", tnrx::os::hle_nop},
    {"gx2.GX2InitDepthBufferHiZEnable", tnrx::os::hle_nop},
    {"gx2.GX2InitTextureRegs", tnrx::os::hle_nop},
    {"gx2.GX2ConvertDepthBufferToTextureSurface", tnrx::os::hle_nop},
    {"gx2.GX2RDestroySurfaceEx", tnrx::os::hle_nop},
    {"gx2.GX2RUnlockSurfaceEx", tnrx::os::hle_nop},
    {"gx2.GX2RInvalidateSurface", tnrx::os::hle_nop},
    {"gx2.GX2InitSamplerFilterAdjust", tnrx::os::hle_nop},
    {"gx2.GX2GPUTimeToCPUTime", tnrx::os::hle_nop},
    {"gx2.GX2GetSystemTVAspectRatio", tnrx::os::hle_return_one},
    {"gx2.GX2WaitTimeStamp", tnrx::os::hle_return_one},
    {"gx2.GX2TempGetGPUVersion", tnrx::os::hle_return_two},
    {"gx2.GX2CalcTVSize", hle_fn<gx2_calc_tv_size>},
    {"gx2.GX2CalcDRCSize", hle_fn<gx2_calc_drc_size>},
    {"gx2.GX2SetTVBuffer", hle_fn<gx2_set_tv_buffer>},
    {"gx2.GX2SetSwapInterval", hle_fn<gx2_set_swap_interval>},
    {"gx2.GX2GetSwapInterval", hle_fn<gx2_get_swap_interval>},
    {"gx2.GX2GetGPUTimeout", hle_fn<gx2_get_gpu_timeout>},
    {"gx2.GX2CalcFetchShaderSizeEx", hle_fn<gx2_calc_fetch_shader_size>},
    {"gx2.GX2InitFetchShaderEx", hle_fn<gx2_init_fetch_shader>},
    {"gx2.GX2CalcGeometryShaderInputRingBufferSize", hle_fn<gx2_calc_ring_buffer_size>},
    {"gx2.GX2CalcGeometryShaderOutputRingBufferSize", hle_fn<gx2_calc_ring_buffer_size>},
    {"gx2.GX2InitSampler", hle_fn<gx2_init_sampler>},
    {"gx2.GX2InitSamplerBorderType", hle_fn<gx2_init_sampler_border_type>},
    {"gx2.GX2InitSamplerClamping", hle_fn<gx2_init_sampler_clamping>},
    {"gx2.GX2InitSamplerDepthCompare", hle_fn<gx2_init_sampler_depth_compare>},
    {"gx2.GX2InitSamplerLOD", hle_fn<gx2_init_sampler_lod>},
    {"gx2.GX2InitSamplerXYFilter", hle_fn<gx2_init_sampler_xy_filter>},
    {"gx2.GX2InitSamplerZMFilter", hle_fn<gx2_init_sampler_zm_filter>},
    {"gx2.GX2GetLastSubmittedTimeStamp", hle_fn<gx2_get_last_submitted_time_stamp>},
    {"gx2.GX2SampleBottomGPUCycle", hle_fn<gx2_sample_bottom_gpu_cycle>},
    {"gx2.GX2Flush", hle_fn<gx2_flush>},
    {"gx2.GX2DrawDone", hle_fn<gx2_draw_done>},
    {"gx2.GX2WaitForVsync", hle_fn<gx2_wait_for_vsync>},
    {"gx2.GX2GetSwapStatus", hle_fn<gx2_get_swap_status>},
    {"gx2.GX2SwapScanBuffers", gx2_swap_scan_buffers},
    {"gx2.GX2BeginDisplayListEx", hle_fn<gx2_begin_display_list>},
    {"gx2.GX2EndDisplayList", hle_fn<gx2_end_display_list>},
    // Record-or-run: recorded while the thread records a display list, else run at once.
    {"gx2.GX2SetContextState", rr<tnrx::os::hle_nop>},
    {"gx2.GX2Invalidate", rr<tnrx::os::hle_nop>},
    {"gx2.GX2SetAlphaToMask", rr<tnrx::os::hle_nop>},
    {"gx2.GX2SetGeometryShaderInputRingBuffer", rr<tnrx::os::hle_nop>},
    {"gx2.GX2SetGeometryShaderOutputRingBuffer", rr<tnrx::os::hle_nop>},
    {"gx2.GX2SetLineWidth", rr<tnrx::os::hle_nop>},
    {"gx2.GX2SetPrimitiveRestartIndex", rr<tnrx::os::hle_nop>},
    {"gx2.GX2DirectCallDisplayList", rr<gx2_replay_display_list>},
    {"gx2.GX2SetColorBuffer", rr<hle_fn<gx2_set_color_buffer>>},
    {"gx2.GX2SetDepthBuffer", rr<hle_fn<gx2_set_depth_buffer>>},
    {"gx2.GX2SetVertexShader", rr<hle_fn<gx2_set_vertex_shader>>},
    {"gx2.GX2SetPixelShader", rr<hle_fn<gx2_set_pixel_shader>>},
    {"gx2.GX2SetFetchShader", rr<hle_fn<gx2_set_fetch_shader>>},
    {"gx2.GX2SetPixelTexture", rr<hle_fn<gx2_set_pixel_texture>>},
    {"gx2.GX2SetAttribBuffer", rr<hle_fn<gx2_set_attrib_buffer>>},
    {"gx2.GX2SetViewport", rr<hle_fn<gx2_set_viewport>>},
    {"gx2.GX2DrawEx", rr<hle_fn<gx2_draw_ex>>},
    {"gx2.GX2DrawIndexedEx", rr<hle_fn<gx2_draw_indexed_ex>>},
    {"gx2.GX2ClearColor", rr<hle_fn<gx2_clear_color>>},
    {"gx2.GX2ClearDepthStencilEx", rr<hle_fn<gx2_clear_depth_stencil>>},
    {"gx2.GX2CopySurface", rr<hle_fn<gx2_copy_surface>>},
    {"gx2.GX2CopyColorBufferToScanBuffer", rr<hle_fn<gx2_scan_out>>},
    {"gx2.GX2SetGeometryShader", rr<hle_fn<gx2_set_geometry_shader>>},
    {"gx2.GX2SetShaderModeEx", rr<hle_fn<gx2_set_shader_mode>>},
    {"gx2.GX2SetPixelSampler", rr<hle_fn<gx2_set_pixel_sampler>>},
    {"gx2.GX2SetVertexUniformBlock", rr<hle_fn<gx2_set_vertex_uniform_block>>},
    {"gx2.GX2SetPixelUniformBlock", rr<hle_fn<gx2_set_pixel_uniform_block>>},
    {"gx2.GX2SetGeometryUniformBlock", rr<hle_fn<gx2_set_geometry_uniform_block>>},
    {"gx2.GX2SetScissor", rr<hle_fn<gx2_set_scissor>>},
    {"gx2.GX2SetColorControl", rr<hle_fn<gx2_set_color_control>>},
    {"gx2.GX2SetBlendControl", rr<hle_fn<gx2_set_blend_control>>},
    {"gx2.GX2SetTargetChannelMasks", rr<hle_fn<gx2_set_target_channel_masks>>},
    {"gx2.GX2SetBlendConstantColor", rr<hle_fn<gx2_set_blend_constant_color>>},
    {"gx2.GX2SetDepthOnlyControl", rr<hle_fn<gx2_set_depth_only_control>>},
    {"gx2.GX2SetDepthStencilControl", rr<gx2_set_depth_stencil_control>},
    {"gx2.GX2SetCullOnlyControl", rr<hle_fn<gx2_set_cull_only_control>>},
    {"gx2.GX2SetPolygonControl", rr<hle_fn<gx2_set_polygon_control>>},
    {"gx2.GX2SetPolygonOffset", rr<hle_fn<gx2_set_polygon_offset>>},
    {"gx2.GX2SetAlphaTest", rr<hle_fn<gx2_set_alpha_test>>},
    {"gx2.GX2SetPointSize", rr<hle_fn<gx2_set_point_size>>},
    {"gx2.GX2SetRasterizerClipControlEx", rr<hle_fn<gx2_set_rasterizer_clip_control>>},
    {"gx2.GX2SetStencilMask", rr<hle_fn<gx2_set_stencil_mask>>},
};

}  // namespace

// Gives other files a view of the table, which is private to this one, without copying it. The
// table has static storage, so the span does not dangle after the call. It holds the same entries
// gx2_setup registers, but not those added by register_gx2_surface_handlers.
std::span<const tnrx::os::HleHandler> gx2_handler_table() { return kGx2Handlers; }

// Fills the shared globals first and registers the handlers last, so the state they read is in
// place before they can be found. The globals are written without the GX2 lock, which holds only
// because no guest thread runs yet; a call made later would race with the frame boundary and the
// draws.
void gx2_setup(HleOsState& os) {
    Gx2Globals& g = gx2();
    // Without a presenter, or with one that has no Vulkan device, the renderer is not created and
    // no message is printed. The switches are still read and the handlers still registered, so the
    // rest of GX2 runs on the CPU surface paths.
    if (os.presenter) {
        VulkanContext* context = os.presenter->vulkan_context();
        if (context && context->device != VK_NULL_HANDLE) {
            std::string error;
            // Emptied before the attempt, so that the null test below speaks of this creation and
            // not of a renderer left from before, and so that two renderers are not alive at once.
            g.renderer.reset();
            // A failure here does not stop the start-up: the reason is printed and the code that
            // uses the renderer, such as end_frame_locked, tests the pointer for null.
            create_vk_renderer(g.renderer, *context, guest_memory_base, os.shader_dir, &error);
            if (!g.renderer)
                std::fprintf(stderr, "renderer unavailable (%s): CPU surface paths only\n", error.c_str());
        }
    }
    // When the variable is absent the set stays empty, and gx2_frame_log_wanted then answers false
    // at once, so log lines are not wanted. A value of "120,240" makes end_frame_locked dump those
    // two frames. After set-up the set may be touched only under the GX2 lock.
    if (const char* dump = tnrx::env::value(tnrx::env::Var::dump_frame))
        parse_frame_dump_list(dump, g.frame_dump_set);
    // Only ever turned on here. It has an effect only with a renderer, since end_frame_locked
    // returns before looking at it when there is none.
    if (tnrx::env::on(tnrx::env::Var::watch_targets)) g.watch_targets = true;
    // The default is the display's rate when there is a window, so a 60 Hz display paces at 60
    // whatever swap interval the game asks for. Without a window it is 0, which leaves the pace to
    // the swap interval.
    g.frame_pacing = os.presenter && os.presenter->sdl_window() ? os.presenter->display_refresh_rate() : 0;
    // The line names where the rate came from: the user's TNRX_FPS, the config.ini setting
    // the program exported as TNRX_FPS, or the display.
    const char* from = g.frame_pacing > 0 ? "display refresh" : nullptr;
    // Overrides the display rate with any value, not just a number: "30" paces at 30, "game"
    // returns to the swap interval even on a window, and "max" or text that is no positive number,
    // such as "0", means unlimited.
    if (const char* fps = tnrx::env::value(tnrx::env::Var::fps)) {
        g.frame_pacing = parse_frame_pacing(fps);
        const char* exported = tnrx::env::value_source(tnrx::env::Var::fps);
        // Set together with the pacing whatever was parsed, so the unlimited line has a name to
        // print. The pointer can be null only when the variable is absent and the display gave no
        // positive rate; at a pacing of 0 the line printed does not use it.
        from = exported ? exported : "TNRX_FPS";
    }
    // %g: a rate below 1 (TNRX_FPS=0.2) or a fractional refresh shows as it paces, not rounded.
    if (g.frame_pacing > 0) std::printf("frame pacing: %g FPS (%s)\n", g.frame_pacing, from);
    else if (g.frame_pacing < 0) std::printf("frame pacing: unlimited (%s)\n", from);
    else std::printf("frame pacing: game (swap interval)\n");
    // Unset, the current view is left alone; set to an unknown word, it becomes 0, the same as
    // asking for neither "only" nor "pip". end_frame_locked reads the view again for each frame
    // and passes it to the renderer, so this is just the starting value.
    if (const char* view = tnrx::env::value(tnrx::env::Var::gamepad_view))
        gx2_set_gamepad_view(parse_gamepad_view(view));
    // Both registrations are needed for the full set of gx2 imports: the table covers state,
    // draws, display lists and the swap, and the call after it covers surface layout and tiling. A
    // new handler of the first kind only needs a line in kGx2Handlers, wrapped in rr if it must be
    // recordable in a display list.
    tnrx::os::register_hle_table(kGx2Handlers);
    register_gx2_surface_handlers();
}

}  // namespace tnrx::gfx
