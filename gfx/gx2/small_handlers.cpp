// The gx2 handlers that need no draw state: buffer sizes, swap interval, fetch shaders,
// ring sizes, time stamps, flush, vertical sync and swap status.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "gfx/gx2/gx2_handlers.h"
#include "gfx/gx2/gx2_state.h"
#include "gfx/surface/format_element_bytes.h"
#include "os/common/hle_trivial.h"
#include "runtime/hle/hle_state.h"

namespace tnrx::gfx {
namespace {

using tnrx::os::require_guest_range;
using tnrx::ops::store_u32;

void store_size(GuestContext* ctx, uint8_t* mem, const char* call, uint32_t pixels) {
    const uint32_t buffering = ctx->r[5];
    const uint32_t buffers = buffering == 4 ? 3 : buffering == 0 ? 1 : buffering;
    const uint32_t size = pixels * static_cast<uint32_t>(format_element_bytes(ctx->r[4])) * buffers;
    require_guest_range(call, ctx->r[6], 4);
    store_u32(mem, ctx->r[6], size);
    tnrx::os::store_out(mem, call, ctx->r[7], 0);
}

void store_gpu_time(uint8_t* mem, const char* call, uint32_t address) {
    require_guest_range(call, address, 8);
    tnrx::ops::store_u64_words(mem, address, gx2_gpu_time());
}

}  // namespace

void FrameDeadline::wait(int64_t period_ns) {
    int64_t wake;
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        const int64_t now = gx2_now_ns();
        if (!started_) {
            deadline_ = now;
            started_ = true;
        }
        deadline_ += period_ns;
        if (deadline_ < now) deadline_ = now;
        wake = deadline_;
    }
    gx2_sleep_until(wake);
}

void gx2_sleep_until(int64_t deadline) {
    for (int64_t now = gx2_now_ns(); now < deadline; now = gx2_now_ns()) {
        const int64_t ms = std::min<int64_t>((deadline - now + 999999) / 1000000, 86400000);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

void gx2_calc_tv_size(GuestContext* ctx, uint8_t* mem) {
    static constexpr uint32_t kPixels[] = {307200, 414720, 921600, 921600, 2088960};
    const uint32_t mode = ctx->r[3];
    store_size(ctx, mem, "GX2CalcTVSize", mode >= 1 && mode <= 5 ? kPixels[mode - 1] : 921600);
}

void gx2_calc_drc_size(GuestContext* ctx, uint8_t* mem) { store_size(ctx, mem, "GX2CalcDRCSize", 414720); }

void gx2_set_tv_buffer(GuestContext* ctx, uint8_t*) {
    if (!hle_state()->trace) return;
    std::fprintf(stderr, "  GX2SetTVBuffer(%08X, %X, mode %u, format %X, buffering %u)\n", ctx->r[3], ctx->r[4],
                 ctx->r[5], ctx->r[6], ctx->r[7]);
}

void gx2_set_swap_interval(GuestContext* ctx, uint8_t*) { gx2().swap_interval.store(ctx->r[3]); }
void gx2_get_swap_interval(GuestContext* ctx, uint8_t*) { ctx->r[3] = gx2().swap_interval.load(); }
void gx2_get_gpu_timeout(GuestContext* ctx, uint8_t*) { ctx->r[3] = 10000; }
void gx2_calc_fetch_shader_size(GuestContext* ctx, uint8_t*) { ctx->r[3] = ctx->r[3] * 32 + 128; }

void gx2_init_fetch_shader(GuestContext* ctx, uint8_t* mem) {
    const uint32_t shader = ctx->r[3], program = ctx->r[4], count = ctx->r[5], attribs = ctx->r[6];
    require_guest_range("GX2InitFetchShaderEx", shader, 20);
    store_u32(mem, shader + 8, count * 32 + 128);
    store_u32(mem, shader + 12, program);
    store_u32(mem, shader + 16, count);
    if (program == 0 || attribs == 0) return;
    const uint64_t bytes = uint64_t(count) * 32;
    require_guest_range("GX2InitFetchShaderEx", program, bytes);
    require_guest_range("GX2InitFetchShaderEx", attribs, bytes);
    std::memmove(mem + program, mem + attribs, bytes);
}

void gx2_calc_ring_buffer_size(GuestContext* ctx, uint8_t*) { ctx->r[3] <<= 14; }

void gx2_get_last_submitted_time_stamp(GuestContext* ctx, uint8_t*) {
    const uint64_t stamp = gx2().timestamp.load();
    ctx->r[3] = static_cast<uint32_t>(stamp >> 32);
    ctx->r[4] = static_cast<uint32_t>(stamp);
}

void gx2_sample_bottom_gpu_cycle(GuestContext* ctx, uint8_t* mem) {
    store_gpu_time(mem, "GX2SampleBottomGPUCycle", ctx->r[3]);
}

void gx2_flush(GuestContext*, uint8_t*) { gx2().timestamp.fetch_add(1); }

void gx2_draw_done(GuestContext* ctx, uint8_t*) {
    gx2().timestamp.fetch_add(1);
    ctx->r[3] = 1;
}

void gx2_wait_for_vsync(GuestContext*, uint8_t*) {
    if (gx2().frame_pacing != 0) return;
    static FrameDeadline vsync;
    vsync.wait(16667000);
}

void gx2_get_swap_status(GuestContext* ctx, uint8_t* mem) {
    const uint32_t swaps = gx2().swap_count.load();
    tnrx::os::store_out(mem, "GX2GetSwapStatus", ctx->r[3], swaps);
    tnrx::os::store_out(mem, "GX2GetSwapStatus", ctx->r[4], swaps);
    if (ctx->r[5] != 0) store_gpu_time(mem, "GX2GetSwapStatus", ctx->r[5]);
    if (ctx->r[6] != 0) store_gpu_time(mem, "GX2GetSwapStatus", ctx->r[6]);
}

}  // namespace tnrx::gfx
