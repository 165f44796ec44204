/*
 * Turns the command line into one of three runs: recording game paths in config.ini, opening the
 * window, or booting the game headless. The game paths are gathered and validated before the run
 * is chosen, and a missing or rejected game is not fatal there: its message travels in error until
 * an install prints it or prepare_headless receives it. A windowed run needs no game. Install and
 * headless runs share the tail, which reports the chosen game before leaving or starting it.
 */
#include "app/program_entry.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/guest_startup.h"
#include "boot/headless_start.h"
#include "app/launch_options.h"
#include "app/output_channel.h"
#include "app/windowed_start.h"
#include "boot/app_paths.h"
#include "boot/settings.h"
#include "fs/game_image.h"
#include "gfx/present/presenter.h"

namespace stdfs = std::filesystem;

namespace tnrx::app {
namespace {

constexpr const char* kNoGameText =
    "No game set up yet. Start without --headless to choose it, or run: tnrx --install "
    "<.wua or game folder>";

stdfs::path executable_path(const char* argv0) {
    std::error_code ec;
    stdfs::path self = stdfs::read_symlink("/proc/self/exe", ec);
    // A failed or empty link read falls back to argv[0], and a null argv[0] becomes an empty path
    // instead of a null string.
    return ec || self.empty() ? stdfs::path(argv0 ? argv0 : "") : self;
}

std::vector<stdfs::path> game_paths_in_use(const LaunchOptions& options,
                                        const tnrx::boot::AppPaths& paths) {
    // The first source with an entry wins and the lists are never merged: command line, then
    // config.ini, then the development lookup.
    if (!options.game_paths.empty()) return options.game_paths;
    std::vector<stdfs::path> games = tnrx::boot::config_game_paths(paths);
    if (!games.empty()) return games;
    return tnrx::boot::find_dev_game(paths);
}

// Windowed: the window and the device open, then the launcher would take over; the
// launcher is not part of this build, so the run ends there.
int windowed_start(const tnrx::boot::AppPaths& paths, const tnrx::boot::Settings& settings,
                   tnrx::gfx::Presenter& presenter) {
    if (!open_window(paths, settings, presenter)) return 1;
    std::fprintf(stderr, "this build has no launcher yet; start it with --headless\n");
    return 1;
}

}  // namespace

int vanteo_main(int argc, char** argv, const char* expected_sha1) {
    // Skips the program name; with argc 0 the offset is 0 too, so the range is empty instead of
    // starting past its end.
    const LaunchOptions options =
        parse_launch_options(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    // Every caller of dump validation (the start-up, the launcher's game choice) expects
    // the executable the linked translation was made from.
    tnrx::fs::DumpExpectation expectation;
    expectation.executable_sha1 = expected_sha1;
    // Has to come before validate_game_dump below, which is one of the callers that rely on it.
    tnrx::fs::set_dump_expectation(expectation);
    const tnrx::boot::AppPaths paths(executable_path(argc > 0 ? argv[0] : nullptr), options.data_dir);
    set_up_output_channel(paths.data_dir / "log.txt");
    tnrx::boot::Settings settings = tnrx::boot::load_settings(paths);
    std::printf("data folder: %s\n", paths.data_dir.string().c_str());

    const std::vector<stdfs::path> games = game_paths_in_use(options, paths);
    std::optional<tnrx::fs::GameImage> game;
    std::string error;
    if (games.empty()) {
        error = kNoGameText;
    } else {
        game = tnrx::fs::validate_game_dump(games, &error);
    }

    if (options.install) {
        if (!game) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        const stdfs::path config = tnrx::boot::config_ini_path(paths);
        std::string refused;
        if (!tnrx::boot::install_game_paths(paths, games, &refused)) {
            if (!refused.empty()) {
                std::fprintf(stderr, "game path refused: a config.ini line cannot hold a line break: %s\n",
                             refused.c_str());
            } else {
                std::fprintf(stderr, "cannot write %s\n", config.string().c_str());
            }
            return 1;
        }
        std::printf("installed: %s\n", config.string().c_str());
    }
    tnrx::gfx::Presenter presenter;
    if (!options.install && !options.headless) return windowed_start(paths, settings, presenter);

    // The game is moved from here, so later code reads selection.game; image refers into
    // selection, which stays alive until run_game returns.
    tnrx::boot::BootSelection selection = tnrx::boot::prepare_headless(paths, std::move(game), error);
    if (!selection.game) return 1;
    const tnrx::fs::GameImage& image = *selection.game;
    std::printf("game: base %s, update %s (v%u)\n", image.base.location.c_str(),
                image.update.tree ? image.update.location.c_str() : "merged", image.update.version);
    // Reached only with a usable selection, so an install can have written config.ini and still
    // have returned 1 above.
    if (options.install) return 0;
    return run_game(paths, image, settings, selection.shader_folder, options.headless, presenter);
}

}  // namespace tnrx::app
