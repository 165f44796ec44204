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

using tnrx::ops::store_u32;
using tnrx::os::require_guest_range;

struct Gx2SizeQuery {
    uint32_t format, buffering, size_out, scale_out;
};

// The pixel count is multiplied by the bytes per element and by the number of buffers. Buffering 4
// counts as three buffers and 0 as one; another value is used as the count itself. With 921600
// pixels, 4 bytes per element and buffering 2 the result is 7372800. The product is 32 bits wide.
void store_size(uint8_t* mem, const char* call, uint32_t pixels, const Gx2SizeQuery& q) {
    const uint32_t buffers = q.buffering == 4 ? 3 : q.buffering == 0 ? 1 : q.buffering;
    const uint32_t size = pixels * static_cast<uint32_t>(format_element_bytes(q.format)) * buffers;
    require_guest_range(call, q.size_out, 4);
    store_u32(mem, q.size_out, size);
    tnrx::os::store_out(mem, call, q.scale_out, 0);
}

// Writes eight bytes, so the range check covers 8. It has no test for a zero address; callers with
// optional outputs must make that test first.
void store_gpu_time(uint8_t* mem, const char* call, uint32_t address) {
    require_guest_range(call, address, 8);
    tnrx::ops::store_u64_words(mem, address, gx2_gpu_time());
}

}  // namespace

// Keeps an absolute deadline that moves by one period per call, so small delays in the caller do
// not add up. A deadline already past is pulled up to now, so missed periods are dropped rather
// than made up in a burst. With a 16 ms period and a deadline at 100, a call at 105 waits until
// 116, but a call at 130 returns at once and the next deadline is 146.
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
    // The sleep is outside the lock, so another thread can claim the following deadline meanwhile.
    gx2_sleep_until(wake);
}

void gx2_sleep_until(int64_t deadline) {
    for (int64_t now = gx2_now_ns(); now < deadline; now = gx2_now_ns()) {
        // Rounds up to whole milliseconds, so a remainder below 1 ms does not become a run of
        // zero-length sleeps: 1200000 ns gives 2 ms. One sleep is capped at a day, and the loop
        // goes on until the deadline has passed.
        const int64_t ms = std::min<int64_t>((deadline - now + 999999) / 1000000, 86400000);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

void gx2_calc_tv_size(uint8_t* mem, uint32_t mode, uint32_t format, uint32_t buffering, uint32_t size_out,
                      uint32_t scale_out) {
    static constexpr uint32_t kPixels[] = {307200, 414720, 921600, 921600, 2088960};
    store_size(mem, "GX2CalcTVSize", mode >= 1 && mode <= 5 ? kPixels[mode - 1] : 921600,
               {format, buffering, size_out, scale_out});
}

void gx2_calc_drc_size(uint8_t* mem, uint32_t /*mode*/, uint32_t format, uint32_t buffering,
                       uint32_t size_out, uint32_t scale_out) {
    store_size(mem, "GX2CalcDRCSize", 414720, {format, buffering, size_out, scale_out});
}

void gx2_set_tv_buffer(uint32_t buffer, uint32_t size, uint32_t mode, uint32_t format, uint32_t buffering) {
    if (!hle_state()->trace) return;
    std::fprintf(stderr, "  GX2SetTVBuffer(%08X, %X, mode %u, format %X, buffering %u)\n", buffer, size, mode,
                 format, buffering);
}

void gx2_set_swap_interval(uint32_t interval) { gx2().swap_interval.store(interval); }
uint32_t gx2_get_swap_interval() { return gx2().swap_interval.load(); }
uint32_t gx2_get_gpu_timeout() { return 10000; }
uint32_t gx2_calc_fetch_shader_size(uint32_t count) { return count * 32 + 128; }

// Fills the words at offsets 8, 12 and 16, and leaves the first eight bytes alone. The size must
// agree with gx2_calc_fetch_shader_size: 3 attributes give 224.
void gx2_init_fetch_shader(uint8_t* mem, uint32_t shader, uint32_t program, uint32_t count,
                           uint32_t attribs) {
    require_guest_range("GX2InitFetchShaderEx", shader, 20);
    store_u32(mem, shader + 8, count * 32 + 128);
    store_u32(mem, shader + 12, program);
    store_u32(mem, shader + 16, count);
    if (program == 0 || attribs == 0) return;
    // Widened before multiplying, so a huge count reaches the range checks unwrapped.
    const uint64_t bytes = uint64_t(count) * 32;
    require_guest_range("GX2InitFetchShaderEx", program, bytes);
    require_guest_range("GX2InitFetchShaderEx", attribs, bytes);
    // memmove, because the guest's two ranges may overlap.
    std::memmove(mem + program, mem + attribs, bytes);
}

uint32_t gx2_calc_ring_buffer_size(uint32_t size) { return size << 14; }

uint64_t gx2_get_last_submitted_time_stamp() { return gx2().timestamp.load(); }

void gx2_sample_bottom_gpu_cycle(uint8_t* mem, uint32_t out) {
    store_gpu_time(mem, "GX2SampleBottomGPUCycle", out);
}

void gx2_flush() { gx2().timestamp.fetch_add(1); }

bool gx2_draw_done() {
    gx2().timestamp.fetch_add(1);
    return true;
}

// With frame_pacing other than 0 this does not wait. Otherwise callers share one deadline, with a
// period of about 1/60 s.
void gx2_wait_for_vsync() {
    if (gx2().frame_pacing != 0) return;
    gx2().vsync_deadline.wait(16667000);
}

void gx2_get_swap_status(uint8_t* mem, uint32_t swap_count_out, uint32_t flip_count_out,
                         uint32_t last_flip_out, uint32_t last_vsync_out) {
    // Loaded once, so both counts agree even if a swap lands between the two stores.
    const uint32_t swaps = gx2().swap_count.load();
    tnrx::os::store_out(mem, "GX2GetSwapStatus", swap_count_out, swaps);
    tnrx::os::store_out(mem, "GX2GetSwapStatus", flip_count_out, swaps);
    if (last_flip_out != 0) store_gpu_time(mem, "GX2GetSwapStatus", last_flip_out);
    if (last_vsync_out != 0) store_gpu_time(mem, "GX2GetSwapStatus", last_vsync_out);
}

}  // namespace tnrx::gfx
