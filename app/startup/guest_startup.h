// The guest start-up: from a validated game image to a running game. Loads and maps the
// executable, commits the fixed regions, sets up the OS state, makes the registrations
// in their order, prepares the main context, hands the guest the presenter (its headless
// open ended here, already open windowed) and starts the guest main thread, then runs
// the host main loop. Host main thread. Returns 1 for an error before the game runs;
// once the game runs the process ends inside (with _exit) and this never returns.
#pragma once

#include <filesystem>

#include "boot/app_paths.h"
#include "boot/settings.h"
#include "fs/game_image.h"
#include "gfx/present/presenter.h"

namespace tnrx::app {

class HeadlessOpen;

// headless_open: a headless run, its presenter's open already under way (headless_open.h);
// null: a windowed run.
int run_game(const tnrx::boot::AppPaths& paths, const tnrx::fs::GameImage& game,
             const tnrx::boot::Settings& settings, const std::filesystem::path& shader_folder,
             tnrx::gfx::Presenter& presenter, HeadlessOpen* headless_open);

}  // namespace tnrx::app
