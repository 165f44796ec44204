// The settings window and the on-screen keyboard in a real window (private Xvfb, lavapipe,
// validation layer), driven by SDL events through the launcher's event handler as the
// window would deliver them: Apply with Ctrl+Enter reaches config.ini and the renderer,
// Escape drops what was not applied, a captured key lands in input.ini, the restart
// notice, and the keyboard's limit and surrogate pairs. Pictures of each go to the
// build's test-captures folder.
#include "boot/launcher/launcher.h"
#include "boot/launcher/settings/settings_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <array>
#include <functional>
#include <map>
#include <thread>

#include "fs/tree.h"
#include "gfx/gx2/gx2_state.h"
#include "gfx/present/gamepad_view.h"
#include "input/bindings/binding_edits.h"
#include "input/bindings/input_ini.h"
#include "input/devices/events.h"
#include "input/text_entry.h"
#include "latte/cache/shader_cache.h"
#include "tests/fixtures/bmp_reader.h"
#include "tests/fixtures/full_folder.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/write_faults.h"
#include "tests/fixtures/xvfb_display.h"
#include "tests/gfx/stdout_capture.h"

namespace {

using tnrx::boot::Launcher;
using tnrx::boot::LauncherPage;
using tnrx::boot::LauncherState;

std::string file_text(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Records the launcher's switches; nothing else is called in these tests.
struct EffectsRenderer : tnrx::gfx::Renderer {
    std::vector<std::array<bool, 5>> effects;
    std::vector<bool> packs;
    bool clear_color(const tnrx::gfx::SurfaceDesc&, const float*) override { return false; }
    bool clear_depth_stencil(const tnrx::gfx::SurfaceDesc&, float, uint32_t, uint32_t) override {
        return false;
    }
    bool copy_surface(const tnrx::gfx::SurfaceDesc&, uint32_t, const tnrx::gfx::SurfaceDesc&,
                      uint32_t) override {
        return false;
    }
    bool scan_out(const tnrx::gfx::SurfaceDesc&, uint32_t) override { return false; }
    void set_gamepad_view(uint32_t) override {}
    void draw(const tnrx::gfx::DrawState&, const tnrx::gfx::DrawParams&) override {}
    tnrx::gfx::OutputImage end_frame() override { return {}; }
    bool read_presented_image(std::vector<uint8_t>&, uint32_t&, uint32_t&) override { return false; }
    bool read_render_target(uint32_t, std::vector<uint8_t>&, uint32_t&, uint32_t&) override { return false; }
    std::string statistics() override { return {}; }
    std::vector<std::pair<uint32_t, uint32_t>> render_targets() override { return {}; }
    void set_draw_dump(bool) override {}
    std::string take_draw_dump() override { return {}; }
    size_t prewarm_pipelines(std::function<void(uint64_t, uint64_t)>) override { return 0; }
    void save_pipeline_cache() override {}
    void set_effects(const tnrx::gfx::EffectSwitches& e) override {
        effects.push_back(
            {e.ulv_look, e.ambient_occlusion, e.depth_of_field, e.vignette, e.global_illumination});
    }
    void set_texture_packs(bool on) override { packs.push_back(on); }
    void set_texture_dumping(bool on) override { dumping.push_back(on); }
    uint64_t dumped_textures() override { return dumped; }
    std::vector<bool> dumping;
    uint64_t dumped = 0;
};

int64_t g_fake_now = 0;
int64_t fake_clock() { return g_fake_now; }

class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
        ASSERT_TRUE(presenter.presenter_open("Vanteo", 1280, 720, false)) << presenter.error;
        tnrx::input::load_input_config(data.path(), false);
        tnrx::input::set_input_window(presenter.sdl_window());
        auto fake = std::make_unique<EffectsRenderer>();
        renderer = fake.get();
        tnrx::gfx::gx2().renderer = std::move(fake);
    }
    void TearDown() override {
        unsetenv("TNRX_LAUNCHER_OPEN");
        tnrx::gfx::gx2().renderer.reset();
        SDL_SetModState(KMOD_NONE);
        EXPECT_EQ(count_of(out.text(), "Validation Error"), 0u);
    }

    std::unique_ptr<Launcher> make(const char* open, std::optional<tnrx::fs::GameImage> game = std::nullopt) {
        if (open) setenv("TNRX_LAUNCHER_OPEN", open, 1);
        else unsetenv("TNRX_LAUNCHER_OPEN");
        std::vector<std::filesystem::path> games;
        if (game) games.push_back(data.path() / "title");
        return std::make_unique<Launcher>(paths, presenter, games, std::move(game), "",
                                          tnrx::boot::Settings{}, true);
    }
    void frame(Launcher& l) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(l.frame({}));
    }
    // Frames with the window's events taken between them, as the start-up's loop runs.
    void pumped_frames(Launcher& l, int n) {
        for (int i = 0; i < n; ++i) {
            presenter.pump_events();
            frame(l);
        }
    }
    std::pair<int, int> window_size() {
        int w = 0, h = 0;
        SDL_GetWindowSize(presenter.sdl_window(), &w, &h);
        return {w, h};
    }
    // The launcher with a game that was handed over and runs; null when it never became ready.
    std::unique_ptr<Launcher> make_with_game_running(const char* open) {
        auto l = make_with_game_ready(open);
        if (l) l->take_game();
        return l;
    }
    // The same before the hand-over: the game is ready to start.
    std::unique_ptr<Launcher> make_with_game_ready(const char* open) {
        data.make_dir("title");
        tnrx::fs::GameImage game;
        game.base.tree = tnrx::fs::make_host_tree(data.path() / "title");
        game.executable_sha1 = std::string(40, '0');
        // A current shader cache: the game (which has no shaders) is handed over at once.
        std::filesystem::create_directories(data.path() / "cache/shaders");
        std::ofstream(data.path() / "cache/shaders/version.txt", std::ios::binary)
            << tnrx::latte::shader_cache_version_line(game.executable_sha1);
        auto l = make(open, std::move(game));
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!l->ready_to_start() && std::chrono::steady_clock::now() < limit) frame(*l);
        if (!l->ready_to_start()) {
            ADD_FAILURE() << "the game never became ready";
            return nullptr;
        }
        return l;
    }
    void key(Launcher& l, SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.windowID = SDL_GetWindowID(presenter.sdl_window());
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        l.handle_event(e);
    }
    // A key pressed for one GUI frame, then released for one.
    void press(Launcher& l, SDL_Scancode code, int times = 1) {
        for (int i = 0; i < times; ++i) {
            key(l, code, true);
            frame(l);
            key(l, code, false);
            frame(l);
        }
    }
    // A key pressed and released between two GUI frames, as at a low frame rate.
    void tap(Launcher& l, SDL_Scancode code, int times = 1) {
        for (int i = 0; i < times; ++i) {
            key(l, code, true);
            key(l, code, false);
            frame(l);
            frame(l);
        }
    }
    // The same for the controller button that the bindings give the game's `bits`.
    void pad_tap(Launcher& l, uint32_t bits) { pad_button(l, bits, false); }
    void ctrl_enter(Launcher& l) {
        SDL_SetModState(KMOD_LCTRL);
        press(l, SDL_SCANCODE_RETURN);
        SDL_SetModState(KMOD_NONE);
    }
    // A controller button that the bindings give the game's `bits`, pressed for a frame.
    void pad_press(Launcher& l, uint32_t bits) { pad_button(l, bits, true); }
    // Down and up, with a frame between them or only after both; then a frame more.
    void pad_button(Launcher& l, uint32_t bits, bool frame_between) {
        int32_t code = -1;
        for (int32_t c = 0; c < SDL_CONTROLLER_BUTTON_MAX && code < 0; ++c)
            if (tnrx::input::controller_binding(c) == bits) code = c;
        ASSERT_GE(code, 0) << "no controller button gives " << bits;
        SDL_Event e{};
        e.type = SDL_CONTROLLERBUTTONDOWN;
        e.cbutton.button = static_cast<uint8_t>(code);
        l.handle_event(e);
        if (frame_between) frame(l);
        e.type = SDL_CONTROLLERBUTTONUP;
        l.handle_event(e);
        frame(l);
        if (!frame_between) frame(l);
    }
    Bmp capture(const std::string& name) {
        const std::filesystem::path dir = TNRX_TEST_CAPTURE_DIR;
        std::filesystem::create_directories(dir);
        const std::filesystem::path file = dir / (name + ".bmp");
        std::filesystem::remove(file);
        presenter.request_capture(file.string());
        presenter.present_color(0.05f, 0.08f, 0.12f);
        return read_bmp(file);
    }
    std::filesystem::path config() const { return data.path() / "config.ini"; }

    XvfbDisplay xvfb{"1280x720x24"};
    StdoutCapture out;
    TempFolder data;
    tnrx::boot::AppPaths paths{"/nonexistent/vanteo", data.path()};
    tnrx::gfx::Presenter presenter;
    EffectsRenderer* renderer = nullptr;
};

// Video rows in order: Display mode, Window size, Internal resolution, Scaling, Frame rate
// limit, VSync, Look.
constexpr int kDownsToLook = 6;

TEST_F(SettingsWindow, LookUlvAndCtrlEnterIsSavedAndReachesTheRenderer) {
    auto l = make("video");
    // A few frames first: the first row keeps the focus it was given.
    for (int i = 0; i < 6; ++i) frame(*l);
    press(*l, SDL_SCANCODE_DOWN, kDownsToLook);
    press(*l, SDL_SCANCODE_RIGHT);
    EXPECT_EQ(l->settings().look, tnrx::boot::Look::original);  // only the working copy changed
    EXPECT_TRUE(renderer->effects.empty());
    capture("settings-video-unapplied");
    ctrl_enter(*l);
    EXPECT_EQ(l->settings().look, tnrx::boot::Look::ulv);
    EXPECT_NE(file_text(config()).find("\nlook=ulv\n"), std::string::npos) << file_text(config());
    ASSERT_EQ(renderer->effects.size(), 1u);
    // ulv look, no ambient occlusion, depth of field not enhanced, no vignette or GI.
    EXPECT_EQ(renderer->effects[0], (std::array<bool, 5>{true, false, false, false, false}));
    ASSERT_EQ(renderer->packs.size(), 1u);
    EXPECT_TRUE(renderer->packs[0]);
    const Bmp b = capture("settings-video");
    ASSERT_EQ(b.width, 1280u);
    // The panel stands in the middle of the picture in its own dark brown.
    const uint8_t* panel = b.at(300, 60);
    EXPECT_NEAR(panel[2], 24, 6);
    EXPECT_NEAR(panel[1], 21, 6);
}

// TNRX_WINDOW sized the window at start; applying another setting keeps that size rather
// than the window_size setting's.
TEST_F(SettingsWindow, ApplyingKeepsTheWindowAtTheSizeTnrxWindowGave) {
    setenv("TNRX_WINDOW", "1000x600", 1);
    presenter.set_window_size(1000, 600);
    auto l = make("video");
    for (int i = 0; i < 6; ++i) frame(*l);
    capture("settings-video-window-fixed");  // Window size shows 1000x600, greyed
    // The Window size row is greyed, so the focus passes over it.
    press(*l, SDL_SCANCODE_DOWN, kDownsToLook - 1);
    press(*l, SDL_SCANCODE_RIGHT);
    ctrl_enter(*l);
    unsetenv("TNRX_WINDOW");
    ASSERT_EQ(l->settings().look, tnrx::boot::Look::ulv);
    EXPECT_EQ(l->settings().window_size, "1280x720");
    pumped_frames(*l, 20);
    EXPECT_EQ(window_size(), std::make_pair(1000, 600));
}

// TNRX_FPS=4, the README's example, paces the run at 4 frames a second: the Frame rate
// limit row shows 4, greyed, and the focus passes over it as over Window size under
// TNRX_WINDOW.
TEST_F(SettingsWindow, FrameRateLimitIsGreyedAtTheRateTnrxFpsHolds) {
    ScopedEnv env;
    env.set("TNRX_FPS", "4");
    auto l = make("video");
    for (int i = 0; i < 6; ++i) frame(*l);
    capture("settings-video-frame-rate-fixed");  // Frame rate limit shows 4, greyed
    // Display mode, Window size, Internal resolution, Scaling, then VSync at once.
    press(*l, SDL_SCANCODE_DOWN, 4);
    press(*l, SDL_SCANCODE_RIGHT);
    ctrl_enter(*l);
    EXPECT_TRUE(l->settings().vsync);
    EXPECT_EQ(l->settings().fps_limit, 0);
}

// Variables the user set hold their rows for the whole run: the focus passes over them (a
// hovered one says which variable holds it), and applying another row pushes what the
// variables give, not config.ini's values, which stay as they were.
TEST_F(SettingsWindow, RowsThatVariablesHoldAreGreyedAndApplyKeepsTheirValues) {
    ScopedEnv env;
    env.set("TNRX_WINDOW", "1000x600");
    env.set("TNRX_RENDER_SCALE", "2");
    env.set("TNRX_VSYNC", "1");
    env.set("TNRX_LOOK", "ulv");
    env.set("TNRX_AO", "1");
    presenter.set_window_size(1000, 600);
    auto l = make("video");
    for (int i = 0; i < 6; ++i) frame(*l);
    EXPECT_EQ(l->frame_layout().preview_label, "Display mode");
    std::vector<std::string> visited;
    for (int i = 0; i < 8; ++i) {
        press(*l, SDL_SCANCODE_DOWN);
        visited.push_back(l->frame_layout().preview_label);
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"Scaling", "Frame rate limit", "Bloom", "Depth of field",
                                                 "Global illumination", "Vignette", "Texture packs",
                                                 "Dump textures"}));
    press(*l, SDL_SCANCODE_UP, 5);
    ASSERT_EQ(l->frame_layout().preview_label, "Bloom");
    capture("settings-video-held-picture");  // Look and Ambient occlusion greyed, at ulv and on
    press(*l, SDL_SCANCODE_UP, 3);
    ASSERT_EQ(l->frame_layout().preview_label, "Display mode");
    capture("settings-video-held-display");  // Window size, Internal resolution and VSync greyed
    press(*l, SDL_SCANCODE_DOWN, 3);
    ASSERT_EQ(l->frame_layout().preview_label, "Bloom");

    // Bloom off, applied.
    press(*l, SDL_SCANCODE_LEFT);
    ctrl_enter(*l);
    EXPECT_FALSE(l->settings().bloom);
    EXPECT_EQ(l->settings().look, tnrx::boot::Look::original);
    EXPECT_FALSE(l->settings().ambient_occlusion);
    ASSERT_EQ(renderer->effects.size(), 1u);
    // The Ulv look and ambient occlusion as the variables hold them.
    EXPECT_EQ(renderer->effects[0], (std::array<bool, 5>{true, true, false, false, false}));
    const std::string saved = file_text(config());
    EXPECT_NE(saved.find("\nlook=original\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nrender_scale=1\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nvsync=0\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nwindow_size=1280x720\n"), std::string::npos) << saved;
}

// The window given another size from outside (dragged, or by the window manager): the
// Window size row shows it and steps from it, Apply lights for nothing, and config.ini
// keeps it at the next save. Applying another row leaves the window at that size.
TEST_F(SettingsWindow, TheWindowSizeRowFollowsTheWindowsSize) {
    auto l = make("video");
    for (int i = 0; i < 3; ++i) frame(*l);
    SDL_SetWindowSize(presenter.sdl_window(), 1100, 640);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (l->settings().window_size != "1100x640" && std::chrono::steady_clock::now() < limit)
        pumped_frames(*l, 1);
    ASSERT_EQ(l->settings().window_size, "1100x640");
    pumped_frames(*l, 3);
    EXPECT_FALSE(l->frame_layout().unapplied_note.shown);
    press(*l, SDL_SCANCODE_DOWN);
    ASSERT_EQ(l->frame_layout().preview_label, "Window size");
    capture("settings-video-window-resized");  // Window size shows 1100x640
    press(*l, SDL_SCANCODE_ESCAPE);
    EXPECT_NE(file_text(config()).find("\nwindow_size=1100x640\n"), std::string::npos) << file_text(config());

    // Another row applied: the window stays as it is.
    l->toggle_settings();
    for (int i = 0; i < 3; ++i) frame(*l);
    press(*l, SDL_SCANCODE_DOWN, kDownsToLook);
    press(*l, SDL_SCANCODE_RIGHT);
    ctrl_enter(*l);
    pumped_frames(*l, 5);
    EXPECT_EQ(window_size(), std::make_pair(1100, 640));

    // On the display of 1280x720 the row offers the window's size and 1280x720: a step
    // right from the size shown gives 1280x720, and applied, the window takes it.
    press(*l, SDL_SCANCODE_UP, kDownsToLook - 1);
    ASSERT_EQ(l->frame_layout().preview_label, "Window size");
    press(*l, SDL_SCANCODE_RIGHT);
    ctrl_enter(*l);
    EXPECT_EQ(l->settings().window_size, "1280x720");
    pumped_frames(*l, 5);
    EXPECT_EQ(window_size(), std::make_pair(1280, 720));
    EXPECT_EQ(l->settings().window_size, "1280x720");
    EXPECT_FALSE(l->frame_layout().unapplied_note.shown);
}

TEST_F(SettingsWindow, DumpTexturesSwitchesAtOnceAndTheToastFollowsTheCount) {
    renderer->dumped = 2;  // dumped before, in an earlier switch-on
    auto l = make("video");
    for (int i = 0; i < 6; ++i) frame(*l);
    // Video rows: ... Vignette (11), Texture packs (12), Dump textures (13).
    press(*l, SDL_SCANCODE_DOWN, 13);
    press(*l, SDL_SCANCODE_RETURN);
    const std::string folder = (data.path() / "texture_dump").string();
    ASSERT_EQ(renderer->dumping, std::vector<bool>{true});
    EXPECT_EQ(l->toast_text(), "Dumping textures to " + folder);
    renderer->dumped = 5;
    frame(*l);
    EXPECT_EQ(l->toast_text(), "Dumped 3 textures to " + folder);
    renderer->dumped = 9;
    frame(*l);
    EXPECT_EQ(l->toast_text(), "Dumped 7 textures to " + folder);
    press(*l, SDL_SCANCODE_RETURN);
    EXPECT_EQ(renderer->dumping, (std::vector<bool>{true, false}));
    EXPECT_EQ(l->toast_text(), "Texture dump off - 9 files so far in " + folder);
    // Off: a growing count is not reported, and the switch is never saved.
    renderer->dumped = 12;
    frame(*l);
    EXPECT_EQ(l->toast_text(), "Texture dump off - 9 files so far in " + folder);
    EXPECT_EQ(file_text(config()).find("dump"), std::string::npos);
}

TEST_F(SettingsWindow, EscapeDropsWhatWasNotApplied) {
    auto l = make("video");
    frame(*l);
    press(*l, SDL_SCANCODE_DOWN, kDownsToLook);
    press(*l, SDL_SCANCODE_RIGHT);
    press(*l, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(l->page(), LauncherPage::none);
    EXPECT_EQ(l->settings().look, tnrx::boot::Look::original);
    const std::string saved = file_text(config());
    EXPECT_NE(saved.find("\nlook=original\n"), std::string::npos) << saved;
    EXPECT_TRUE(renderer->effects.empty());
    // Reopened, the window starts from the settings in force: Ctrl+Enter has nothing to apply.
    l->toggle_settings();
    frame(*l);
    ctrl_enter(*l);
    EXPECT_TRUE(renderer->effects.empty());
    EXPECT_EQ(l->settings().look, tnrx::boot::Look::original);
}

TEST_F(SettingsWindow, EnterOnAChoiceRowAppliesPendingChanges) {
    auto l = make("video");
    frame(*l);
    press(*l, SDL_SCANCODE_DOWN, kDownsToLook);
    press(*l, SDL_SCANCODE_RIGHT);
    press(*l, SDL_SCANCODE_RETURN);  // applies instead of stepping the row back
    EXPECT_EQ(l->settings().look, tnrx::boot::Look::ulv);
    ASSERT_EQ(renderer->effects.size(), 1u);
    press(*l, SDL_SCANCODE_RETURN);  // nothing pending: the row steps
    EXPECT_EQ(l->settings().look, tnrx::boot::Look::ulv);
    ctrl_enter(*l);
    EXPECT_EQ(l->settings().look, tnrx::boot::Look::original);
}

TEST_F(SettingsWindow, CapturingWForMoveUpWritesInputIni) {
    g_fake_now = 1'000'000'000'000;
    auto l = make("input");
    l->set_clock(fake_clock);
    frame(*l);
    // Controller layout, Mouse sensitivity, Invert camera Y, then the "key" cells of the
    // actions in table order.
    int move_up = -1;
    const auto& actions = tnrx::input::bindable_actions();
    for (size_t i = 0; i < actions.size(); ++i)
        if (std::string(actions[i].name) == "lstick_up") move_up = static_cast<int>(i);
    ASSERT_GE(move_up, 0);
    press(*l, SDL_SCANCODE_DOWN, 3 + move_up);
    key(*l, SDL_SCANCODE_RETURN, true);
    frame(*l);
    ASSERT_TRUE(l->capture_active());
    key(*l, SDL_SCANCODE_RETURN, false);  // a release binds nothing
    frame(*l);
    EXPECT_TRUE(l->capture_active());
    capture("settings-input-capturing");
    // Escape during a capture ends the capture, not the window.
    press(*l, SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(l->capture_active());
    EXPECT_EQ(l->page(), LauncherPage::settings_page);
    // Again, then W.
    press(*l, SDL_SCANCODE_RETURN);
    ASSERT_TRUE(l->capture_active());
    key(*l, SDL_SCANCODE_W, true);
    EXPECT_FALSE(l->capture_active());
    key(*l, SDL_SCANCODE_W, false);
    frame(*l);
    const std::string ini = file_text(data.path() / "input.ini");
    EXPECT_NE(ini.find("\nW = lstick_up\n"), std::string::npos) << ini;
    EXPECT_EQ(tnrx::input::key_bindings_text("lstick_up"), "W");
    capture("settings-input");
    // A capture left waiting ends after 6 s of the launcher's clock, with no change.
    press(*l, SDL_SCANCODE_RETURN);
    ASSERT_TRUE(l->capture_active());
    g_fake_now += 5'999'999'999;
    frame(*l);
    EXPECT_TRUE(l->capture_active());
    g_fake_now += 1;
    frame(*l);
    EXPECT_FALSE(l->capture_active());
    EXPECT_EQ(file_text(data.path() / "input.ini"), ini);
    // The Enter released during that capture is not left held: the cell presses again.
    frame(*l);
    press(*l, SDL_SCANCODE_RETURN);
    EXPECT_TRUE(l->capture_active());
    press(*l, SDL_SCANCODE_ESCAPE);
}

// The index of an action among the bindable ones (its key cell's row on the Input tab).
int action_row(const char* name) {
    const auto& actions = tnrx::input::bindable_actions();
    for (size_t i = 0; i < actions.size(); ++i)
        if (std::string(actions[i].name) == name) return static_cast<int>(i);
    return -1;
}

// A capture left running when the page changes or closes would bind the next click or key
// meant for the page now shown, and would never time out there.
TEST_F(SettingsWindow, ACaptureEndsWhenThePageChangesOrCloses) {
    struct Case {
        const char* name;
        bool over_game;
        std::function<void(Launcher&)> leave;
    };
    const Case cases[] = {
        {"F2 over the title", false, [](Launcher& l) { l.toggle_mods(); }},
        {"F1 back to the title's menu", false, [](Launcher& l) { l.toggle_settings(); }},
        {"F2 over the game", true, [](Launcher& l) { l.toggle_mods(); }},
        {"F1 closing the overlay", true, [](Launcher& l) { l.toggle_settings(); }},
    };
    const int move_up = action_row("lstick_up");
    ASSERT_GE(move_up, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = make("input");
        if (c.over_game) {
            l->close_overlay();
            l->toggle_settings();
        }
        for (int i = 0; i < 3; ++i) frame(*l);
        const std::string before = tnrx::input::key_bindings_text("lstick_up");
        const std::string ini_before = file_text(data.path() / "input.ini");
        press(*l, SDL_SCANCODE_DOWN, 3 + move_up);
        press(*l, SDL_SCANCODE_RETURN);
        ASSERT_TRUE(l->capture_active());
        c.leave(*l);
        EXPECT_FALSE(l->capture_active());
        // A click where the next page puts its rows: it reaches that page, not the binding.
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        e.button.x = 300;
        e.button.y = 200;
        e.button.windowID = SDL_GetWindowID(presenter.sdl_window());
        l->handle_event(e);
        frame(*l);
        e.type = SDL_MOUSEBUTTONUP;
        e.button.state = SDL_RELEASED;
        l->handle_event(e);
        frame(*l);
        EXPECT_EQ(tnrx::input::key_bindings_text("lstick_up"), before);
        EXPECT_EQ(file_text(data.path() / "input.ini"), ini_before);
        // The Enter that started the capture is not left held: F1 back, and the cell
        // starts a capture again at the first Enter.
        if (l->state() == LauncherState::playing || l->page() != LauncherPage::settings_page)
            l->toggle_settings();
        ASSERT_EQ(l->page(), LauncherPage::settings_page);
        for (int i = 0; i < 3; ++i) frame(*l);
        press(*l, SDL_SCANCODE_DOWN, 3 + move_up);
        press(*l, SDL_SCANCODE_RETURN);
        EXPECT_TRUE(l->capture_active());
        press(*l, SDL_SCANCODE_ESCAPE);
    }
}

// A key or button bound to one game button that another one used moves to it, and a toast
// says which and from where; a control that pressed nothing is bound without a word. The
// reset is told too.
TEST_F(SettingsWindow, TheInputTabTellsAMovedBindingAndTheReset) {
    const int y = action_row("y"), x = action_row("x");
    ASSERT_GE(y, 0);
    ASSERT_GE(x, 0);
    int32_t a_button = -1;
    for (int32_t c = 0; c < SDL_CONTROLLER_BUTTON_MAX && a_button < 0; ++c)
        if (tnrx::input::controller_binding(c) == 0x8000) a_button = c;
    ASSERT_GE(a_button, 0);
    const auto start_capture = [&](Launcher& l, int row, bool pad) {
        for (int i = 0; i < 3; ++i) frame(l);
        press(l, SDL_SCANCODE_DOWN, 3 + row);
        if (pad) press(l, SDL_SCANCODE_RIGHT);
        press(l, SDL_SCANCODE_RETURN);
        ASSERT_TRUE(l.capture_active());
    };
    {
        auto l = make("input");
        start_capture(*l, y, false);
        press(*l, SDL_SCANCODE_F);
        EXPECT_FALSE(l->capture_active());
        EXPECT_EQ(l->toast_text(), "F moved from A to Y");
        EXPECT_EQ(tnrx::input::key_bindings_text("y"), "F");
        EXPECT_EQ(tnrx::input::key_bindings_text("a").find('F'), std::string::npos);
        capture("settings-input-key-moved");
    }
    {
        auto l = make("input");
        start_capture(*l, x, true);
        SDL_Event e{};
        e.type = SDL_CONTROLLERBUTTONDOWN;
        e.cbutton.button = static_cast<uint8_t>(a_button);
        l->handle_event(e);
        EXPECT_FALSE(l->capture_active());
        EXPECT_EQ(l->toast_text(), tnrx::input::controller_button_text(a_button) + " moved from A to X");
        EXPECT_EQ(tnrx::input::controller_binding(a_button), 0x2000u);
    }
    {
        auto l = make("input");
        start_capture(*l, y, false);
        l->show_toast("");
        press(*l, SDL_SCANCODE_I);  // bound to nothing
        EXPECT_EQ(tnrx::input::key_bindings_text("y"), "I");
        EXPECT_EQ(l->toast_text(), "");
    }
    {
        auto l = make("input");
        for (int i = 0; i < 3; ++i) frame(*l);
        const int rows = static_cast<int>(tnrx::input::bindable_actions().size());
        press(*l, SDL_SCANCODE_DOWN, 3 + rows);
        press(*l, SDL_SCANCODE_RETURN);
        EXPECT_EQ(l->toast_text(), "Controls reset to defaults");
        EXPECT_EQ(tnrx::input::key_bindings_text("y"), "E");
        EXPECT_NE(tnrx::input::key_bindings_text("a").find('F'), std::string::npos);
        EXPECT_NE(file_text(data.path() / "input.ini").find("\nE = y\n"), std::string::npos)
            << file_text(data.path() / "input.ini");
        capture("settings-input-reset");
    }
}

Launcher* g_hooked = nullptr;
void to_hooked_launcher(const SDL_Event& e) { g_hooked->handle_event(e); }

// The keys the program keeps for itself, pressed during a capture as the window delivers
// them (the presenter hands each to the launcher first, then acts on F3 and F11): each does
// its own work and binds nothing, the button keeps its keys, input.ini is not written, and
// the capture waits on until Escape. On a remapped layout the shortcut goes by the key's
// symbol, and so does the capture: a G key that gives F11 switches full screen and binds
// nothing; the key at F11's place that gives G is kept as well (input.ini names keys by
// place, and would refuse it).
TEST_F(SettingsWindow, KeysThatTheProgramKeepsDoTheirWorkAndLeaveTheCaptureWaiting) {
    struct Case {
        SDL_Scancode key;
        bool dump_key;  // TNRX_DUMP_KEY=1: F9 is the frame dump's
        std::function<bool()> did_its_work;
        SDL_Keycode sym = SDLK_UNKNOWN;  // a remapped layout's symbol; else the key's own
    };
    SDL_Window* window = presenter.sdl_window();
    const auto fullscreen = [window] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0; };
    const uint32_t view = tnrx::gfx::gx2_gamepad_view();
    const Case cases[] = {
        {SDL_SCANCODE_F11, false, fullscreen},
        {SDL_SCANCODE_F3, false, [view] { return tnrx::gfx::gx2_gamepad_view() == (view + 1) % 3; }},
        {SDL_SCANCODE_F9, true, [] { return true; }},
        {SDL_SCANCODE_G, false, fullscreen, SDLK_F11},
        {SDL_SCANCODE_F11, false, [fullscreen] { return !fullscreen(); }, SDLK_g},
    };
    const int b = action_row("b");
    ASSERT_GE(b, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(SDL_GetScancodeName(c.key)) +
                     (c.sym ? " giving " + std::string(SDL_GetKeyName(c.sym)) : ""));
        if (c.dump_key) setenv("TNRX_DUMP_KEY", "1", 1);
        auto l = make("input");
        g_hooked = l.get();
        presenter.event_hook = to_hooked_launcher;
        for (int i = 0; i < 3; ++i) frame(*l);
        const std::string keys = tnrx::input::key_bindings_text("b");
        ASSERT_FALSE(keys.empty());
        const std::string ini = file_text(data.path() / "input.ini");
        press(*l, SDL_SCANCODE_DOWN, 3 + b);
        press(*l, SDL_SCANCODE_RETURN);
        ASSERT_TRUE(l->capture_active());
        for (const bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.windowID = SDL_GetWindowID(window);
            e.key.keysym.scancode = c.key;
            e.key.keysym.sym = c.sym ? c.sym : SDL_GetKeyFromScancode(c.key);
            SDL_PushEvent(&e);
            for (int i = 0; i < 5; ++i) {
                presenter.pump_events();
                frame(*l);
            }
        }
        EXPECT_TRUE(c.did_its_work());
        EXPECT_TRUE(l->capture_active());
        EXPECT_EQ(tnrx::input::key_bindings_text("b"), keys);
        if (c.key == SDL_SCANCODE_F11 && !c.sym) capture("settings-input-capture-after-f11");
        press(*l, SDL_SCANCODE_ESCAPE);
        EXPECT_FALSE(l->capture_active());
        EXPECT_EQ(l->page(), LauncherPage::settings_page);
        EXPECT_EQ(tnrx::input::key_bindings_text("b"), keys);
        EXPECT_EQ(file_text(data.path() / "input.ini"), ini);
        presenter.event_hook = nullptr;
        presenter.set_fullscreen_mode(0);
        tnrx::gfx::gx2_set_gamepad_view(view);
        unsetenv("TNRX_DUMP_KEY");
    }
}

// Up from the first row stays on it (the close button is the mouse's, as the tabs are):
// the row keeps its highlight and its help, and Enter acts on it rather than closing the page.
TEST_F(SettingsWindow, UpFromTheFirstRowKeepsTheFocusThere) {
    auto l = make("video");
    for (int i = 0; i < 3; ++i) frame(*l);
    press(*l, SDL_SCANCODE_DOWN);
    press(*l, SDL_SCANCODE_UP, 2);
    capture("settings-video-up-from-first-row");
    press(*l, SDL_SCANCODE_RETURN);  // Display mode steps, as Right would
    EXPECT_EQ(l->page(), LauncherPage::settings_page);
    EXPECT_TRUE(l->frame_layout().unapplied_note.shown);
    EXPECT_EQ(l->settings().display_mode, tnrx::boot::DisplayMode::windowed);
}

// On a 1280x720 display the Window size row offers one size: it is shown as information,
// so the hint bar offers no Change for it (as for a row of text), and Right changes nothing.
TEST_F(SettingsWindow, AWindowSizeRowOfOneSizeOffersNoChange) {
    auto l = make("video");
    for (int i = 0; i < 3; ++i) frame(*l);
    press(*l, SDL_SCANCODE_DOWN);
    press(*l, SDL_SCANCODE_UP);
    const float with_change = l->frame_layout().hints.x1 - l->frame_layout().hints.x0;  // Display mode
    press(*l, SDL_SCANCODE_DOWN);
    capture("settings-video-one-window-size");
    const float window_size = l->frame_layout().hints.x1 - l->frame_layout().hints.x0;
    EXPECT_LT(window_size, with_change - 40.0f) << window_size << " " << with_change;
    press(*l, SDL_SCANCODE_RIGHT);
    EXPECT_FALSE(l->frame_layout().unapplied_note.shown);
}

// A controller button whose release came while the game had the input (B that closed the
// overlay) must not swallow its next press when the GUI takes the input again.
TEST_F(SettingsWindow, TheControllerButtonThatClosedTheOverlayWorksAtOnceWhenItReopens) {
    struct Case {
        const char* name;
        std::function<void(Launcher&)> reopen;
        std::function<bool(Launcher&)> b_pressed;  // the next B did its work
    };
    const Case cases[] = {
        {"the overlay", [](Launcher& l) { l.toggle_settings(); },
         [](Launcher& l) { return l.state() == LauncherState::playing; }},
        {"the on-screen keyboard", [](Launcher&) { tnrx::input::begin_text_entry(u"ab", 0); },
         [](Launcher&) { return tnrx::input::text_entry_state().text == u"a"; }},
    };
    int32_t b = -1;
    for (int32_t code = 0; code < SDL_CONTROLLER_BUTTON_MAX && b < 0; ++code)
        if (tnrx::input::controller_binding(code) == 0x4000) b = code;
    ASSERT_GE(b, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = make(nullptr);
        l->close_overlay();
        l->toggle_settings();
        frame(*l);
        frame(*l);
        // B closes the overlay; its release reaches a launcher that no longer takes input.
        SDL_Event e{};
        e.type = SDL_CONTROLLERBUTTONDOWN;
        e.cbutton.button = static_cast<uint8_t>(b);
        l->handle_event(e);
        frame(*l);
        ASSERT_EQ(l->state(), LauncherState::playing);
        e.type = SDL_CONTROLLERBUTTONUP;
        l->handle_event(e);
        frame(*l);
        c.reopen(*l);
        frame(*l);
        frame(*l);
        pad_press(*l, 0x4000);
        EXPECT_TRUE(c.b_pressed(*l));
        tnrx::input::end_text_entry();
        frame(*l);
    }
}

// PATH holds `bin` alone while `env` lives (the dialog looks for zenity on PATH when the
// launcher is made and when it shows); with a script, a fake zenity there runs it.
void zenity_path(const TempFolder& bin, ScopedEnv& env, const char* script) {
    if (script) {
        bin.write("zenity", std::string("#!/bin/sh\n") + script);
        std::filesystem::permissions(bin / "zenity", std::filesystem::perms::owner_all);
    }
    env.set("PATH", bin.path().c_str());
}

// "Change game..." and "Choose a game folder..." without a file dialog say so as CHOOSE
// GAME does, and keep the known game; with one the known paths give way to the choice.
TEST_F(SettingsWindow, GameChoiceRowsWithoutADialogSaySoAndKeepTheGame) {
    struct Case {
        const char* name;
        const char* zenity;  // the fake's script, or none on PATH
        int row;             // downs from the Game row
        const char* toast;
        size_t paths_after;
    };
    const char* no_dialog =
        "No file dialog here (zenity is not installed): drop the game's file or folder on this window.";
    const Case cases[] = {
        {"Change game... without zenity", nullptr, 2, no_dialog, 1},
        {"Choose a game folder... without zenity", nullptr, 3, no_dialog, 1},
        {"Change game... with a dialog, cancelled", "exit 1\n", 2, "", 0},
    };
    data.make_dir("title");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder bin;
        ScopedEnv env;
        zenity_path(bin, env, c.zenity);
        tnrx::fs::GameImage game;
        game.base.tree = tnrx::fs::make_host_tree(data.path() / "title");
        game.executable_sha1 = std::string(40, '0');
        auto l = make(nullptr, std::move(game));
        l->toggle_settings();
        for (int i = 0; i < 3; ++i) frame(*l);
        press(*l, SDL_SCANCODE_DOWN, c.row);
        l->show_toast("");
        press(*l, SDL_SCANCODE_RETURN);
        EXPECT_EQ(l->toast_text(), c.toast);
        EXPECT_EQ(l->game_paths().size(), c.paths_after);
        EXPECT_TRUE(l->has_game());
    }
}

// "Change game..." that picks a file holding no game (a cut .wua) says so on the settings
// page, where the player chose. Before the game the earlier game goes with the refusal;
// once the game was taken it stays the one set up, and the title says so instead of a
// green "Game ready." above the refusal.
TEST_F(SettingsWindow, AChosenFileThatHoldsNoGameIsToldOnThePage) {
    const std::filesystem::path cut = data.path() / "cut.wua";
    std::ofstream(cut, std::ios::binary) << "WUA\x01\x00\x00";
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "the game was taken" : "before the game");
        TempFolder bin;
        ScopedEnv env;
        zenity_path(bin, env, ("echo '" + cut.string() + "'\n").c_str());
        auto l = taken ? make_with_game_running("general") : make_with_game_ready("general");
        ASSERT_TRUE(l);
        ASSERT_EQ(l->page(), LauncherPage::settings_page);
        for (int i = 0; i < 3; ++i) frame(*l);
        press(*l, SDL_SCANCODE_DOWN, 2);  // Game, Data folder, Change game...
        press(*l, SDL_SCANCODE_RETURN);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (l->error_text().empty() && std::chrono::steady_clock::now() < limit) frame(*l);
        ASSERT_FALSE(l->error_text().empty());
        EXPECT_NE(l->error_text().find(cut.string()), std::string::npos) << l->error_text();
        const std::string kept = taken ? " The earlier game is still the one set up." : "";
        EXPECT_EQ(l->toast_text(), l->error_text() + kept);
        EXPECT_EQ(l->has_game(), taken);
        capture(taken ? "settings-change-game-refused-game-kept" : "settings-change-game-refused");
        // Closed, the page leaves the title's status line, which keeps no green over the refusal.
        press(*l, SDL_SCANCODE_ESCAPE);
        const Bmp b = capture(taken ? "title-change-game-refused-game-kept" : "title-change-game-refused");
        const tnrx::boot::LayoutRect status = l->frame_layout().status;
        ASSERT_TRUE(status.shown);
        int green = 0;
        for (auto y = static_cast<uint32_t>(status.y0); y < static_cast<uint32_t>(status.y1); ++y)
            for (auto x = static_cast<uint32_t>(std::max(status.x0, 0.0f));
                 x < static_cast<uint32_t>(status.x1); ++x)
                green += b.at(x, y)[1] > b.at(x, y)[2] + 40;
        EXPECT_EQ(green, 0);
    }
}

// One tab scrolled down, the next opens at its top: its focused first row is in view and
// highlighted, so Enter changes what the player sees (here the controller layout). The
// page is chosen with Enter on the title's SETTINGS, as a player does: the focus a tab
// takes then shows, and Enter acts on it at once.
TEST_F(SettingsWindow, ATabOpensWithItsFocusedRowInView) {
    auto l = make(nullptr);
    for (int i = 0; i < 3; ++i) frame(*l);
    press(*l, SDL_SCANCODE_DOWN);  // CHOOSE GAME, SETTINGS
    press(*l, SDL_SCANCODE_RETURN);
    ASSERT_EQ(l->page(), LauncherPage::settings_page);
    press(*l, SDL_SCANCODE_E);
    press(*l, SDL_SCANCODE_DOWN, 20);
    ASSERT_EQ(l->settings_tab(), 1);
    // The Video tab scrolled to its last row, which shows.
    EXPECT_TRUE(tnrx::boot::rect_inside(l->frame_layout().focus_row, l->frame_layout().rows));
    press(*l, SDL_SCANCODE_E);
    ASSERT_EQ(l->settings_tab(), 2);
    const tnrx::boot::FrameLayout f = l->frame_layout();
    ASSERT_TRUE(f.focus_row.shown);
    EXPECT_TRUE(tnrx::boot::rect_inside(f.focus_row, f.rows))
        << f.focus_row.y0 << ".." << f.focus_row.y1 << " in " << f.rows.y0 << ".." << f.rows.y1;
    EXPECT_EQ(f.confirm_hint, "Next");
    capture("settings-input-opened-after-a-scrolled-tab");
    const bool nintendo = tnrx::input::input_options().nintendo_layout;
    press(*l, SDL_SCANCODE_RETURN);
    EXPECT_NE(tnrx::input::input_options().nintendo_layout, nintendo);
    const std::string ini = file_text(data.path() / "input.ini");
    EXPECT_NE(ini.find(nintendo ? "layout = xbox" : "layout = nintendo"), std::string::npos) << ini;
    // The Input tab scrolled to its end, and back to General: its first row shows again.
    press(*l, SDL_SCANCODE_DOWN, 40);
    press(*l, SDL_SCANCODE_E);
    ASSERT_EQ(l->settings_tab(), 0);
    EXPECT_TRUE(tnrx::boot::rect_inside(l->frame_layout().focus_row, l->frame_layout().rows));
}

// The hint bar says what Enter does on the Input tab's focused row: it steps a choice,
// switches the toggle, starts a capture in a cell and carries out the reset.
TEST_F(SettingsWindow, TheInputTabsHintSaysWhatEnterDoesOnTheRow) {
    const int actions = static_cast<int>(tnrx::input::bindable_actions().size());
    const struct {
        const char* row;
        int downs;  // from the first row
        const char* hint;
    } rows[] = {
        {"Controller layout", 0, "Next"},
        {"Mouse sensitivity", 1, "Next"},
        {"Invert camera Y", 2, "Switch"},
        {"A's key cell", 3, "Rebind"},
        {"Move up's key cell", 3 + action_row("lstick_up"), "Rebind"},
        {"Reset controls to defaults", 3 + actions, "Reset"},
    };
    auto l = make("input");
    for (int i = 0; i < 3; ++i) frame(*l);
    int at = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        press(*l, SDL_SCANCODE_DOWN, r.downs - at);
        at = r.downs;
        EXPECT_EQ(l->frame_layout().confirm_hint, r.hint);
    }
    capture("settings-input-hint-on-reset");
    // A capture's own hints, and the pad cell beside a button's key cell.
    press(*l, SDL_SCANCODE_UP, actions);
    press(*l, SDL_SCANCODE_RIGHT);
    EXPECT_EQ(l->frame_layout().confirm_hint, "Rebind");
    press(*l, SDL_SCANCODE_RETURN);
    ASSERT_TRUE(l->capture_active());
    EXPECT_EQ(l->frame_layout().confirm_hint, "Cancel");
    press(*l, SDL_SCANCODE_ESCAPE);
}

// The notice's accent dot, 20 px into a box that ends 32 px above the footer of a
// 1220 x 640 panel: some strongly orange pixel in the band it sits in.
bool notice_dot_shown(const Bmp& b) {
    for (uint32_t y = 500; y < 584; ++y)
        for (uint32_t x = 770; x < 778; ++x) {
            const uint8_t* p = b.at(x, y);
            if (p[2] > 200 && p[1] > 150 && p[0] < 110) return true;
        }
    return false;
}

TEST_F(SettingsWindow, RestartNoticeOnGeneralAndVideoButNotInput) {
    auto l = make_with_game_running("video");
    ASSERT_TRUE(l);
    frame(*l);
    EXPECT_FALSE(notice_dot_shown(capture("settings-video-no-notice")));
    // VSync (the sixth row) on and applied: it takes effect at the next start.
    press(*l, SDL_SCANCODE_DOWN, 5);
    press(*l, SDL_SCANCODE_RIGHT);
    ctrl_enter(*l);
    ASSERT_TRUE(l->settings().vsync);
    EXPECT_TRUE(notice_dot_shown(capture("settings-video-notice")));
    press(*l, SDL_SCANCODE_Q);  // General
    ASSERT_EQ(l->settings_tab(), 0);
    EXPECT_TRUE(notice_dot_shown(capture("settings-general")));
    press(*l, SDL_SCANCODE_Q);  // Input (wraps)
    ASSERT_EQ(l->settings_tab(), 2);
    EXPECT_FALSE(notice_dot_shown(capture("settings-input-no-notice")));
}

// General rows: Game, Data folder, Change game..., Choose a game folder..., Skip boot
// notices, then over the game Quit game.
constexpr int kDownsToQuit = 5;

TEST_F(SettingsWindow, QuitGameNeedsTwoActivationsWithinOneOpening) {
    auto l = make(nullptr);
    // Before the game there is no Session section: the last row is Skip boot notices.
    l->toggle_settings();
    frame(*l);
    press(*l, SDL_SCANCODE_DOWN, kDownsToQuit + 2);
    press(*l, SDL_SCANCODE_RETURN, 2);
    l->toggle_settings();
    l->close_overlay();
    // Over the game: armed once, then the overlay closed (F1) and opened again.
    l->toggle_settings();
    frame(*l);
    press(*l, SDL_SCANCODE_DOWN, kDownsToQuit);
    press(*l, SDL_SCANCODE_RETURN);
    capture("settings-general-quit-armed");
    l->toggle_settings();
    EXPECT_EQ(l->state(), LauncherState::playing);
    frame(*l);
    l->toggle_settings();
    frame(*l);
    press(*l, SDL_SCANCODE_DOWN, kDownsToQuit);
    press(*l, SDL_SCANCODE_RETURN);
    EXPECT_EQ(l->state(), LauncherState::overlay);
    key(*l, SDL_SCANCODE_RETURN, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(l->frame({}));  // "Quit now": the user quits
}

TEST_F(SettingsWindow, KeyboardHonoursTheLimitAndDeletesASurrogatePairWhole) {
    auto l = make(nullptr);
    l->close_overlay();
    const std::u16string full = u"abcdef\U0001F600";  // 8 code units
    tnrx::input::begin_text_entry(full, 8);
    frame(*l);
    ASSERT_TRUE(l->keyboard_open());
    EXPECT_TRUE(l->captures_input());
    capture("onscreen-keyboard-full");
    pad_press(*l, 0x1000);  // north face: space, refused at 8 of 8
    EXPECT_EQ(tnrx::input::text_entry_state().text, full);
    pad_press(*l, 0x4000);  // east face: delete, the pair at once
    EXPECT_EQ(tnrx::input::text_entry_state().text, u"abcdef");
    pad_press(*l, 0x1000);
    EXPECT_EQ(tnrx::input::text_entry_state().text, u"abcdef ");
    pad_press(*l, 0x2000);  // west face: shift
    const Bmp b = capture("onscreen-keyboard");
    ASSERT_EQ(b.width, 1280u);
    // The keyboard's panel (0xFF101518) lies at the bottom centre over the dimmed picture.
    const uint8_t* panel = b.at(640, 700 - 24 - 8);
    EXPECT_LT(panel[2], 40);
    pad_press(*l, 0x0008);  // Start: OK
    const tnrx::input::TextEntryState st = tnrx::input::text_entry_state();
    EXPECT_TRUE(st.confirmed);
    EXPECT_EQ(st.text, u"abcdef ");
    frame(*l);
    EXPECT_FALSE(l->keyboard_open());
    tnrx::input::end_text_entry();
}

TEST_F(SettingsWindow, KeyboardKeepsItsFocusWhenTheControllerDeletes) {
    auto l = make(nullptr);
    l->close_overlay();
    tnrx::input::begin_text_entry(u"", 0);
    frame(*l);
    ASSERT_TRUE(l->keyboard_open());
    pad_press(*l, 0x8000);  // confirm: the focused first key types at once
    EXPECT_EQ(tnrx::input::text_entry_state().text, u"1");
    pad_press(*l, 0x4000);  // delete
    EXPECT_EQ(tnrx::input::text_entry_state().text, u"");
    pad_press(*l, 0x8000);  // the same key is still focused
    EXPECT_EQ(tnrx::input::text_entry_state().text, u"1");
    tnrx::input::end_text_entry();
}

// Keys pressed and released between two GUI frames (the launcher's frames follow the
// game's, which may come seconds apart) still act once each: the tab keys, the arrows,
// Ctrl+Enter with Ctrl up again before the frame, and Escape.
TEST_F(SettingsWindow, KeysTappedBetweenTwoFramesActOnce) {
    auto l = make("video");
    for (int i = 0; i < 3; ++i) frame(*l);
    tap(*l, SDL_SCANCODE_E);
    EXPECT_EQ(l->settings_tab(), 2);
    tap(*l, SDL_SCANCODE_Q);
    tap(*l, SDL_SCANCODE_Q);
    EXPECT_EQ(l->settings_tab(), 0);
    tap(*l, SDL_SCANCODE_E);
    EXPECT_EQ(l->settings_tab(), 1);
    // Held over several frames, E still moves one tab.
    key(*l, SDL_SCANCODE_E, true);
    for (int i = 0; i < 4; ++i) frame(*l);
    key(*l, SDL_SCANCODE_E, false);
    frame(*l);
    EXPECT_EQ(l->settings_tab(), 2);
    tap(*l, SDL_SCANCODE_Q);
    ASSERT_EQ(l->settings_tab(), 1);
    for (int i = 0; i < 3; ++i) frame(*l);

    tap(*l, SDL_SCANCODE_DOWN, kDownsToLook);
    tap(*l, SDL_SCANCODE_RIGHT);
    // On the VSync toggle, where Enter alone would switch it instead of applying.
    tap(*l, SDL_SCANCODE_UP);
    SDL_SetModState(KMOD_LCTRL);
    key(*l, SDL_SCANCODE_LCTRL, true);
    key(*l, SDL_SCANCODE_RETURN, true);
    key(*l, SDL_SCANCODE_RETURN, false);
    SDL_SetModState(KMOD_NONE);
    key(*l, SDL_SCANCODE_LCTRL, false);
    frame(*l);
    frame(*l);
    EXPECT_EQ(l->settings().look, tnrx::boot::Look::ulv);
    EXPECT_FALSE(l->settings().vsync);
    EXPECT_NE(file_text(config()).find("\nlook=ulv\n"), std::string::npos) << file_text(config());

    tap(*l, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(l->page(), LauncherPage::none);
}

// The same for the controller: B closes the overlay, and on the on-screen keyboard A types
// the focused key and Start confirms.
TEST_F(SettingsWindow, ControllerButtonsTappedBetweenTwoFramesActOnce) {
    auto l = make(nullptr);
    l->close_overlay();
    l->toggle_settings();
    frame(*l);
    frame(*l);
    pad_tap(*l, 0x4000);
    EXPECT_EQ(l->state(), LauncherState::playing);

    tnrx::input::begin_text_entry(u"", 0);
    frame(*l);
    ASSERT_TRUE(l->keyboard_open());
    pad_tap(*l, 0x8000);
    EXPECT_EQ(tnrx::input::text_entry_state().text, u"1");
    pad_tap(*l, 0x8000);
    EXPECT_EQ(tnrx::input::text_entry_state().text, u"11");
    pad_tap(*l, 0x0008);
    EXPECT_TRUE(tnrx::input::text_entry_state().confirmed);
    EXPECT_EQ(tnrx::input::text_entry_state().text, u"11");
    tnrx::input::end_text_entry();
    frame(*l);
}

// On a full disk config.ini and input.ini keep their old contents, and the player is told
// which file was not written and why: the change applied holds only for this run.
class SettingsOnAFullDisk : public SettingsWindow {
protected:
    void SetUp() override {}  // the test mounts the data folder first
    void TearDown() override {
        if (set_up_) SettingsWindow::TearDown();
    }
    FullFolder full_;
    bool set_up_ = false;
};

TEST_F(SettingsOnAFullDisk, AFailedWriteIsToldAndTheOldFileStays) {
    if (!alone_in_process()) return;
    if (!full_.mount_over(data.path())) GTEST_SKIP() << "no mount namespace here";
    SettingsWindow::SetUp();
    set_up_ = true;
    ASSERT_TRUE(tnrx::boot::save_settings(paths, tnrx::boot::Settings{}));
    ASSERT_TRUE(tnrx::input::write_controls_file());
    const std::string old_config = file_text(config());
    const std::string old_input = file_text(data.path() / "input.ini");
    ASSERT_TRUE(full_.fill());
    const std::string reason = std::strerror(ENOSPC);

    testing::internal::CaptureStderr();
    auto l = make("video");
    for (int i = 0; i < 3; ++i) frame(*l);
    press(*l, SDL_SCANCODE_DOWN, kDownsToLook);
    press(*l, SDL_SCANCODE_RIGHT);
    ctrl_enter(*l);
    EXPECT_EQ(l->settings().look, tnrx::boot::Look::ulv);
    const std::string config_line = "launcher: can't write " + config().string() + ": " + reason;
    EXPECT_EQ(l->toast_text(), config_line);
    EXPECT_EQ(file_text(config()), old_config);

    // The Input tab: its first row, Controller layout, stepped.
    press(*l, SDL_SCANCODE_E);
    ASSERT_EQ(l->settings_tab(), 2);
    for (int i = 0; i < 3; ++i) frame(*l);
    const bool layout = tnrx::input::input_options().nintendo_layout;
    press(*l, SDL_SCANCODE_RIGHT);
    const std::string input_line =
        "launcher: can't write " + (data.path() / "input.ini").string() + ": " + reason;
    EXPECT_EQ(l->toast_text(), input_line);
    EXPECT_EQ(file_text(data.path() / "input.ini"), old_input);
    EXPECT_EQ(tnrx::input::input_options().nintendo_layout, layout);  // put back
    press(*l, SDL_SCANCODE_LEFT);  // back: the write fails again, and is told again
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(err, config_line + "\n"), 1u) << err;
    EXPECT_EQ(count_of(err, input_line + "\n"), 2u) << err;
    tnrx::input::load_input_config(data.path(), false);
}

// VSync changed and applied with Ctrl+Enter while the game runs, on a full data folder.
// config.ini keeps the old value, so the next start would too: the change stays pending
// (the note, a lit Apply) and no restart notice claims it, also after the page was closed
// and opened again; once there is room Apply saves it.
TEST_F(SettingsOnAFullDisk, AChangeThatCouldNotBeSavedStaysPending) {
    if (!alone_in_process()) return;
    if (!full_.mount_over(data.path())) GTEST_SKIP() << "no mount namespace here";
    SettingsWindow::SetUp();
    set_up_ = true;
    auto l = make_with_game_running("video");
    ASSERT_TRUE(l);
    const std::string old_config = file_text(config());
    ASSERT_NE(old_config.find("\nvsync=0\n"), std::string::npos) << old_config;
    ASSERT_TRUE(full_.fill());
    const std::string line = "launcher: can't write " + config().string() + ": " + std::strerror(ENOSPC);
    frame(*l);
    EXPECT_FALSE(l->frame_layout().unapplied_note.shown);

    testing::internal::CaptureStderr();
    press(*l, SDL_SCANCODE_DOWN, 5);  // VSync
    press(*l, SDL_SCANCODE_RIGHT);
    ctrl_enter(*l);
    EXPECT_EQ(l->toast_text(), line);
    EXPECT_EQ(file_text(config()), old_config);
    EXPECT_TRUE(l->frame_layout().unapplied_note.shown);
    EXPECT_FALSE(notice_dot_shown(capture("settings-video-unsaved")));

    // Closed and opened again: the close's save fails as well, and the change is still
    // pending.
    press(*l, SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(l->page(), LauncherPage::none);
    l->toggle_settings();
    for (int i = 0; i < 3; ++i) frame(*l);
    EXPECT_TRUE(l->frame_layout().unapplied_note.shown);
    EXPECT_EQ(file_text(config()), old_config);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(err, line + "\n"), 2u) << err;

    // Room again: Apply (Ctrl+Enter) saves what was pending.
    std::filesystem::remove(data.path() / ".filler");
    ctrl_enter(*l);
    EXPECT_NE(file_text(config()).find("\nvsync=1\n"), std::string::npos) << file_text(config());
    frame(*l);
    EXPECT_FALSE(l->frame_layout().unapplied_note.shown);
    EXPECT_TRUE(notice_dot_shown(capture("settings-video-saved-after-room")));
}

// VSync changed and applied before PLAY on a full data folder: the game starts with it on,
// but config.ini still says off, so the next start would turn it off again. The change is
// pending (the note, a lit Apply), not announced for the next start; saved once there is
// room, it is what this run started with, and there is still nothing to announce.
TEST_F(SettingsOnAFullDisk, AChangeThatCouldNotBeSavedBeforeTheGameStartedIsPendingNotForTheNextStart) {
    if (!alone_in_process()) return;
    if (!full_.mount_over(data.path())) GTEST_SKIP() << "no mount namespace here";
    SettingsWindow::SetUp();
    set_up_ = true;
    auto l = make_with_game_ready("video");
    ASSERT_TRUE(l);
    for (int i = 0; i < 3; ++i) frame(*l);
    ASSERT_TRUE(tnrx::boot::save_settings(paths, tnrx::boot::Settings{}));
    const std::string old_config = file_text(config());
    ASSERT_TRUE(full_.fill());
    const std::string line = "launcher: can't write " + config().string() + ": " + std::strerror(ENOSPC);

    testing::internal::CaptureStderr();
    press(*l, SDL_SCANCODE_DOWN, 5);  // VSync
    press(*l, SDL_SCANCODE_RIGHT);
    ctrl_enter(*l);
    EXPECT_EQ(l->toast_text(), line);
    l->take_game();  // PLAY: its save fails too
    EXPECT_TRUE(l->settings().vsync);
    l->close_overlay();
    l->toggle_settings();
    for (int i = 0; i < 3; ++i) frame(*l);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(file_text(config()), old_config);
    EXPECT_TRUE(l->frame_layout().unapplied_note.shown);
    EXPECT_FALSE(notice_dot_shown(capture("settings-video-unsaved-before-play")));

    std::filesystem::remove(data.path() / ".filler");
    ctrl_enter(*l);
    EXPECT_NE(file_text(config()).find("\nvsync=1\n"), std::string::npos) << file_text(config());
    frame(*l);
    EXPECT_FALSE(l->frame_layout().unapplied_note.shown);
    EXPECT_FALSE(notice_dot_shown(capture("settings-video-saved-before-play-after-room")));
}

// A change on the Input tab that input.ini cannot keep (a full disk, a read-only data
// folder) is put back at once: the tab has no Apply to hold it pending, and kept for this
// run alone it would be lost at the next start. The cell shows the key it had, the toast
// beside the hints says which file and why, and input.ini stays as it was, also once the
// page is closed; with room again the same capture is saved.
// The plain files of a folder (a full disk's filler aside) by name, with their bytes.
std::map<std::string, std::string> folder_files(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename() != ".filler")
            files[entry.path().filename().string()] = file_text(entry.path());
    return files;
}

class InputTabOnAFaultyDisk : public SettingsWindow {
protected:
    void SetUp() override {}  // the test makes the faulty folder first
    void TearDown() override {
        if (set_up_) SettingsWindow::TearDown();
    }
    bool set_up_ = false;
};

TEST_F(InputTabOnAFaultyDisk, ABindingThatCannotBeWrittenIsPutBack) {
    if (!alone_in_process()) return;
    // input.ini as the launcher writes it with the default controls.
    std::string old_input;
    {
        TempFolder fresh;
        tnrx::input::load_input_config(fresh.path(), false);
        ASSERT_TRUE(tnrx::input::write_controls_file());
        old_input = file_text(fresh / "input.ini");
    }
    // Both folders are made before any thread starts.
    const WriteFault faults[] = {WriteFault::full_disk, WriteFault::read_only_folder};
    TempFolder roots[2];
    WriteFaultFolder folders[2];
    for (int i = 0; i < 2; ++i)
        if (!folders[i].prepare(faults[i], roots[i].path(), {{"input.ini", old_input}}))
            GTEST_SKIP() << "no mount namespace here";
    SettingsWindow::SetUp();
    set_up_ = true;
    for (int i = 0; i < 2; ++i) {
        const WriteFault fault = faults[i];
        const WriteFaultFolder& faulty = folders[i];
        SCOPED_TRACE(fault == WriteFault::full_disk ? "full disk" : "read-only folder");
        const tnrx::boot::AppPaths faulty_paths{"/nonexistent/vanteo", faulty.folder()};
        tnrx::input::load_input_config(faulty.folder(), false);
        ASSERT_EQ(tnrx::input::key_bindings_text("lstick_up"), "W");
        setenv("TNRX_LAUNCHER_OPEN", "input", 1);
        auto l = std::make_unique<Launcher>(faulty_paths, presenter, std::vector<std::filesystem::path>{},
                                            std::nullopt, "", tnrx::boot::Settings{}, true);
        unsetenv("TNRX_LAUNCHER_OPEN");
        for (int i = 0; i < 3; ++i) frame(*l);
        const int move_up = action_row("lstick_up");
        ASSERT_GE(move_up, 0);
        // The launcher made the quest folder where it could; input.ini is to stay alone
        // and whole beside it, with no temporary.
        const std::map<std::string, std::string> kept = folder_files(faulty.folder());
        ASSERT_EQ(kept.at("input.ini"), old_input);

        const tnrx::input::ControlsCopy before_reset = tnrx::input::copy_controls();
        testing::internal::CaptureStderr();
        press(*l, SDL_SCANCODE_DOWN, 3 + move_up);
        press(*l, SDL_SCANCODE_RETURN);
        ASSERT_TRUE(l->capture_active());
        press(*l, SDL_SCANCODE_I);
        EXPECT_FALSE(l->capture_active());
        const std::string line = "launcher: can't write " + faulty.reason("input.ini", false);
        EXPECT_EQ(l->toast_text(), line);
        EXPECT_EQ(tnrx::input::key_bindings_text("lstick_up"), "W");
        EXPECT_EQ(folder_files(faulty.folder()), kept) << faulty.listing();
        const tnrx::boot::FrameLayout& f = l->frame_layout();
        EXPECT_TRUE(f.hints.shown);
        EXPECT_TRUE(tnrx::boot::rect_inside(f.toast, f.footer));
        EXPECT_FALSE(tnrx::boot::rects_overlap(f.toast, f.hints));
        capture(std::string("settings-input-binding-put-back-") +
                (fault == WriteFault::full_disk ? "full-disk" : "read-only"));
        // The reset cannot be written either: told the same way, and nothing is reset.
        tnrx::input::bind_from_event("a", false, [] {
            SDL_Event k{};
            k.type = SDL_KEYDOWN;
            k.key.keysym.scancode = SDL_SCANCODE_J;
            return k;
        }());
        press(*l, SDL_SCANCODE_DOWN, static_cast<int>(tnrx::input::bindable_actions().size()) - move_up);
        press(*l, SDL_SCANCODE_RETURN);
        EXPECT_EQ(l->toast_text(), line);
        EXPECT_EQ(tnrx::input::key_bindings_text("a"), "J");
        EXPECT_EQ(folder_files(faulty.folder()), kept) << faulty.listing();
        tnrx::input::restore_controls(before_reset);

        // Closed: nothing was left to save, and nothing is.
        press(*l, SDL_SCANCODE_ESCAPE);
        ASSERT_EQ(l->page(), LauncherPage::none);
        EXPECT_EQ(tnrx::input::key_bindings_text("lstick_up"), "W");
        EXPECT_EQ(folder_files(faulty.folder()), kept) << faulty.listing();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count_of(err, line + "\n"), 2u) << err;

        if (fault == WriteFault::full_disk) {
            std::filesystem::remove(faulty.folder() / ".filler");
            l->toggle_settings();
            for (int i = 0; i < 3; ++i) frame(*l);
            press(*l, SDL_SCANCODE_DOWN, 3 + move_up);
            press(*l, SDL_SCANCODE_RETURN);
            press(*l, SDL_SCANCODE_I);
            EXPECT_NE(file_text(faulty.folder() / "input.ini").find("\nI = lstick_up\n"), std::string::npos);
            EXPECT_EQ(tnrx::input::key_bindings_text("lstick_up"), "I");
        }
        l.reset();
    }
}

}  // namespace
