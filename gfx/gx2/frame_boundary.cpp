// GX2SwapScanBuffers: the end of a frame. Counts it, ends the renderer's frame, presents
// the picture, writes the frame dump when asked, arms the render-target watch, raises the
// exit request at the frame limit and holds the frame rate.
#include "gfx/gx2/frame_boundary.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "platform/file_write.h"
#include "platform/text_format.h"

namespace tnrx::gfx {
namespace {

// Bytes go out low first by shifting, so the file comes out little-endian, as BMP requires,
// whatever the host's byte order. 0x1234 is appended as 34 12, and bits above the low 16 are
// dropped.
void put16(std::string& b, uint32_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first, which keeps the whole value little-endian: 54 becomes 36 00 00 00.
void put32(std::string& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Reads the last_ lists, so it must run under the GX2 lock, after end_frame_locked has swapped the
// finished frame into them and dump_frame has fetched last_draw_dump. The idx column shows 0 for a
// draw without indices.
std::string draws_text(uint32_t n) {
    Gx2Globals& g = gx2();
    std::string text;
    tnrx::platform::append_format(text, "frame %u: %zu draws, TV image %ux%u\n", n, g.last_frame_draws.size(),
                                  g.cpu_tv_width, g.cpu_tv_height);
    for (const std::string& line : g.last_frame_log) text += line + "\n";
    text += g.last_draw_dump;
    text +=
        "#  mode count first inst idx  vs        vs_prog/size        ps        ps_prog/size        fetch     "
        "color0    depth     tex0      ntex attribs   viewport\n";
    int row = 0;
    for (const DrawSummary& d : g.last_frame_draws) {
        tnrx::platform::append_format(
            text,
            "%-3d %4u %5u %5u %4u %3u  %08X  %08X/%-6X  %08X  %08X/%-6X  %08X  %08X  %08X  %08X  %4u %08X  "
            "%.0f,%.0f %.0fx%.0f\n",
            row++, d.mode, d.count, d.first, d.instances, d.indexed ? d.index_type : 0, d.vs, d.vs_program,
            d.vs_program_size, d.ps, d.ps_program, d.ps_program_size, d.fetch_shader, d.color0, d.depth,
            d.tex0, d.texture_count, d.attrib_mask, d.viewport[0], d.viewport[1], d.viewport[2],
            d.viewport[3]);
    }
    return text;
}

// One line per failed dump, and no "dumped" line for it.
bool told(const tnrx::platform::WriteError& failure) {
    // True means failure, so a caller can write "if (told(...)) return;" around each step of the
    // dump.
    if (!failure) return false;
    std::fprintf(stderr, "frame dump: %s\n",
                 tnrx::platform::escaped_for_report(tnrx::platform::cannot_write_line(failure)).c_str());
    return true;
}

// Called by end_frame_locked with the GX2 lock held. An image in output implies a renderer, since
// only its end_frame supplies one; that is why the first read below does not test g.renderer.
void dump_frame(uint32_t n, const OutputImage& output) {
    Gx2Globals& g = gx2();
    const std::string name = "build/frame_" + std::to_string(n);
    // Replaces the CPU TV image and its size, so it has to come before write_bmp and before
    // draws_text, which prints that size.
    if (output.image != VK_NULL_HANDLE)
        g.renderer->read_presented_image(g.cpu_tv_image, g.cpu_tv_width, g.cpu_tv_height);
    if (g.renderer) g.last_draw_dump = g.renderer->take_draw_dump();
    // The dump goes below the current folder, which need not have build/ yet. The files of
    // a frame are one dump: the first that cannot be written ends it, told once.
    if (told(tnrx::platform::make_folders("build"))) return;
    // With neither a presented image nor a CPU one, only the text file is written.
    const bool picture = !g.cpu_tv_image.empty();
    if (picture && told(write_bmp(name + ".bmp", g.cpu_tv_image, g.cpu_tv_width, g.cpu_tv_height))) return;
    if (told(tnrx::platform::write_file(name + "_draws.txt", draws_text(n)))) return;
    if (picture) std::printf("dumped %s.bmp and %s_draws.txt\n", name.c_str(), name.c_str());
    else std::printf("dumped %s_draws.txt\n", name.c_str());
    const char* target = tnrx::env::value(tnrx::env::Var::dump_target);
    if (!g.renderer || !target) return;
    // The address is read as hexadecimal. The file name holds it but not the frame number, so a
    // later dumped frame writes to the same path.
    const uint32_t address = tnrx::env::read_u32(target, 16);
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0;
    if (!g.renderer->read_render_target(address, pixels, width, height)) return;
    char path[64];
    std::snprintf(path, sizeof(path), "build/target_%08X.bmp", address);
    if (told(write_bmp(path, pixels, width, height))) return;
    std::printf("dumped %s\n", path);
}

void end_frame_locked(uint32_t n) {
    Gx2Globals& g = gx2();
    HleOsState* os = hle_state();
    // Held to the end of the function, across presenting and dumping, because the lists, the CPU
    // TV image and the dump set are all guarded by it.
    const Gx2Lock lock;
    // Swapping and then clearing hands the finished frame to the last_ lists and reuses the older
    // vectors' storage for the next frame. Clearing before the swap would lose the frame the dump
    // is about to print.
    std::swap(g.frame_draws, g.last_frame_draws);
    std::swap(g.frame_log, g.last_frame_log);
    g.frame_draws.clear();
    g.frame_log.clear();
    OutputImage output;
    if (g.renderer) {
        g.renderer->set_gamepad_view(gx2_gamepad_view());
        output = g.renderer->end_frame();
        // Saves at frames 1800, 3600 and so on, which is every 30 seconds at 60 frames per second.
        if (n % 1800 == 0) g.renderer->save_pipeline_cache();
    }
    if (Presenter* presenter = os->presenter) {
        // The renderer's image comes first, then the picture made on the CPU, and a plain colour
        // when there is neither.
        if (output.image != VK_NULL_HANDLE)
            presenter->present_image(output.image, output.width, output.height);
        else if (!g.cpu_tv_image.empty())
            presenter->present_pixels(g.cpu_tv_image.data(), g.cpu_tv_width, g.cpu_tv_height);
        else presenter->present_color(0.08f, 0.1f, 0.14f);
    }
    if (g.frame_dump_set.count(n)) dump_frame(n, output);
    if (!g.renderer) return;
    // Armed one frame ahead, because the draws of frame n + 1 start once this swap is over. With
    // only 120 in the set, swap 119 turns it on and swap 120 takes the dump and turns it off.
    g.renderer->set_draw_dump(g.frame_dump_set.count(n + 1) != 0);
    if (!g.watch_targets) return;
    GuestMemory* memory = guest_memory();
    if (!memory) return;
    for (const auto& [address, size] : g.renderer->render_targets())
        memory->watch_guest_range(address, size, address);
}

// Paces from a destructor, so the wait happens on return and on an exception alike. It belongs in
// the caller of end_frame_locked: sleeping inside would keep that function's lock from other
// threads for the whole wait.
struct PaceOnExit {
    ~PaceOnExit() { pace_frame(); }
};

}  // namespace

tnrx::platform::WriteError write_bmp(const std::string& path, const std::vector<uint8_t>& rgba,
                                     uint32_t width, uint32_t height) {
    // The product is taken in 64 bits: 65536 x 16384 x 4 is 2^32, which 32 bits would turn into 0
    // and let through.
    if (uint64_t(width) * height * 4 > rgba.size()) return {path, EINVAL};
    // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 and gets 16, width 4 needs
    // exactly 12.
    const uint32_t row = (width * 3 + 3) & ~3u;
    const uint32_t image = row * height;
    std::string b;
    b.reserve(54 + size_t(image));
    b += "BM";
    // The 54 is the 14-byte file header plus the 40-byte info header. A 2 x 2 picture has rows of
    // 8 bytes, 16 bytes of pixels and a file size of 70.
    put32(b, image + 54);
    put16(b, 0);
    put16(b, 0);
    put32(b, 54);
    put32(b, 40);
    put32(b, width);
    // A positive height tells readers that the bottom row is stored first, which the row loop
    // below must match.
    put32(b, height);
    put16(b, 1);
    put16(b, 24);
    put32(b, 0);
    put32(b, image);
    for (int i = 0; i < 4; ++i) put32(b, 0);
    // Reused for each row; the pixel loop writes only the first width * 3 bytes, so the padding
    // stays zero.
    std::string line(row, '\0');
    // Counts from height - 1 down to 0 without the unsigned index wrapping inside the body; a
    // height of 0 skips the loop.
    for (uint32_t y = height; y-- > 0;) {
        const uint8_t* src = rgba.data() + size_t(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x) {
            // BMP stores blue, green, red, so the first and third channels trade places.
            line[x * 3] = static_cast<char>(src[x * 4 + 2]);
            line[x * 3 + 1] = static_cast<char>(src[x * 4 + 1]);
            line[x * 3 + 2] = static_cast<char>(src[x * 4]);
        }
        b += line;
    }
    return tnrx::platform::write_file(path, b);
}

bool gx2_frame_log_wanted() {
    const std::set<uint32_t>& dumps = gx2().frame_dump_set;
    if (dumps.empty()) return false;
    // The swap that ends this frame numbers it frame_count + 1.
    const HleOsState* os = hle_state();
    // While frame 120 is being built the counter holds 119, so the 1 added here gives the same
    // number gx2_swap_scan_buffers will pass to dump_frame.
    return os && dumps.count(os->frame_count.load() + 1) != 0;
}

// A pacing of 60 gives 16,666,666 ns, the fraction cut off. A pacing of 0 with swap interval 2
// gives 33,334,000 ns, and interval 0 counts as 1. Unlimited pacing is handled by pace_frame and
// does not reach this.
int64_t pacing_period_ns(double pacing, uint32_t swap_interval) {
    // A rate so low that its period leaves the 64-bit clock's range waits a day per frame.
    if (pacing > 0) return static_cast<int64_t>(std::min(1e9 / pacing, 86400e9));
    // Widened before multiplying, as intervals from 258 up would pass 32 bits.
    return int64_t(swap_interval > 1 ? swap_interval : 1) * 16667000;
}

void pace_frame() {
    const double pacing = gx2().frame_pacing;
    if (pacing < 0) return;
    // The interval is read anew each frame, so a change by the game applies from the next wait.
    // The deadline has its own mutex and needs no GX2 lock.
    gx2().pacing_deadline.wait(pacing_period_ns(pacing, gx2().swap_interval.load()));
}

void gx2_swap_scan_buffers(GuestContext*, uint8_t*) {
    Gx2Globals& g = gx2();
    const PaceOnExit pace;  // last, also when an exception leaves, after the lock is gone
    g.swap_count.fetch_add(1);
    g.timestamp.fetch_add(1);
    HleOsState* os = hle_state();
    // fetch_add returns the old count, so the first frame is number 1.
    const uint32_t n = os->frame_count.fetch_add(1) + 1;
    end_frame_locked(n);
    // A limit of 0 means none. The request is only a flag, raised after the frame has been
    // presented and dumped, and raised again by any later swap.
    if (os->exit_after_frames != 0 && n >= os->exit_after_frames) os->exit_requested.store(true);
}

}  // namespace tnrx::gfx
