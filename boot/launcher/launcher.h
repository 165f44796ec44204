// Vanteo's interface on screen: the title screen before the game, then an overlay that
// opens over the game on F1, F2 or a controller's menu button and shows toasts. Built
// once for a windowed run after the presenter opened; every operation but post_message
// belongs to the host main thread. The constructor installs the overlay callback in the
// presenter, the destructor removes it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boot/app_paths.h"
#include "boot/launcher/frame_layout.h"
#include "boot/launcher/launcher_state.h"
#include "boot/settings.h"
#include "fs/game_image.h"
#include "gfx/present/presenter.h"

namespace tnrx::boot {

// What the start-up tells the launcher on each frame.
struct LauncherFrameInfo {
    bool in_game = false;
    bool picture_shown = false;
    uint64_t pipelines_done = 0;
    uint64_t pipelines_total = 0;
    bool game_entered = false;
};

class Launcher {
public:
    struct Impl;

    Launcher(const AppPaths& paths, tnrx::gfx::Presenter& presenter,
             std::vector<std::filesystem::path> game_paths, std::optional<tnrx::fs::GameImage> game,
             std::string error_text, Settings settings, bool show_title);
    ~Launcher();
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    void toggle_page(LauncherPage page);
    void toggle_settings();
    void toggle_mods();
    void close_overlay();
    bool captures_input() const;
    bool ready_to_start() const;
    // Only after ready_to_start: a copy of the game; the launcher keeps its own.
    tnrx::fs::GameImage take_game();
    Settings& settings();
    std::filesystem::path shader_folder() const;

    void handle_event(const SDL_Event& event);
    // False when the user chose QUIT.
    bool frame(const LauncherFrameInfo& info);
    void post_message(std::string text);  // any thread
    void show_toast(std::string text);

    // For tests and the status line.
    LauncherState state() const;
    LauncherPage page() const;
    int32_t settings_tab() const;
    const std::string& toast_text() const;
    const std::string& error_text() const;
    const std::vector<std::filesystem::path>& game_paths() const;
    bool has_game() const;
    bool keyboard_open() const;
    bool capture_active() const;
    // Where the last GUI frame drew its panel, controls and texts.
    const FrameLayout& frame_layout() const;
    // The steady clock (ns) that times a binding capture; tests pass their own.
    void set_clock(int64_t (*now_ns)());

private:
    std::unique_ptr<Impl> impl_;
};

// The steady clock in nanoseconds: the launcher's animations and toasts count in it.
int64_t launcher_now_ns();
// The path a UTF-8 text names.
std::filesystem::path path_from_utf8(const char* text);

}  // namespace tnrx::boot
