// A small GX2 world for tests: guest memory with a data area and a stack, the gx2
// handlers registered, and a renderer that records every call (and checks that each
// one runs under the GX2 lock, since the renderer has no lock of its own). Each test
// starts from a new OS state, GX2 state, draw state, display-list store and tiling
// apertures.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/gx2/display_list.h"
#include "gfx/gx2/draw_state_internal.h"
#include "gfx/gx2/gx2.h"
#include "gfx/gx2/gx2_handlers.h"
#include "gfx/gx2/gx2_setup_parse.h"
#include "gfx/gx2/gx2_state.h"
#include "gfx/surface/surface_handlers.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/hle/hle_registry.h"
#include "runtime/hle/hle_state.h"
#include "runtime/ops/ops_memory.h"
#include "tests/fixtures/hle_call.h"

namespace tnrx::test {

constexpr uint32_t kData = 0x10000000;      // 1 MiB of data
constexpr uint32_t kStackTop = 0x10200000;  // stack below, 1 MiB

struct RecordingRenderer : tnrx::gfx::Renderer {
    std::vector<std::string> calls;
    std::vector<tnrx::gfx::DrawState> states;
    std::vector<tnrx::gfx::DrawParams> params;
    // Per draw, the groups written since this renderer's own last draw (all for its first),
    // read from the front end's history as a renderer reads it.
    std::vector<uint32_t> written;
    tnrx::gfx::GroupWrites seen;
    std::vector<bool> draw_dump_flags;
    std::string draw_dump_text;
    tnrx::gfx::OutputImage output;
    bool unlocked_call = false;

    void note(const char* name) {
        calls.emplace_back(name);
        if (!tnrx::gfx::gx2_lock_held()) unlocked_call = true;
    }
    bool clear_color(const tnrx::gfx::SurfaceDesc&, const float*) override {
        note("clear_color");
        return true;
    }
    bool clear_depth_stencil(const tnrx::gfx::SurfaceDesc&, float, uint32_t, uint32_t) override {
        note("clear_depth_stencil");
        return true;
    }
    bool copy_surface(const tnrx::gfx::SurfaceDesc&, uint32_t, const tnrx::gfx::SurfaceDesc&,
                      uint32_t) override {
        note("copy_surface");
        return true;
    }
    bool scan_out(const tnrx::gfx::SurfaceDesc&, uint32_t) override {
        note("scan_out");
        return true;
    }
    void set_gamepad_view(uint32_t) override { note("set_gamepad_view"); }
    void draw(const tnrx::gfx::DrawState& s, const tnrx::gfx::DrawParams& p) override {
        note("draw");
        states.push_back(s);
        params.push_back(p);
        written.push_back(p.writes && !written.empty() ? p.writes->since(seen) : tnrx::gfx::kAllGroups);
        if (p.writes) seen = *p.writes;
    }
    tnrx::gfx::OutputImage end_frame() override {
        note("end_frame");
        return output;
    }
    bool read_presented_image(std::vector<uint8_t>& rgba, uint32_t& w, uint32_t& h) override {
        note("read_presented_image");
        w = 2;
        h = 1;
        rgba = {255, 0, 0, 255, 0, 0, 255, 255};
        return true;
    }
    bool read_render_target(uint32_t, std::vector<uint8_t>&, uint32_t&, uint32_t&) override {
        note("read_render_target");
        return false;
    }
    std::string statistics() override {
        note("statistics");
        return "renderer: recorded";
    }
    std::vector<std::pair<uint32_t, uint32_t>> render_targets() override {
        note("render_targets");
        return {};
    }
    void set_draw_dump(bool on) override {
        note("set_draw_dump");
        draw_dump_flags.push_back(on);
    }
    std::string take_draw_dump() override {
        note("take_draw_dump");
        return draw_dump_text;
    }
    size_t prewarm_pipelines(std::function<void(uint64_t, uint64_t)>) override { return 0; }
    void save_pipeline_cache() override { note("save_pipeline_cache"); }
    void set_effects(const tnrx::gfx::EffectSwitches&) override {}
    void set_texture_packs(bool) override {}
    void set_texture_dumping(bool) override {}
    uint64_t dumped_textures() override { return 0; }
};

class Gx2World : public ::testing::Test {
protected:
    GuestMemory memory;
    uint8_t* mem = memory.base;
    RecordingRenderer* renderer = nullptr;

    void SetUp() override {
        hle_os_state.renew();
        tnrx::gfx::gx2_globals.renew();
        tnrx::gfx::gx2_draw_records.renew();
        tnrx::gfx::display_list_store.renew();
        tnrx::gfx::renew_tiling_apertures();
        for (const char* name : {"TNRX_FPS", "TNRX_DUMP_FRAME", "TNRX_WATCH_TARGETS", "TNRX_GAMEPAD_VIEW"})
            unsetenv(name);
        ASSERT_TRUE(memory.commit_guest_range(kData, 0x200000));
        hle_state()->memory = &memory;
    }
    // The set-up without a presenter: pacing "game" unless TNRX_FPS says otherwise.
    void setup_gx2(bool with_renderer = true) {
        tnrx::gfx::gx2_setup(*hle_state());
        if (with_renderer) {
            auto r = std::make_unique<RecordingRenderer>();
            renderer = r.get();
            tnrx::gfx::gx2().renderer = std::move(r);
        }
    }
    static constexpr HleCall kGx2Call{.r1 = kStackTop - 0x100, .prefix = "gx2."};
    GuestContext ctx(std::initializer_list<uint32_t> args = {}) { return kGx2Call.record_words(args); }
    void call(const char* name, GuestContext c) { kGx2Call.run(name, c); }
    uint32_t call_r3(const char* name, GuestContext c) {
        kGx2Call.run(name, c);
        return c.r[3];
    }
    uint32_t word(uint32_t a) const { return tnrx::ops::load_u32(mem, a); }
    void set_word(uint32_t a, uint32_t v) { tnrx::ops::store_u32(mem, a, v); }
};

}  // namespace tnrx::test
