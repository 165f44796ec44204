// The HLE registrations and game patches of the start-up, in their fixed order (a later
// registration of a name replaces an earlier one, so the order decides which handler a
// name keeps), and the do-nothing handlers of the executable's static initialisers.
// Host main thread, after guest memory and the OS state exist, before any guest code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "boot/app_paths.h"
#include "boot/settings.h"
#include "fs/game_image.h"
#include "fs/overlay_fs.h"
#include "runtime/rpl_loader.h"

namespace tnrx::app {

// What the rows read and fill.
struct StartupLinks {
    const tnrx::boot::AppPaths& paths;
    const tnrx::boot::Settings& settings;
    const tnrx::fs::GameImage& game;
    tnrx::fs::OverlayFs& title_fs;  // lives in the entry's frame for the run
    bool headless;
    // Handed to the game patches; empty when the start-up has none to give. The input
    // layer's request to repeat the A button (0x8000) while held for 3000 ms:
    std::function<void()> button_repeat = {};
    // The debugging aids' arming of the memory watch (writes) on a guest address; the play
    // log gets it only when TNRX_PLAY_WATCH is exactly "1":
    std::function<void(uint32_t)> play_watch = {};
};

// One row: its place in the start-up order (1-29; the modules this build lacks have no
// row), the call it makes, and how.
struct GuestRegistration {
    int step;
    const char* call;
    void (*run)(StartupLinks& links);
};

// The rows in order.
std::span<const GuestRegistration> guest_registrations();

// Runs every row in order.
void run_guest_registrations(StartupLinks& links);

// The handler name of an import: the module less a final ".rpl" (when something is left
// before it), a point and the import's name.
std::string import_handler_name(const RplImport& import);

// Registers hle_nop under the handler name of every function import whose name begins
// with "__sti__"; after all other registrations, so these win.
void register_static_initialisers(const std::vector<RplImport>& imports);

}  // namespace tnrx::app
