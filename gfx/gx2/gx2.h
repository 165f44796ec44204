// The GX2 emulation's entry points for the start-up, the guest main thread, the launcher
// and the game patches. gx2_setup runs once on the host main thread before any guest
// thread; the others may be called from any thread (the lock each takes is noted).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gfx/renderer/effect_switches.h"

namespace tnrx {
struct HleOsState;
}  // namespace tnrx

namespace tnrx::gfx {

// Creates the renderer when the presenter has a Vulkan device, reads TNRX_DUMP_FRAME,
// TNRX_WATCH_TARGETS, TNRX_FPS and TNRX_GAMEPAD_VIEW, prints the pacing line and
// registers the gx2 handlers.
void gx2_setup(HleOsState& os);

void gx2_save_pipeline_cache();     // GX2 lock
void gx2_print_statistics();        // GX2 lock (taken to read, released to print)
std::string gx2_resource_counts();  // the renderer's, under the GX2 lock; empty without one
void gx2_prewarm_pipelines(std::function<void(uint64_t done, uint64_t total)> progress);  // GX2 lock
void gx2_set_effects(const EffectSwitches& effects);
void gx2_set_texture_packs(bool on);
void gx2_set_texture_dumping(bool on);
uint64_t gx2_dumped_texture_count();  // 0 without a renderer
void gx2_dump_next_frame();           // GX2 lock: dumps the first frame that begins after the call
void gx2_schedule_frame_dumps(int count, uint32_t step);  // GX2 lock

}  // namespace tnrx::gfx
