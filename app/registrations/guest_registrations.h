// The HLE registrations and game patches of the start-up, in their fixed order (a later
// registration of a name replaces an earlier one, so the order decides which handler a
// name keeps), and the do-nothing handlers of the executable's static initialisers.
// Host main thread, after guest memory and the OS state exist, before any guest code.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "boot/app_paths.h"
#include "boot/settings.h"
#include "fs/game_image.h"
#include "fs/overlay_fs.h"
#include "runtime/loader/rpl_loader.h"

namespace tnrx::app {

// What the rows read and fill.
struct StartupLinks {
    const tnrx::boot::AppPaths& paths;
    const tnrx::boot::Settings& settings;
    const tnrx::fs::GameImage& game;
    tnrx::fs::OverlayFs& title_fs;  // lives in the entry's frame for the run
    bool headless;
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
