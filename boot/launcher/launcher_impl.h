// The launcher's private state, shared by its operations and its frame; the pages keep
// their own state and are called with what they show. The mutexes guard what other
// threads reach: chosen paths (the file dialog's callback), messages (any thread) and the
// draw snapshot (the presenting thread inside the overlay callback).
#pragma once

#include <imgui.h>

#include <array>
#include <bitset>
#include <memory>
#include <mutex>

#include "boot/launcher/launcher.h"
#include "boot/launcher/keyboard/onscreen_keyboard.h"
#include "boot/launcher/mods/quest_packs.h"
#include "boot/launcher/press_latch.h"
#include "boot/launcher/settings/settings_window.h"
#include "boot/launcher/status_line.h"
#include "boot/launcher/title_screen.h"
#include "boot/launcher/window_seen.h"
#include "boot/shader_job.h"
#include "boot/ui/file_dialog.h"
#include "boot/ui/folder_opener.h"
#include "boot/ui/gui_texture.h"
#include "boot/ui/ui_fonts.h"
#include "boot/ui/widgets.h"
#include "gfx/imgui/imgui_renderer.h"

namespace tnrx::boot {

struct Launcher::Impl {
    const AppPaths* paths = nullptr;
    tnrx::gfx::Presenter* presenter = nullptr;
    SDL_Window* window = nullptr;
    std::vector<std::filesystem::path> game_paths;
    std::optional<tnrx::fs::GameImage> game;
    std::string error_text;
    Settings settings;
    // What config.ini holds, so what the next start reads: `settings` once a save of them
    // succeeded. A change that could not be written stays pending in the settings window.
    Settings saved_settings;
    Settings settings_at_start;
    // The window as the last frame saw it, and the size taken from it into window_size
    // (that size alone does not light Apply: the next save keeps it).
    WindowSeen window_seen;
    std::string followed_window_size;
    // The game paths config.ini holds: game_paths once written there.
    std::vector<std::filesystem::path> saved_game_paths;
    std::vector<std::filesystem::path> game_paths_at_start;
    std::filesystem::path shader_folder;
    PageState pages;
    QuestPacks quests;
    bool show_title = true;
    bool game_taken = false;
    bool job_running = false;
    bool shaders_refused = false;  // the last job wrote no shader: the game is not handed over
    // The paths last chosen held no game while the game taken before runs on.
    bool earlier_game_kept = false;
    ui::PathQueue path_queue;
    std::unique_ptr<ui::FileDialog> dialog;
    ui::FolderOpener folder_opener;  // the quest folder's "Open"; a failure becomes a toast
    float display_scale = 1.0f;
    ui::UiFonts fonts;
    ImGuiContext* gui = nullptr;
    tnrx::gfx::ImguiRenderer renderer;
    bool renderer_ready = false;
    // The launcher's pictures: their sampler and the textures by path.
    VkSampler sampler = VK_NULL_HANDLE;
    std::unique_ptr<ui::PictureCache> pictures;
    std::mutex draw_mutex;
    ImDrawData* draw_snapshot = nullptr;
    int64_t opened_ns = 0;
    ImGuiID last_focus_id = 0;
    // A page opened by TNRX_LAUNCHER_OPEN or by a page toggle shows its first row's focus,
    // as a page chosen on the title's menu does: no navigation may have come before it
    // that would show the focus.
    bool show_opening_focus = false;
    std::string toast_text;
    int64_t toast_until_ns = 0;
    // Texture dumping: switched on by the settings page; the frame toasts the count since then.
    bool dump_textures = false;
    uint64_t dump_count_start = 0, dump_count_seen = 0;
    bool toast_visible = false;
    std::mutex message_mutex;
    std::vector<std::string> messages;
    bool quit_requested = false;
    // Input for the GUI, held between events and applied at each frame: the left stick's
    // strengths, the controller's buttons as navigation inputs, and the keys with the
    // Start key (a controller button bound to the game's +). A press released before the
    // next frame still reaches it (PressLatch).
    std::array<float, ImGuiNavInput_COUNT> nav_inputs{};
    PressLatch<ImGuiNavInput_COUNT> nav_buttons;
    PressLatch<sizeof(ImGuiIO::KeysDown) / sizeof(bool)> keys;
    // Ctrl was held at the key's last press: Ctrl+Enter applies even when Ctrl is up again
    // by the frame that shows the Enter.
    std::bitset<sizeof(ImGuiIO::KeysDown) / sizeof(bool)> ctrl_at_press;
    bool ctrl_lent = false;  // io.KeyCtrl was set for the last frame's press only
    float margin = 0, content_bottom = 0, status_y = 0, hint_y = 0, menu_top = 0;
    // What the current GUI frame drew where; the title's texts keep clear of the panel.
    FrameLayout layout;
    int64_t (*clock)() = launcher_now_ns;  // tests replace it to time out a capture

    // The pages, each with its own state.
    TitleScreen title;
    SettingsWindow settings_window;
    OnscreenKeyboard keyboard;

    // Its destructor waits for a running job; the job reads only its own copy of the game.
    ShaderJob job;

    void apply(const PageEffect& effect);
    void show_toast(std::string text);
    // Shows the file (or folder) dialog for a game; false, with a toast that says how to
    // choose instead, when no dialog could be shown.
    bool open_game_dialog(bool folder);
    // Starts the shader job when a game is held, none runs and the cache is stale.
    void start_shader_job_if_needed();
    void drop_snapshot();
    // Saves `settings` to config.ini; a failure is told (stderr and the toast) and leaves
    // saved_settings as they were. True when written.
    bool save();
    bool render(const LauncherFrameInfo& info);

    // The steps of render, in order.
    void take_chosen_paths();
    void see_shader_job_end();
    void feed_gui_input();
    const ImGuiViewport& begin_launcher_window();
    void lay_out_frame(const ImGuiViewport& vp);
    TitleChoice draw_state(const LauncherFrameInfo& info, const ImGuiViewport& vp);
    void carry_out(TitleChoice choice);
    void draw_keyboard(float width, float height);
    void draw_status_line(const LauncherFrameInfo& info, float width, float height);
    void draw_corner_toast(float width);
    void play_focus_sounds();
    void publish_snapshot(bool play);
};

}  // namespace tnrx::boot
