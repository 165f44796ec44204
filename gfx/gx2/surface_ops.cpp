// The four surface operations (colour and depth clears, surface copy, scan-out): each is
// logged for the frame, counted, timed and offered to the renderer, under the GX2 lock
// since the renderer has no lock of its own. When there is no renderer or it declines,
// the CPU path works on the surface in guest memory, outside the lock (the TV scan-out
// takes it again to fill the CPU TV image).
#include <cstdio>

#include "gfx/surface/cpu_surface.h"
#include "os/common/hle_trivial.h"

#include "gfx/gx2/gx2_handlers.h"
#include "gfx/gx2/gx2_state.h"

namespace tnrx::gfx {
namespace {

// Adds its own lifetime to a counter when it is destroyed, so early returns are timed too. The
// handlers declare it before taking the lock, so time spent waiting for the lock and in the
// renderer is included.
class ScopeTimer {
    std::atomic<uint64_t>& total_;
    int64_t start_ = gx2_now_ns();

public:
    explicit ScopeTimer(std::atomic<uint64_t>& total) : total_(total) {}
    ~ScopeTimer() { total_.fetch_add(static_cast<uint64_t>(gx2_now_ns() - start_)); }
};

// Call with the GX2 lock held, since it appends to the shared frame_log. Text beyond 159
// characters is cut by snprintf.
template <typename... Args>
void log_line(const char* format, Args... args) {
    if (!gx2_frame_log_wanted()) return;
    char line[160];
    std::snprintf(line, sizeof(line), format, args...);
    gx2().frame_log.emplace_back(line);
}

}  // namespace

void gx2_clear_color(uint8_t* mem, uint32_t buffer, float red, float green, float blue, float alpha) {
    const ScopeTimer timer(gx2().cpu_clear_ns);
    const SurfaceDesc desc = load_surface_desc(mem, buffer);
    // A surface without memory is dropped before it is logged or counted.
    if (desc.image_size == 0 || desc.image == 0) return;
    const float color[4] = {red, green, blue, alpha};
    {
        const Gx2Lock lock;
        log_line("clear color %08X (image %08X) %ux%u fmt %03X tile %u -> (%.3f %.3f %.3f %.3f)", buffer,
                 desc.image, desc.width, desc.height, desc.format, desc.tile_mode, color[0], color[1],
                 color[2], color[3]);
        gx2().clears.fetch_add(1);
        // A true result means that the renderer has done the clear, and guest memory is then left
        // as it was. The return also releases the lock.
        if (gx2().renderer && gx2().renderer->clear_color(desc, color)) return;
    }
    // The descriptor comes from guest memory, so the image range is checked before the host writes
    // through it. The renderer path does not pass here.
    tnrx::os::require_guest_range("GX2ClearColor", desc.image, desc.image_size);
    cpu_fill_color(mem + desc.image, desc.image_size, desc.format, color);
}

// Takes the same route as gx2_clear_color: the renderer first, then a range check and a fill in
// guest memory with the lock released.
void gx2_clear_depth_stencil(uint8_t* mem, uint32_t buffer, uint32_t stencil, uint32_t mode, float depth) {
    const ScopeTimer timer(gx2().cpu_clear_ns);
    const SurfaceDesc desc = load_surface_desc(mem, buffer);
    if (desc.image_size == 0 || desc.image == 0) return;
    {
        const Gx2Lock lock;
        if (gx2().renderer && gx2().renderer->clear_depth_stencil(desc, depth, stencil & 0xFF, mode)) return;
    }
    tnrx::os::require_guest_range("GX2ClearDepthStencilEx", desc.image, desc.image_size);
    cpu_fill_depth_stencil(mem + desc.image, desc.image_size, desc.format, depth, stencil, mode);
}

void gx2_copy_surface(uint8_t* mem, uint32_t source, uint32_t src_level, uint32_t src_slice,
                      uint32_t destination, uint32_t dst_level, uint32_t dst_slice) {
    const ScopeTimer timer(gx2().cpu_copy_ns);
    const SurfaceDesc src = load_surface_desc(mem, source);
    const SurfaceDesc dst = load_surface_desc(mem, destination);
    // Only level 0 to level 0 is handled. Other copies return here, before the counter and the
    // log, so surface_copies does not include them.
    if (src_level != 0 || dst_level != 0 || src.image == 0 || dst.image == 0) return;
    {
        const Gx2Lock lock;
        gx2().surface_copies.fetch_add(1);
        log_line("copy %08X %ux%u fmt %03X slice %u -> %08X %ux%u fmt %03X slice %u", src.image, src.width,
                 src.height, src.format, src_slice, dst.image, dst.width, dst.height, dst.format, dst_slice);
        if (gx2().renderer && gx2().renderer->copy_surface(src, src_slice, dst, dst_slice)) return;
    }
    // Runs after the block has released the lock, so a long copy does not hold up other users of
    // the GX2 state.
    cpu_copy_surface(mem, src, src_slice, dst, dst_slice);
}

// Target 1 is the TV and becomes renderer screen 0; target 4 is the GamePad and becomes screen 1.
// Other targets are ignored.
void gx2_scan_out(uint8_t* mem, uint32_t buffer, uint32_t target) {
    const ScopeTimer timer(gx2().cpu_scan_out_ns);
    const SurfaceDesc desc = load_surface_desc(mem, buffer);
    if (desc.image == 0 || desc.width == 0 || desc.height == 0) return;
    if (target != 1 && target != 4) return;
    {
        const Gx2Lock lock;
        if (gx2().renderer && gx2().renderer->scan_out(desc, target == 1 ? 0 : 1)) {
            if (target == 1)
                log_line("scan-out %08X (image %08X) %ux%u fmt %03X (GPU)", buffer, desc.image, desc.width,
                         desc.height, desc.format);
            else
                log_line("scan-out GamePad %08X (image %08X) %ux%u fmt %03X (GPU)", buffer, desc.image,
                         desc.width, desc.height, desc.format);
            return;
        }
    }
    if (target != 1) return;  // no CPU path for the GamePad
    // The surface is read into a local buffer without the lock, as this needs only guest memory
    // and the descriptor copy. If the read fails, the previous TV image stays.
    std::vector<uint8_t> linear;
    CpuLevel level;
    if (!cpu_read_level0(mem, desc, 0, linear, level)) return;
    // Held to the end of the function, so that the pixels, width and height change together for a
    // reader that takes the same lock.
    const Gx2Lock lock;
    log_line("scan-out %08X %ux%u fmt %03X tile %u pitch %u swizzle %X", buffer, desc.width, desc.height,
             desc.format, desc.tile_mode, desc.pitch, desc.swizzle);
    convert_to_rgba(linear.data(), level, desc.format, gx2().cpu_tv_image);
    gx2().cpu_tv_width = level.width;
    gx2().cpu_tv_height = level.height;
}

}  // namespace tnrx::gfx
