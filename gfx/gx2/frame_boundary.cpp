// GX2SwapScanBuffers: the end of a frame. Counts it, ends the renderer's frame, presents
// the picture, writes the frame dump when asked, arms the render-target watch, raises the
// exit request at the frame limit and holds the frame rate.
#include "gfx/gx2/frame_boundary.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#include "gfx/gx2/gx2_handlers.h"
#include "gfx/gx2/gx2_state.h"
#include "gfx/present/gamepad_view.h"
#include "gfx/present/presenter.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/hle/hle_state.h"
#include "platform/env_numbers.h"
#include "platform/env_vars.h"

namespace tnrx::gfx {
namespace {

void put16(std::FILE* f, uint32_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}
void put32(std::FILE* f, uint32_t v) {
    put16(f, v & 0xFFFF);
    put16(f, v >> 16);
}

void write_draws_text(const std::string& name, uint32_t n) {
    Gx2Globals& g = gx2();
    const std::string path = name + "_draws.txt";
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "frame dump: cannot write %s_draws.txt: %s\n", name.c_str(),
                     std::strerror(errno));
        return;
    }
    std::fprintf(f, "frame %u: %zu draws, TV image %ux%u\n", n, g.last_frame_draws.size(), g.cpu_tv_width,
                 g.cpu_tv_height);
    for (const std::string& line : g.last_frame_log) std::fprintf(f, "%s\n", line.c_str());
    std::fputs(g.last_draw_dump.c_str(), f);
    std::fputs(
        "#  mode count first inst idx  vs        vs_prog/size        ps        ps_prog/size        fetch     "
        "color0    depth     tex0      ntex attribs   viewport\n",
        f);
    int row = 0;
    for (const DrawSummary& d : g.last_frame_draws) {
        std::fprintf(
            f,
            "%-3d %4u %5u %5u %4u %3u  %08X  %08X/%-6X  %08X  %08X/%-6X  %08X  %08X  %08X  %08X  %4u %08X  "
            "%.0f,%.0f %.0fx%.0f\n",
            row++, d.mode, d.count, d.first, d.instances, d.indexed ? d.index_type : 0, d.vs, d.vs_program,
            d.vs_program_size, d.ps, d.ps_program, d.ps_program_size, d.fetch_shader, d.color0, d.depth,
            d.tex0, d.texture_count, d.attrib_mask, d.viewport[0], d.viewport[1], d.viewport[2],
            d.viewport[3]);
    }
    std::fclose(f);
    std::printf("dumped %s.bmp and %s_draws.txt\n", name.c_str(), name.c_str());
}

void dump_frame(uint32_t n, const OutputImage& output) {
    Gx2Globals& g = gx2();
    const std::string name = "build/frame_" + std::to_string(n);
    // The dump goes below the current folder, which need not have build/ yet; when the
    // folder cannot be made, writing the text reports it.
    std::error_code ec;
    std::filesystem::create_directory("build", ec);
    if (output.image != VK_NULL_HANDLE)
        g.renderer->read_presented_image(g.cpu_tv_image, g.cpu_tv_width, g.cpu_tv_height);
    if (g.renderer) g.last_draw_dump = g.renderer->take_draw_dump();
    if (!g.cpu_tv_image.empty()) write_bmp(name + ".bmp", g.cpu_tv_image, g.cpu_tv_width, g.cpu_tv_height);
    write_draws_text(name, n);
    const char* target = tnrx::env::value(tnrx::env::Var::dump_target);
    if (!g.renderer || !target) return;
    const uint32_t address = tnrx::env::read_u32(target, 16);
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;
    if (!g.renderer->read_render_target(address, pixels, width, height)) return;
    char path[64];
    std::snprintf(path, sizeof(path), "build/target_%08X.bmp", address);
    write_bmp(path, pixels, width, height);
    std::printf("dumped %s\n", path);
}

void end_frame_locked(uint32_t n) {
    Gx2Globals& g = gx2();
    HleOsState* os = hle_state();
    const Gx2Lock lock;
    std::swap(g.frame_draws, g.last_frame_draws);
    std::swap(g.frame_log, g.last_frame_log);
    g.frame_draws.clear();
    g.frame_log.clear();
    OutputImage output;
    if (g.renderer) {
        g.renderer->set_gamepad_view(gx2_gamepad_view());
        output = g.renderer->end_frame();
        if (n % 1800 == 0) g.renderer->save_pipeline_cache();
    }
    if (Presenter* presenter = os->presenter) {
        if (output.image != VK_NULL_HANDLE)
            presenter->present_image(output.image, output.width, output.height);
        else if (!g.cpu_tv_image.empty())
            presenter->present_pixels(g.cpu_tv_image.data(), g.cpu_tv_width, g.cpu_tv_height);
        else presenter->present_color(0.08f, 0.1f, 0.14f);
    }
    if (g.frame_dump_set.count(n)) dump_frame(n, output);
    if (!g.renderer) return;
    g.renderer->set_draw_dump(g.frame_dump_set.count(n + 1) != 0);
    if (!g.watch_targets) return;
    GuestMemory* memory = guest_memory();
    if (!memory) return;
    for (const auto& [address, size] : g.renderer->render_targets())
        memory->watch_guest_range(address, size, address);
}

struct PaceOnExit {
    ~PaceOnExit() { pace_frame(); }
};

}  // namespace

void write_bmp(const std::string& path, const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
    if (uint64_t(width) * height * 4 > rgba.size()) return;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    const uint32_t row = (width * 3 + 3) & ~3u;
    const uint32_t image = row * height;
    std::fwrite("BM", 1, 2, f);
    put32(f, image + 54);
    put16(f, 0);
    put16(f, 0);
    put32(f, 54);
    put32(f, 40);
    put32(f, width);
    put32(f, height);
    put16(f, 1);
    put16(f, 24);
    put32(f, 0);
    put32(f, image);
    for (int i = 0; i < 4; ++i) put32(f, 0);
    std::vector<uint8_t> line(row, 0);
    for (uint32_t y = height; y-- > 0;) {
        const uint8_t* src = rgba.data() + size_t(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x) {
            line[x * 3] = src[x * 4 + 2];
            line[x * 3 + 1] = src[x * 4 + 1];
            line[x * 3 + 2] = src[x * 4];
        }
        std::fwrite(line.data(), 1, row, f);
    }
    std::fclose(f);
}

bool gx2_frame_log_wanted() {
    const std::set<uint32_t>& dumps = gx2().frame_dump_set;
    if (dumps.empty()) return false;
    // The swap that ends this frame numbers it frame_count + 1.
    const HleOsState* os = hle_state();
    return os && dumps.count(os->frame_count.load() + 1) != 0;
}

int64_t pacing_period_ns(double pacing, uint32_t swap_interval) {
    // A rate so low that its period leaves the 64-bit clock's range waits a day per frame.
    if (pacing > 0) return static_cast<int64_t>(std::min(1e9 / pacing, 86400e9));
    return int64_t(swap_interval > 1 ? swap_interval : 1) * 16667000;
}

void pace_frame() {
    const double pacing = gx2().frame_pacing;
    if (pacing < 0) return;
    gx2().pacing_deadline.wait(pacing_period_ns(pacing, gx2().swap_interval.load()));
}

void gx2_swap_scan_buffers(GuestContext*, uint8_t*) {
    Gx2Globals& g = gx2();
    const PaceOnExit pace;  // last, also when an exception leaves, after the lock is gone
    g.swap_count.fetch_add(1);
    g.timestamp.fetch_add(1);
    HleOsState* os = hle_state();
    const uint32_t n = os->frame_count.fetch_add(1) + 1;
    end_frame_locked(n);
    if (os->exit_after_frames != 0 && n >= os->exit_after_frames) os->exit_requested.store(true);
}

}  // namespace tnrx::gfx
