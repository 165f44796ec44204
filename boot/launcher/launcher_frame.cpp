// The per-frame work: posted messages become toasts, at most one GUI frame per 15 ms,
// events into the GUI (controller buttons through the game's bindings), dropped dumps
// validated and installed, and the finished frame copied for the presenting thread.
#include <backends/imgui_impl_sdl.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

#include "boot/launcher/keyboard/onscreen_keyboard.h"
#include "boot/launcher/launcher_impl.h"
#include "boot/launcher/settings/settings_window.h"
#include "boot/launcher/window_size_follow.h"
#include "boot/launcher/write_failure.h"
#include "boot/ui/ui_helpers.h"
#include "boot/ui/ui_sounds.h"
#include "boot/ui/widgets.h"
#include "game/quests/quest_files.h"
#include "gfx/gx2/gx2.h"
#include "input/bindings/binding_edits.h"
#include "input/input_state.h"

namespace tnrx::boot {
namespace {

struct ButtonNav {
    const char* button;  // the game button's name
    ImGuiNavInput nav;
};
// The game's buttons as GUI navigation inputs (1.86 has no gamepad keys: its nav inputs
// stand for them; start has none).
constexpr ButtonNav kButtonNav[] = {
    {"A", ImGuiNavInput_Activate},      {"B", ImGuiNavInput_Cancel},      {"X", ImGuiNavInput_Menu},
    {"Y", ImGuiNavInput_Input},         {"L", ImGuiNavInput_FocusPrev},   {"R", ImGuiNavInput_FocusNext},
    {"UP", ImGuiNavInput_DpadUp},       {"DOWN", ImGuiNavInput_DpadDown}, {"LEFT", ImGuiNavInput_DpadLeft},
    {"RIGHT", ImGuiNavInput_DpadRight},
};

uint32_t button_bit(const char* name) { return tnrx::input::game_button_names().at(name); }

bool is_gamepad_device_event(const SDL_Event& e) {
    return e.type == SDL_CONTROLLERDEVICEADDED || e.type == SDL_CONTROLLERDEVICEREMOVED;
}

bool is_keyboard_event(const SDL_Event& e) {
    return e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT;
}

ImDrawData* copy_draw_data(const ImDrawData* src) {
    if (!src || !src->Valid) return nullptr;
    auto* copy = new ImDrawData(*src);
    copy->CmdLists = nullptr;
    if (src->CmdListsCount > 0) {
        copy->CmdLists = static_cast<ImDrawList**>(ImGui::MemAlloc(sizeof(ImDrawList*) * src->CmdListsCount));
        for (int i = 0; i < src->CmdListsCount; ++i) copy->CmdLists[i] = src->CmdLists[i]->CloneOutput();
    }
    return copy;
}

}  // namespace

void Launcher::handle_event(const SDL_Event& e) {
    Impl& l = *impl_;
    const PageState& s = l.pages;
    if (s.state == LauncherState::playing && !s.keyboard_open && !is_gamepad_device_event(e)) return;
    if (s.keyboard_open && is_keyboard_event(e)) return;
    if (s.capture_active && !is_gamepad_device_event(e)) {
        l.settings_window.capture_event(l, e);
        return;
    }
    ImGui::SetCurrentContext(l.gui);
    if (e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP) {
        const uint32_t bits = tnrx::input::controller_binding(e.cbutton.button);
        const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
        for (const ButtonNav& b : kButtonNav) {
            if (!(bits & button_bit(b.button))) continue;
            if (down) l.nav_buttons.press(static_cast<size_t>(b.nav));
            else l.nav_buttons.release(static_cast<size_t>(b.nav));
        }
        if (bits & button_bit("PLUS")) {
            if (down) l.keys.press(kGuiStartKey);
            else l.keys.release(kGuiStartKey);
        }
        return;
    }
    if (e.type == SDL_CONTROLLERAXISMOTION &&
        (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)) {
        const StickStrengths st = stick_strengths(e.caxis.value);
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
            l.nav_inputs[ImGuiNavInput_LStickLeft] = st.negative;
            l.nav_inputs[ImGuiNavInput_LStickRight] = st.positive;
        } else {
            l.nav_inputs[ImGuiNavInput_LStickUp] = st.negative;
            l.nav_inputs[ImGuiNavInput_LStickDown] = st.positive;
        }
        return;
    }
    if (l.window) {
        // Key repeats leave the latch alone: the GUI repeats a held key itself.
        if (e.type == SDL_KEYDOWN && !e.key.repeat) {
            const size_t key = static_cast<size_t>(e.key.keysym.scancode);
            l.keys.press(key);
            if (key < l.ctrl_at_press.size()) l.ctrl_at_press[key] = (SDL_GetModState() & KMOD_CTRL) != 0;
        } else if (e.type == SDL_KEYUP) {
            l.keys.release(static_cast<size_t>(e.key.keysym.scancode));
        }
        ImGui_ImplSDL2_ProcessEvent(&e);
    }
    if (e.type == SDL_DROPFILE && e.drop.file) {
        std::lock_guard lock(l.path_queue.path_mutex);
        l.path_queue.chosen_paths.push_back(path_from_utf8(e.drop.file));
    }
}

bool Launcher::frame(const LauncherFrameInfo& info) {
    Impl& l = *impl_;
    std::vector<std::string> waiting;
    {
        std::lock_guard lock(l.message_mutex);
        waiting.swap(l.messages);
    }
    for (std::string& text : waiting) show_toast(std::move(text));
    // Without a file manager the folder's "Open" would otherwise do nothing at all.
    if (l.folder_opener.failed())
        show_toast("Could not open a file manager: the quest folder is " +
                   game::path_to_utf8(l.quests.quests_folder()));
    follow_text_entry(l);
    follow_window_size(l);
    // Closed with F1 the overlay builds no GUI frame during play: Quit game disarms here.
    if (l.pages.state == LauncherState::playing) l.settings_window.disarm_quit();
    if (l.dump_textures) {
        const uint64_t count = tnrx::gfx::gx2_dumped_texture_count();
        if (count != l.dump_count_seen) {
            l.dump_count_seen = count;
            show_toast("Dumped " + std::to_string(count - l.dump_count_start) + " textures to " +
                       texture_dump_folder(*l.paths));
        }
    }
    const int64_t now = launcher_now_ns();
    if (l.pages.state == LauncherState::playing && !l.pages.keyboard_open && now >= l.toast_until_ns) {
        if (l.toast_visible) {
            l.toast_visible = false;
            l.drop_snapshot();
        }
        return true;
    }
    if (now - l.pages.last_redraw_ns < 15'000'000) return true;
    l.pages.last_redraw_ns = now;
    if (!l.show_title && l.pages.state == LauncherState::title && info.in_game && info.game_entered) {
        close_overlay();
        return true;
    }
    return l.render(info);
}

bool Launcher::Impl::render(const LauncherFrameInfo& info) {
    ImGui::SetCurrentContext(gui);
    take_chosen_paths();
    see_shader_job_end();
    feed_gui_input();
    ImGui::NewFrame();
    const ImGuiViewport& vp = begin_launcher_window();
    lay_out_frame(vp);
    const TitleChoice choice = draw_state(info, vp);
    draw_corner_toast(vp.WorkSize.x);
    play_focus_sounds();
    ImGui::End();
    ImGui::Render();
    const bool play = choice == TitleChoice::play;
    publish_snapshot(play);
    if (play) apply(tnrx::boot::close_overlay(pages));
    if (pages.state == LauncherState::playing) settings_window.disarm_quit();
    if (choice == TitleChoice::quit || quit_requested) {
        save();
        return false;
    }
    return true;
}

// The game choice and its preparation: paths chosen or dropped since the last frame join
// the known ones and the whole is validated; a valid dump is written to config.ini and,
// before the hand-over, replaces the game and may start the shader job.
void Launcher::Impl::take_chosen_paths() {
    std::lock_guard lock(path_queue.path_mutex);
    bool taken = false;
    for (std::filesystem::path& p : path_queue.chosen_paths) {
        if (std::find(game_paths.begin(), game_paths.end(), p) == game_paths.end()) game_paths.push_back(p);
        taken = true;
    }
    path_queue.chosen_paths.clear();
    if (!taken) return;
    std::optional<tnrx::fs::GameImage> image = tnrx::fs::validate_game_dump(game_paths, &error_text);
    // A game taken before stays the one set up; one not yet taken goes with the refusal.
    earlier_game_kept = !image && game_taken;
    // Chosen on a page, the refusal is told there: the status line stands under the panel
    // on the title, and is not drawn at all over the game.
    if (!image && pages.page != LauncherPage::none)
        show_toast(earlier_game_kept ? error_text + " " + kEarlierGameKept : error_text);
    if (image) {
        error_text.clear();
        int error = 0;
        // A path that a line cannot hold is refused without an errno, as before.
        if (install_game_paths(*paths, game_paths, nullptr, &error)) saved_game_paths = game_paths;
        else if (error != 0) show_toast(report_write_failure(config_ini_path(*paths), error));
    }
    if (!game_taken) {
        game = std::move(image);
        start_shader_job_if_needed();
    }
}

void Launcher::Impl::see_shader_job_end() {
    if (!job_running || !job.finished.load()) return;
    job_running = false;
    if (std::string shortfall = shader_shortfall_text(job); !shortfall.empty())
        error_text = std::move(shortfall);
    // As the headless start: without a single shader every draw would be skipped.
    shaders_refused = job.written == 0;
    // The terminal is told what the window shows, as a headless start tells it.
    print_shader_job_end(job, static_cast<double>(launcher_now_ns() - job.started_ns) / 1e9);
}

// The GUI's input for this frame: the display in framebuffer pixels, the keys and the
// controller's navigation inputs as the events left them (with the presses released since
// the last frame), Enter as confirm and the Start key.
void Launcher::Impl::feed_gui_input() {
    ImGuiIO& io = ImGui::GetIO();
    // The SDL back end of 1.86 would read the first controller itself: the launcher feeds
    // the controller through the bindings instead.
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    if (window) {
        ImGui_ImplSDL2_NewFrame();
    } else {
        io.DisplaySize = ImVec2(1280, 720);
        io.DeltaTime = 1.0f / 60.0f;
    }
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    const ImVec2 fb = io.DisplayFramebufferScale;
    if (fb.x > 1 || fb.y > 1) {
        io.DisplaySize = ImVec2(io.DisplaySize.x * fb.x, io.DisplaySize.y * fb.y);
        if (io.MousePos.x > -FLT_MAX) io.MousePos = ImVec2(io.MousePos.x * fb.x, io.MousePos.y * fb.y);
        io.DisplayFramebufferScale = ImVec2(1, 1);
    }
    io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
    const bool ctrl_now = (SDL_GetModState() & KMOD_CTRL) != 0;
    if (ctrl_lent) io.KeyCtrl = ctrl_now;
    ctrl_lent = false;
    bool ctrl_pressed = false;
    for (size_t k = 0; k < keys.size(); ++k) {
        io.KeysDown[k] = keys.next_frame(k);
        if (keys.pressed_now(k) && ctrl_at_press[k]) ctrl_pressed = true;
    }
    if (ctrl_pressed && !io.KeyCtrl) {
        io.KeyCtrl = true;
        ctrl_lent = true;
    }
    const auto with_ctrl = [&](SDL_Scancode k) { return keys.pressed_now(k) && ctrl_at_press[k]; };
    const bool ctrl_enter = with_ctrl(SDL_SCANCODE_RETURN) || with_ctrl(SDL_SCANCODE_KP_ENTER);
    for (size_t i = 0; i < nav_inputs.size(); ++i)
        io.NavInputs[i] = nav_buttons.next_frame(i) ? 1.0f : nav_inputs[i];
    // Enter activates the focused item, as the controller's confirm does.
    const Uint8* sdl_keys = SDL_GetKeyboardState(nullptr);
    // Ctrl+Enter applies the settings: it does not also activate the focused row.
    const bool enter = (sdl_keys && (sdl_keys[SDL_SCANCODE_RETURN] || sdl_keys[SDL_SCANCODE_KP_ENTER])) ||
                       io.KeysDown[SDL_SCANCODE_RETURN] || io.KeysDown[SDL_SCANCODE_KP_ENTER];
    if (enter && !ctrl_now && !ctrl_enter) io.NavInputs[ImGuiNavInput_Activate] = 1;
}

const ImGuiViewport& Launcher::Impl::begin_launcher_window() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSize(vp->WorkSize);
    ImGui::Begin("launcher", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    return *vp;
}

void Launcher::Impl::lay_out_frame(const ImGuiViewport& vp) {
    const float W = vp.WorkSize.x, H = vp.WorkSize.y, s = display_scale;
    const FrameMetrics m = frame_metrics(W, H, s,
                                         {fonts.font_text->FontSize, fonts.font_menu->FontSize,
                                          fonts.font_small->FontSize, ImGui::GetStyle().ItemSpacing.y});
    margin = m.margin;
    hint_y = m.hint_y;
    status_y = m.status_y;
    content_bottom = m.content_bottom;
    menu_top = m.menu_top;
    layout = FrameLayout{};
    // The panel is known before anything is drawn: the title's texts give way to it.
    if (pages.page != LauncherPage::none && !pages.keyboard_open && pages.state != LauncherState::playing) {
        layout.panel = page_panel_rect(W, H, s);
        layout.panel.x0 += vp.WorkPos.x;
        layout.panel.x1 += vp.WorkPos.x;
        layout.panel.y0 += vp.WorkPos.y;
        layout.panel.y1 += vp.WorkPos.y;
    }
}

// What the state shows: over the game only the on-screen keyboard, in the overlay the
// keyboard or the dimmed page, on the title the title screen, its page and status line.
TitleChoice Launcher::Impl::draw_state(const LauncherFrameInfo& info, const ImGuiViewport& vp) {
    const float W = vp.WorkSize.x, H = vp.WorkSize.y;
    switch (pages.state) {
        case LauncherState::playing:
            if (pages.keyboard_open) draw_keyboard(W, H);
            return TitleChoice::none;
        case LauncherState::overlay:
            if (pages.keyboard_open) {
                draw_keyboard(W, H);
                return TitleChoice::none;
            }
            ImGui::GetBackgroundDrawList()->AddRectFilled(
                vp.WorkPos, ImVec2(vp.WorkPos.x + W, vp.WorkPos.y + H), IM_COL32(0, 0, 0, 0x8C));
            if (pages.page != LauncherPage::none) settings_window.draw(*this, W, H);
            return TitleChoice::none;
        case LauncherState::title: break;
    }
    TitleView view;
    view.fonts = &fonts;
    view.width = W;
    view.height = H;
    view.scale = display_scale;
    view.margin = margin;
    view.menu_top = menu_top;
    view.opened_ns = opened_ns;
    view.picture_shown = info.picture_shown;
    view.panel = layout.panel;
    view.menu_shown = pages.page == LauncherPage::none;
    view.take_focus = pages.focus_request;
    view.has_game = game.has_value();
    view.play_offered = info.in_game && info.game_entered;
    {
        std::lock_guard lock(path_queue.path_mutex);
        view.dialog_open = path_queue.dialog_open;
    }
    if (view.menu_shown) pages.focus_request = false;
    const TitleChoice choice = title.draw(view, &layout.caption);
    carry_out(choice);
    if (pages.page != LauncherPage::none) settings_window.draw(*this, W, H);
    if (pages.state == LauncherState::title) draw_status_line(info, W, H);
    return choice;
}

void Launcher::Impl::draw_keyboard(float W, float H) {
    keyboard.draw({&fonts, W, H, display_scale, opened_ns, pages.focus_request});
    pages.focus_request = false;
}

void Launcher::Impl::draw_status_line(const LauncherFrameInfo& info, float W, float H) {
    StatusView view;
    view.fonts = &fonts;
    view.width = W;
    view.height = H;
    view.scale = display_scale;
    view.margin = margin;
    view.status_y = status_y;
    view.hint_y = hint_y;
    view.content_bottom = content_bottom;
    view.opened_ns = opened_ns;
    view.panel = layout.panel;
    view.has_game = game.has_value();
    view.earlier_game_kept = earlier_game_kept;
    if (game) view.update_version = game->update.version;
    view.shaders_refused = shaders_refused;
    {
        std::lock_guard lock(path_queue.path_mutex);
        view.dialog_open = path_queue.dialog_open;
    }
    view.game_paths = &game_paths;
    view.error_text = &error_text;
    view.job_running = job_running;
    if (job_running) {
        view.job_done = job.progress.done.load();
        view.job_total = job.progress.total.load();
    }
    view.pipelines_done = info.pipelines_done;
    view.pipelines_total = info.pipelines_total;
    view.game_entered = info.game_entered;
    game_status_line(view, layout);
}

// The title menu's entries that act at once; PLAY and QUIT end the frame (render).
void Launcher::Impl::carry_out(TitleChoice choice) {
    switch (choice) {
        case TitleChoice::choose_game: open_game_dialog(false); break;
        case TitleChoice::settings:
            pages.page = LauncherPage::settings_page;
            pages.focus_request = true;
            break;
        case TitleChoice::mods:
            pages.page = LauncherPage::mods_page;
            pages.rescan_quests = true;
            pages.focus_request = true;
            break;
        default: break;
    }
}

void Launcher::Impl::draw_corner_toast(float width) {
    const int64_t now = launcher_now_ns();
    toast_visible = now < toast_until_ns;
    // With a panel open the panel's footer shows the toast (settings_window), where it
    // covers none of the panel's controls.
    if (toast_visible && !layout.toast.shown && !layout.panel.shown) {
        const ImVec4 box =
            ui::draw_toast(fonts.font_small, toast_text, now, toast_until_ns, width, display_scale);
        layout.toast = {box.x, box.y, box.z, box.w, true};
    }
}

// A tick when the hovered or focused item changes, a key or open sound on activation.
void Launcher::Impl::play_focus_sounds() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiID id = g.HoveredId ? g.HoveredId : g.NavId;
    if (id != 0 && id != last_focus_id && last_focus_id != 0) ui::play_ui_sound(ui::UiSound::tick);
    last_focus_id = id;
    if (g.ActiveId != 0 && g.ActiveIdIsJustActivated)
        ui::play_ui_sound(pages.keyboard_open ? ui::UiSound::key : ui::UiSound::open);
}

// The finished frame for the presenting thread; none while nothing shows over the game
// or when PLAY closes the launcher.
void Launcher::Impl::publish_snapshot(bool play) {
    ImDrawData* snapshot = nullptr;
    const bool nothing = pages.state == LauncherState::playing && !pages.keyboard_open && !toast_visible;
    if (!nothing && !play) snapshot = copy_draw_data(ImGui::GetDrawData());
    std::lock_guard lock(draw_mutex);
    ui::free_draw_snapshot(draw_snapshot);
    draw_snapshot = snapshot;
}

}  // namespace tnrx::boot
