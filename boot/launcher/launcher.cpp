/*
 * Sets up, wires and tears down the launcher's GUI: the Dear ImGui context, its fonts and Vulkan
 * renderer, the picture cache, the sounds and the callback that draws the finished frame over the
 * picture. The constructor fills one Impl, which the short accessors here and the frame work in
 * launcher_frame.cpp then share. Page changes are decided by free functions over the page state,
 * and what they ask for comes back as a PageEffect that apply carries out. The draw snapshot is
 * guarded by draw_mutex, posted messages by message_mutex and the file dialog's state by
 * path_mutex.
 */
#include "boot/launcher/launcher.h"

#include <backends/imgui_impl_sdl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "boot/launcher/launcher_impl.h"
#include "boot/launcher/write_failure.h"
#include "boot/ui/ui_helpers.h"
#include "boot/ui/ui_sounds.h"
#include "platform/env_vars.h"

namespace tnrx::boot {

// The steady clock does not jump when the wall clock is set, so deadlines such as toast_until_ns
// hold. Its epoch is arbitrary: only differences between two readings mean anything.
int64_t launcher_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::filesystem::path path_from_utf8(const char* text) {
    // The char8_t string makes std::filesystem take the bytes as UTF-8 instead of the platform's
    // narrow encoding. The text must not be null.
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text)));
}

// The overlay callback renders under the same mutex, so the snapshot cannot be freed while it is
// being recorded; the null then keeps the callback from drawing it again.
void Launcher::Impl::drop_snapshot() {
    std::lock_guard lock(draw_mutex);
    ui::free_draw_snapshot(draw_snapshot);
    draw_snapshot = nullptr;
}

// saved_settings moves on only after a successful write, so after a failure it still holds the
// earlier values and the user gets a toast.
bool Launcher::Impl::save() {
    int error = 0;
    if (!save_settings(*paths, settings, &error)) {
        show_toast(report_write_failure(config_ini_path(*paths), error));
        return false;
    }
    saved_settings = settings;
    return true;
}

void Launcher::Impl::apply(const PageEffect& effect) {
    if (effect.sound) ui::play_ui_sound(*effect.sound);
    // The result can be dropped: a failed save has already shown its toast.
    if (effect.save) save();
    if (effect.clear_gui_keys) {
        // The controller's releases while the game had the input never reached the GUI
        // either: a button held from before would swallow its next press.
        nav_inputs.fill(0.0f);
        nav_buttons.clear();
        keys.clear();
        if (gui) {
            ImGuiIO& io = ImGui::GetIO();
            for (bool& down : io.KeysDown) down = false;
            for (float& v : io.NavInputs) v = 0.0f;
            // Characters still queued would otherwise be typed into the next text field.
            io.InputQueueCharacters.resize(0);
        }
    }
    if (effect.drop_snapshot) drop_snapshot();
}

namespace {

void set_up_style(float scale) {
    ImGui::StyleColorsDark();
    ImGuiStyle& st = ImGui::GetStyle();
    st.WindowRounding = 0;
    st.WindowBorderSize = 0;
    st.FramePadding = ImVec2(14, 8);
    st.FrameRounding = 4;
    st.ItemSpacing = ImVec2(10, 10);
    st.ScrollbarSize = 8;
    st.ScrollbarRounding = 4;
    ImVec4* c = st.Colors;
    c[ImGuiCol_WindowBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_FrameBg] = ImVec4(1, 1, 1, 0.10f);
    c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ScrollbarGrab] = ImVec4(1, 0.93f, 0.78f, 0.16f);
    c[ImGuiCol_ScrollbarGrabHovered] = ImVec4(1, 0.93f, 0.78f, 0.28f);
    c[ImGuiCol_ScrollbarGrabActive] = ImVec4(0.93f, 0.70f, 0.33f, 0.90f);
    c[ImGuiCol_Button] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ButtonHovered] = ImVec4(1, 1, 1, 0.06f);
    c[ImGuiCol_ButtonActive] = ImVec4(1, 1, 1, 0.12f);
    c[ImGuiCol_PlotHistogram] = ImVec4(0.95f, 0.66f, 0.20f, 1);
    c[ImGuiCol_NavHighlight] = ImVec4(0, 0, 0, 0);
    // Comes last because it multiplies the sizes set above: at scale 1.5 the frame padding of 14
    // by 8 becomes 21 by 12. Sizes left at their defaults are multiplied too, so a second call on
    // the same style would scale those twice.
    st.ScaleAllSizes(scale);
}

// Linear filtering, nearest mipmaps, clamped; without a GUI renderer there are no pictures.
void create_picture_cache(Launcher::Impl& l) {
    const tnrx::gfx::VulkanContext* ctx = l.presenter->vulkan_context();
    if (!l.renderer_ready || !ctx || !ctx->device) return;
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = info.addressModeV = info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.maxLod = VK_LOD_CLAMP_NONE;
    if (vkCreateSampler(ctx->device, &info, nullptr, &l.sampler) != VK_SUCCESS) {
        // The null handle tells the destructor that there is no sampler to destroy.
        l.sampler = VK_NULL_HANDLE;
        return;
    }
    l.pictures = std::make_unique<ui::PictureCache>(ctx, &l.renderer, l.sampler);
}

}  // namespace

Launcher::Launcher(const AppPaths& paths, tnrx::gfx::Presenter& presenter,
                   std::vector<std::filesystem::path> game_paths, std::optional<tnrx::fs::GameImage> game,
                   std::string error_text, Settings settings, bool show_title)
    : impl_(std::make_unique<Impl>()) {
    Impl& l = *impl_;
    // Paths and presenter are kept as pointers, so both must outlive the launcher.
    l.paths = &paths;
    l.presenter = &presenter;
    l.window = presenter.sdl_window();
    l.window_seen = see_window(l.window);  // the size it opened at is the setting's, or held to the display
    l.opened_ns = launcher_now_ns();
    l.game_paths = std::move(game_paths);
    l.saved_game_paths = l.game_paths;
    l.game = std::move(game);
    // A run with no known dump starts without a message: the status line asks for one.
    if (!l.game_paths.empty()) l.error_text = std::move(error_text);
    l.settings = std::move(settings);
    l.saved_settings = l.settings;  // read from config.ini
    l.show_title = show_title;
    l.shader_folder = cache_folder(paths) / "shaders";
    l.start_shader_job_if_needed();

    if (l.window) {
        float ddpi = 0;
        // SDL2 has no display scale: the display's DPI over the desktop's 96.
        const int display = SDL_GetWindowDisplayIndex(l.window);
        // A display of 144 DPI gives a scale of 1.5.
        if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi > 0)
            l.display_scale = ddpi / 96.0f;
        // Written as a negation so that a NaN falls back to 1 as well.
        if (!(l.display_scale > 0)) l.display_scale = 1.0f;
    }

    IMGUI_CHECKVERSION();
    l.gui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Without this ImGui would write its own imgui.ini to the working directory.
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    set_up_style(l.display_scale);
    l.fonts = ui::load_ui_fonts(io, l.display_scale);
    if (l.window) ImGui_ImplSDL2_InitForVulkan(l.window);

    if (const tnrx::gfx::VulkanContext* ctx = presenter.vulkan_context(); ctx && ctx->device) {
        std::string error;
        // The atlas is uploaded only when init succeeded, and the fonts must be loaded by then. On
        // failure the launcher runs on without drawing, as the overlay callback tests
        // renderer_ready.
        l.renderer_ready =
            l.renderer.init(*ctx, presenter.swapchain_format(), error) && l.renderer.upload_font_atlas();
        if (!l.renderer_ready) std::fprintf(stderr, "launcher: no GUI drawing (%s)\n", error.c_str());
    }

    if (const auto open = launcher_open_request(tnrx::env::value(tnrx::env::Var::launcher_open))) {
        l.pages.page = open->page;
        l.pages.settings_tab = open->settings_tab;
        l.show_opening_focus = true;
    }
    ui::open_ui_sounds();
    if (ui::ZenityFileDialog::available()) l.dialog = std::make_unique<ui::ZenityFileDialog>();
    create_picture_cache(l);

    l.quests.data_folder = paths.data_dir;
    // The Impl lives on the heap and keeps its address, so the callbacks can hold a plain pointer
    // to it.
    Impl* self = &l;
    l.quests.show_toast = [self](std::string text) {
        self->toast_text = std::move(text);
        self->toast_until_ns = launcher_now_ns() + 3'500'000'000LL;
    };
    l.quests.sync_quest_packs(l.pages.rescan_quests);

    Impl* raw = &l;
    // Holds the lock through the whole render call, so publish_snapshot waits before it replaces
    // the snapshot.
    presenter.set_overlay_renderer([raw](VkCommandBuffer cmd, VkExtent2D extent) {
        std::lock_guard lock(raw->draw_mutex);
        if (raw->draw_snapshot && raw->renderer_ready) raw->renderer.render(raw->draw_snapshot, cmd, extent);
    });
}

// The order matters. The callback goes first, so no later frame draws from this object, and the
// device is then idle before GPU resources are freed. The pictures go before the sampler and
// renderer they were built with, and the SDL back end before the context it belongs to.
Launcher::~Launcher() {
    Impl& l = *impl_;
    l.presenter->set_overlay_renderer({});
    if (const tnrx::gfx::VulkanContext* ctx = l.presenter->vulkan_context(); ctx && ctx->device) {
        // vkDeviceWaitIdle requires that no other thread uses the device's queues meanwhile.
        std::lock_guard lock(*ctx->queue_mutex);
        vkDeviceWaitIdle(ctx->device);
    }
    l.drop_snapshot();
    ui::close_ui_sounds();
    l.dialog.reset();
    l.pictures.reset();
    if (l.sampler) vkDestroySampler(l.presenter->vulkan_context()->device, l.sampler, nullptr);
    l.renderer.shutdown();
    if (l.window) ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(l.gui);
}

void Launcher::toggle_page(LauncherPage page) {
    Impl& l = *impl_;
    // The qualified name reaches the free function; the plain one would find this member.
    const PageEffect effect = tnrx::boot::toggle_page(l.pages, page);
    l.apply(effect);
    // F1, F2 and the menu button are presses too: the page they open shows its focus even
    // when the GUI saw no navigation before (a page opened over a --play run).
    if (effect.opened) l.show_opening_focus = true;
}
void Launcher::toggle_settings() { toggle_page(LauncherPage::settings_page); }
void Launcher::toggle_mods() { toggle_page(LauncherPage::mods_page); }
void Launcher::close_overlay() { impl_->apply(tnrx::boot::close_overlay(impl_->pages)); }
bool Launcher::captures_input() const { return tnrx::boot::captures_input(impl_->pages); }
// A shader job that ended without writing a single shader blocks the start too: see_shader_job_end
// then sets shaders_refused.
bool Launcher::ready_to_start() const {
    return tnrx::boot::ready_to_start(impl_->game.has_value(), impl_->job_running, impl_->game_taken) &&
           !impl_->shaders_refused;
}

// From here on a newly chosen dump no longer replaces the game: take_chosen_paths checks
// game_taken. The two _at_start copies keep what this run began with while the settings can still
// change.
tnrx::fs::GameImage Launcher::take_game() {
    Impl& l = *impl_;
    l.game_taken = true;
    l.settings_at_start = l.settings;
    l.game_paths_at_start = l.game_paths;
    l.save();
    return *l.game;
}

Settings& Launcher::settings() { return impl_->settings; }
std::filesystem::path Launcher::shader_folder() const { return impl_->shader_folder; }

// Only queues the text, because the toast fields have no lock; frame swaps the queue out and shows
// the toasts on the main thread.
void Launcher::post_message(std::string text) {
    std::lock_guard lock(impl_->message_mutex);
    impl_->messages.push_back(std::move(text));
}

void Launcher::show_toast(std::string text) { impl_->show_toast(std::move(text)); }

bool Launcher::Impl::open_game_dialog(bool folder) {
    {
        std::lock_guard lock(path_queue.path_mutex);
        // Raised before the dialog starts, because its callback works on the same queue: set
        // afterwards, the flag could overwrite what the callback had written. The lock is released
        // before the call, so a callback that takes it cannot deadlock.
        path_queue.dialog_open = true;
    }
    const bool shown =
        dialog && (folder ? dialog->show_open_folder(ui::on_file_dialog, &path_queue)
                          : dialog->show_open_file(ui::on_file_dialog, &path_queue, ui::kGameFilters));
    if (shown) return true;
    {
        std::lock_guard lock(path_queue.path_mutex);
        path_queue.dialog_open = false;
    }
    // Without a dialog the choice would otherwise do nothing at all.
    show_toast(
        "No file dialog here (zenity is not installed): drop the game's file or folder on this window.");
    return false;
}

// There is no queue: a new toast replaces the current one and restarts its 3.5 seconds. Of three
// messages posted before one frame, only the last is seen.
void Launcher::Impl::show_toast(std::string text) {
    toast_text = std::move(text);
    toast_until_ns = launcher_now_ns() + 3'500'000'000LL;
}

LauncherState Launcher::state() const { return impl_->pages.state; }
LauncherPage Launcher::page() const { return impl_->pages.page; }
int32_t Launcher::settings_tab() const { return impl_->pages.settings_tab; }
const std::string& Launcher::toast_text() const { return impl_->toast_text; }
const std::string& Launcher::error_text() const { return impl_->error_text; }
const std::vector<std::filesystem::path>& Launcher::game_paths() const { return impl_->game_paths; }
bool Launcher::has_game() const { return impl_->game.has_value(); }
bool Launcher::keyboard_open() const { return impl_->pages.keyboard_open; }
bool Launcher::capture_active() const { return impl_->pages.capture_active; }
const FrameLayout& Launcher::frame_layout() const { return impl_->layout; }
// Null restores the steady clock. Toasts and the frame limit do not follow this setting, as they
// call launcher_now_ns directly.
void Launcher::set_clock(int64_t (*now_ns)()) { impl_->clock = now_ns ? now_ns : launcher_now_ns; }

}  // namespace tnrx::boot
