#include "app/entry/program_entry.h"

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "app/main_loop/current_launcher.h"
#include "app/main_loop/end_signals.h"
#include "app/startup/guest_startup.h"
#include "app/startup/headless_open.h"
#include "app/startup/leftover_sweep.h"
#include "app/startup/refusal_window.h"
#include "app/main_loop/sdl_event_hook.h"
#include "app/main_loop/timed_actions.h"
#include "boot/headless_start.h"
#include "app/options/launch_options.h"
#include "app/entry/output_channel.h"
#include "app/entry/title_expectation.h"
#include "app/entry/validation_report.h"
#include "app/startup/windowed_start.h"
#include "boot/app_paths.h"
#include "boot/launcher/launcher.h"
#include "boot/launcher/settings/effect_switches.h"
#include "boot/settings.h"
#include "boot/ui/ui_sounds.h"
#include "os/audio/ax_output.h"
#include "os/thread/guest_exit.h"
#include "fs/game_image.h"
#include "game/effects/effect_toggles.h"
#include "game/title.h"
#include "input/input_overlay.h"
#include "gfx/present/presenter.h"
#include "gfx/renderer/pipeline_files/pipeline_files_check.h"
#include "platform/executable_path.h"
#include "platform/file_write.h"
#include "platform/gone_reader.h"
#include "platform/text_format.h"

namespace stdfs = std::filesystem;

namespace tnrx::app {
namespace {

// The name the user started the program by, for messages that tell a command to type.
std::string program_name(const char* argv0) {
    const std::string base = argv0 ? stdfs::path(argv0).filename().string() : std::string();
    return base.empty() ? "vanteo" : base;
}

// install: the user asked --install, which has no launcher to choose the game in.
std::string no_game_text(const std::string& program, bool install) {
    if (install)
        return "No game set up yet: --install needs the game's path: " + program +
               " --install <.wua or game folder>";
    return "No game set up yet. Start without --headless to choose it, or run: " + program +
           " --install <.wua or game folder>";
}

// The user's paths and words, as every line that reaches the terminal or log.txt shows them.
std::string shown(const std::string& text) { return tnrx::platform::escaped_for_report(text); }

// The game paths of the command line, else config.ini's game lines (kept in *from_config,
// for reports that name the line), else the development layout's dump.
std::vector<stdfs::path> game_paths_in_use(const LaunchOptions& options, const tnrx::boot::AppPaths& paths,
                                           std::vector<tnrx::boot::ConfigGameLine>* from_config) {
    if (!options.game_paths.empty()) return options.game_paths;
    *from_config = tnrx::boot::config_game_lines(paths);
    if (!from_config->empty()) return tnrx::boot::game_paths_of(*from_config);
    return tnrx::boot::find_dev_game(paths);
}

void print_game_line(const tnrx::fs::GameImage& image) {
    std::printf("game: base %s, update %s (v%u)\n", shown(image.base.location).c_str(),
                image.update.tree ? shown(image.update.location).c_str() : "merged", image.update.version);
}

// A headless run that stops before its game (no dump, no shaders, an executable that does
// not load) never uses the device its thread is opening: the process ends here instead of
// waiting for the driver only to tear the device down again. Output is unbuffered, and
// nothing of the guest run exists yet that its end hooks would not take care of.
int stop_before_game(const std::optional<HeadlessOpen>& opening, int code) {
    if (opening) tnrx::os::end_process(code);
    return code;
}

// Windowed: the window and the device open, the launcher until it hands over the game,
// then the game with the launcher as its overlay. The launcher, the entry's, lives for
// the whole run: the game's run ends the process without returning here.
int windowed_start(const tnrx::boot::AppPaths& paths, tnrx::boot::Settings& settings,
                   tnrx::gfx::Presenter& presenter, const std::vector<stdfs::path>& games,
                   std::optional<tnrx::fs::GameImage>& game, const std::string& error,
                   const std::string& report, bool play, const std::string& program,
                   std::unique_ptr<tnrx::boot::Launcher>& launcher) {
    // The launcher shows the refusal in its window; the terminal is told too, as a headless
    // start tells it, so a mistyped path is plain from where the program was started.
    if (!game && !games.empty()) std::fprintf(stderr, "%s\n", report.c_str());
    if (!open_window(paths, settings, presenter, program)) return 1;
    // The game's sound comes first where the back end has a single device.
    tnrx::os::set_audio_device_yield(tnrx::boot::ui::yield_ui_sounds);
    tnrx::boot::set_effect_toggles_sink(tnrx::game::set_effect_toggles);
    launcher = std::make_unique<tnrx::boot::Launcher>(paths, presenter, games, std::move(game), error,
                                                      settings, !play);
    set_current_launcher(launcher.get());
    presenter.event_hook = on_sdl_event;
    const auto end_before_game = [&](int code) {
        set_current_launcher(nullptr);
        presenter.event_hook = nullptr;
        launcher.reset();
        return code;
    };
    while (!launcher->ready_to_start()) {
        run_timed_actions(presenter, paths);
        // SIGHUP ends the launcher as SDL's quit on SIGINT and SIGTERM does.
        if (!presenter.pump_events() || end_signal() != 0) return end_before_game(0);
        if (!launcher->frame({})) return end_before_game(0);
        tnrx::input::update_input_overlay();
        presenter.present_color(0, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    const tnrx::fs::GameImage image = launcher->take_game();
    settings = launcher->settings();
    const stdfs::path shader_folder = launcher->shader_folder();
    print_game_line(image);
    return run_game(paths, image, settings, shader_folder, presenter, nullptr);
}

}  // namespace

int vanteo_main(int argc, char** argv, const char* expected_sha1) {
    const LaunchOptions options =
        parse_launch_options(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    // Every caller of dump validation (the start-up, the launcher's game choice) expects
    // the executable the linked translation was made from.
    tnrx::fs::set_dump_expectation(title_dump_expectation(tnrx::game::kTitle, expected_sha1));
    const tnrx::boot::AppPaths paths(tnrx::platform::executable_path(argc > 0 ? argv[0] : nullptr),
                                     options.data_dir);
    set_up_output_channel(paths.data_dir / "log.txt");
    // Output that went to a reader that has gone is told when the process ends too.
    tnrx::os::add_process_end_hook(tnrx::platform::flush_and_tell_gone_readers);
    // --install never runs the game: its signals keep their default action.
    if (!options.install) watch_end_signals(options.headless ? EndSignals::headless : EndSignals::windowed);
    if (const std::string unknown = unknown_options_line(options); !unknown.empty())
        std::fprintf(stderr, "%s\n", unknown.c_str());
    for (const std::string& lacking : lacking_value_lines(options))
        std::fprintf(stderr, "%s\n", lacking.c_str());
    // Nothing of the run could be kept, and every later write would fail on its own with a
    // reason that hides this one: the run stops here, whether a window was asked for or not.
    if (const std::string refusal = tnrx::boot::data_folder_refusal(paths); !refusal.empty()) {
        std::fprintf(stderr, "%s\n", refusal.c_str());
        // A windowed start whose output reaches nobody says it in a window instead.
        if (!options.headless && !options.install) show_refusal_window(refusal);
        return kExitDataFolderUnusable;
    }
    tnrx::boot::Settings settings = tnrx::boot::load_settings(paths);
    tnrx::gfx::Presenter presenter;
    // Destroyed before the presenter when the entry returns before the game runs.
    std::unique_ptr<tnrx::boot::Launcher> launcher;
    // A headless run opens its presenter while the dump is checked and the executable loads.
    std::optional<HeadlessOpen> opening;
    if (options.headless && !options.install) opening.emplace(presenter);
    std::printf("data folder: %s\n", shown(paths.data_dir.string()).c_str());
    // Once, here: each write that fails later tells its own file as well.
    if (const std::string read_only = tnrx::boot::data_folder_read_only_line(paths); !read_only.empty())
        std::fprintf(stderr, "%s\n", read_only.c_str());

    const std::string program = program_name(argc > 0 ? argv[0] : nullptr);
    std::vector<tnrx::boot::ConfigGameLine> config_lines;
    const std::vector<stdfs::path> games = game_paths_in_use(options, paths, &config_lines);
    std::optional<tnrx::fs::GameImage> game;
    std::string error;
    if (games.empty()) {
        error = no_game_text(program, options.install);
    } else {
        game = tnrx::fs::validate_game_dump(games, &error);
    }
    // What the terminal is told of a refusal (the launcher shows validation's own text).
    const std::string report =
        validation_report(games, error, config_lines, tnrx::boot::config_ini_path(paths));

    if (options.install) {
        if (!game) {
            std::fprintf(stderr, "%s\n", report.c_str());
            return 1;
        }
        // What killed rewrites left (an earlier --install cut short among them): an install
        // never starts the game, whose start would otherwise be the one to remove them.
        remove_start_leftovers(paths);
        const stdfs::path config = tnrx::boot::config_ini_path(paths);
        std::string refused;
        tnrx::platform::WriteError failure;
        if (!tnrx::boot::install_game_paths(paths, games, &refused, &failure)) {
            if (!refused.empty()) {
                std::fprintf(stderr, "game path refused: a config.ini line cannot hold a line break: %s\n",
                             shown(refused).c_str());
            } else {
                std::fprintf(stderr, "%s\n", shown(tnrx::platform::cannot_write_line(failure)).c_str());
            }
            return 1;
        }
        std::printf("installed: %s\n", shown(config.string()).c_str());
    }
    if (!options.install && !options.headless)
        return windowed_start(paths, settings, presenter, games, game, error, report, options.play, program,
                              launcher);

    tnrx::boot::BootSelection selection = tnrx::boot::prepare_headless(paths, std::move(game), report);
    if (!selection.game) return stop_before_game(opening, 1);
    const tnrx::fs::GameImage& image = *selection.game;
    print_game_line(image);
    if (options.install) {
        // A cache that could not be written whole is no install: every start would prepare
        // it again. The first start keeps its pipelines beside the shaders: something there
        // it can neither read nor replace makes an install that did not make the caches ready.
        const std::string refusal = tnrx::gfx::pipeline_files_refusal(selection.shader_folder.parent_path());
        if (!refusal.empty()) std::fprintf(stderr, "%s\n", refusal.c_str());
        return selection.cache_unwritable || !refusal.empty() ? 1 : 0;
    }
    if (const std::string shots = headless_shot_line(); !shots.empty())
        std::fprintf(stderr, "%s\n", shots.c_str());
    const int code =
        run_game(paths, image, settings, selection.shader_folder, presenter, opening ? &*opening : nullptr);
    return stop_before_game(opening, code);
}

}  // namespace tnrx::app
