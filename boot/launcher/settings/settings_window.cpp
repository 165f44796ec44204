// The settings window's frame, shared by every tab: panel, tab bar, closing, the working
// copy and its Apply, the rows area, the preview panel, the restart notice and the footer.
#include "boot/launcher/settings/settings_window.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "boot/game_name.h"
#include "boot/launcher/launcher_impl.h"
#include "boot/launcher/settings/settings_tables.h"
#include "boot/ui/palette.h"
#include "boot/ui/ui_helpers.h"
#include "boot/ui/ui_sounds.h"
#include "boot/ui/widgets.h"
#include "gfx/gx2/gx2.h"
#include "input/bindings/binding_edits.h"

namespace tnrx::boot {
namespace {

struct Tab {
    const char* text;
};
constexpr Tab kSettingsTabs[] = {{"General"}, {"Video"}, {"Input"}};
constexpr Tab kModsTabs[] = {{"Quests"}};

ImVec2 text_size(ImFont* font, const char* text, float wrap = 0.0f) {
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, wrap, text);
}

// Changes not yet in force, or in force but not kept in config.ini (a failed save): Apply
// stays lit for them, so the player can try again once the disk has room. A window size
// taken from the window is no change of the player's in the page: the next save keeps it.
bool changes_pending(const Launcher::Impl& l, const Settings& edit) {
    Settings in_force = l.settings;
    if (in_force.window_size == l.followed_window_size) in_force.window_size = l.saved_settings.window_size;
    return !(edit == l.settings) || !(in_force == l.saved_settings);
}

void apply_working_copy(Launcher::Impl& l, const Settings& edit) {
    ui::play_ui_sound(ui::UiSound::confirm);
    l.settings = edit;
    l.save();
    apply_video_settings(l.settings, *l.presenter);
}

// The GUI saw no key release during the capture (the Enter that started it): nothing it
// holds may stay held, however the capture ends.
void end_capture(Launcher::Impl& l) {
    l.pages.capture_active = false;
    ImGui::SetCurrentContext(l.gui);
    PageEffect release;
    release.clear_gui_keys = true;
    l.apply(release);
}

void dump_textures_changed(Launcher::Impl& l) {
    tnrx::gfx::gx2_set_texture_dumping(l.dump_textures);
    const uint64_t count = tnrx::gfx::gx2_dumped_texture_count();
    l.dump_count_start = l.dump_count_seen = count;
    const std::string folder = texture_dump_folder(*l.paths);
    if (l.dump_textures) l.show_toast("Dumping textures to " + folder);
    else l.show_toast("Texture dump off - " + std::to_string(count) + " files so far in " + folder);
}

GeneralTabView general_tab_view(Launcher::Impl& l) {
    GeneralTabView v;
    v.game_text = l.game ? std::string(kGameName) + " (v" + std::to_string(l.game->update.version) + ")"
                         : std::string("None");
    v.data_folder = l.paths->data_dir.string();
    {
        std::lock_guard lock(l.path_queue.path_mutex);
        v.can_choose = !l.path_queue.dialog_open;
    }
    v.in_overlay = l.pages.state == LauncherState::overlay;
    return v;
}

void carry_out(Launcher::Impl& l, const GeneralTabChoice& choice) {
    // A new game replaces the known paths, but only once a dialog is really there to choose it.
    if (choice.change_game && l.open_game_dialog(false)) l.game_paths.clear();
    if (choice.choose_folder) l.open_game_dialog(true);
    if (choice.quit) l.quit_requested = true;
}

void close_window(Launcher::Impl& l) {
    ui::play_ui_sound(ui::UiSound::back);
    l.save();  // what was applied; the working copy is dropped
    l.pages.edit_taken = false;
    l.pages.capture_active = false;
    if (l.pages.state == LauncherState::overlay) {
        l.apply(tnrx::boot::close_overlay(l.pages));
        return;
    }
    l.pages.page = LauncherPage::none;
    l.pages.focus_request = true;
}

void draw_tab_bar(Launcher::Impl& l, ImVec2 p0, float pw, bool settings_page) {
    const float s = l.display_scale;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImFont* font = l.fonts.font_text;
    const Tab* tabs = settings_page ? kSettingsTabs : kModsTabs;
    const int n = settings_page ? 3 : 1;
    int32_t& selected = settings_page ? l.pages.settings_tab : l.pages.mods_tab;
    float widths[3] = {};
    float total = 0;
    for (int i = 0; i < n; ++i) total += widths[i] = text_size(font, tabs[i].text).x + 48.0f * s;
    const float x0 = p0.x + (pw - total) / 2.0f;
    const float y0 = p0.y + (72.0f * s - 38.0f * s) / 2.0f;
    if (settings_page)
        draw->AddRectFilled(ImVec2(x0 - 3.0f * s, y0 - 3.0f * s),
                            ImVec2(x0 + total + 3.0f * s, y0 + 41.0f * s), IM_COL32(0, 0, 0, 70), 22.0f * s);
    float x = x0;
    for (int i = 0; i < n; ++i) {
        const ImVec2 min(x, y0), max(x + widths[i], y0 + 38.0f * s);
        ImGui::PushID(tabs[i].text);
        ImGui::SetCursorScreenPos(min);
        ImGui::PushItemFlag(ImGuiItemFlags_NoNav, true);
        const bool clicked = ImGui::InvisibleButton("tab", ImVec2(widths[i], 38.0f * s));
        ImGui::PopItemFlag();
        const bool hovered = ImGui::IsItemHovered();
        ImGui::PopID();
        const bool is_selected = selected == i;
        if (settings_page && (is_selected || hovered))
            draw->AddRectFilled(min, max, ui::warm_white(is_selected ? 34 : 14), 19.0f * s);
        const ImU32 colour = is_selected ? ui::kText : hovered ? ui::kTextDim : ui::kTextMuted;
        const ImVec2 ts = text_size(font, tabs[i].text);
        draw->AddText(font, font->FontSize,
                      ImVec2(min.x + (widths[i] - ts.x) / 2.0f, min.y + (38.0f * s - ts.y) / 2.0f), colour,
                      tabs[i].text);
        if (clicked && !is_selected) {
            selected = i;
            ui::play_ui_sound(ui::UiSound::switch_page);
            l.pages.focus_request = true;
        }
        x += widths[i];
    }
    l.layout.tab_bar = {x0, y0, x0 + total, y0 + 38.0f * s, true};
    if (!settings_page) return;
    std::string left = tnrx::input::button_label("l");
    std::string right = tnrx::input::button_label("r");
    if (left.empty() || right.empty()) {
        left = "Q";
        right = "E";
    }
    const float cy = y0 + 19.0f * s;
    const float lw = key_glyph(l.fonts.font_small, s, draw, ImVec2(0, cy), left, false);
    key_glyph(l.fonts.font_small, s, draw, ImVec2(x0 - 3.0f * s - 16.0f * s - lw, cy), left, true);
    const float rw =
        key_glyph(l.fonts.font_small, s, draw, ImVec2(x0 + total + 3.0f * s + 16.0f * s, cy), right, true);
    // The bar with its backing and both glyphs.
    l.layout.tab_bar = {x0 - 19.0f * s - lw, y0 - 3.0f * s, x0 + total + 19.0f * s + rw, y0 + 41.0f * s,
                        true};
}

void switch_tabs_by_input(Launcher::Impl& l) {
    int step = 0;
    if (ImGui::IsNavInputTest(ImGuiNavInput_FocusPrev, ImGuiInputReadMode_Repeat) ||
        ImGui::IsKeyPressed(SDL_SCANCODE_Q, false))
        step = -1;
    else if (ImGui::IsNavInputTest(ImGuiNavInput_FocusNext, ImGuiInputReadMode_Repeat) ||
             ImGui::IsKeyPressed(SDL_SCANCODE_E, false))
        step = 1;
    if (step == 0) return;
    l.pages.settings_tab = (l.pages.settings_tab + step + 3) % 3;
    ui::play_ui_sound(ui::UiSound::switch_page);
    l.pages.focus_request = true;
}

bool close_button(Launcher::Impl& l, ImVec2 p0, ImVec2 p1) {
    const float s = l.display_scale;
    const ImVec2 c(p1.x - 50.0f * s, p0.y + 36.0f * s);
    l.layout.close_button = {c.x - 18.0f * s, c.y - 18.0f * s, c.x + 18.0f * s, c.y + 18.0f * s, true};
    ImGui::SetCursorScreenPos(ImVec2(c.x - 18.0f * s, c.y - 18.0f * s));
    // For the mouse only, as the tabs: Escape and B close the page, and focus that moved
    // up from the first row onto the button would show no row and leave Enter closing the
    // page. The focus stays in the rows.
    ImGui::PushItemFlag(ImGuiItemFlags_NoNav, true);
    const bool clicked = ImGui::InvisibleButton("close", ImVec2(36.0f * s, 36.0f * s));
    ImGui::PopItemFlag();
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddCircleFilled(c, 18.0f * s, ui::warm_white(hovered ? 40 : 26));
    const float h = 6.0f * s;
    const ImU32 colour = hovered ? ui::kText : ui::kTextDim;
    draw->AddLine(ImVec2(c.x - h, c.y - h), ImVec2(c.x + h, c.y + h), colour, 2.0f * s);
    draw->AddLine(ImVec2(c.x - h, c.y + h), ImVec2(c.x + h, c.y - h), colour, 2.0f * s);
    return clicked;
}

void preview_panel(Launcher::Impl& l, const ui::RowLayout& L, ImVec2 min, ImVec2 max, bool notice) {
    const float s = l.display_scale;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float width = max.x - min.x;
    if (width <= 0) return;
    float y = min.y;
    l.layout.preview_label = L.focus_label ? L.focus_label : "";
    l.layout.preview_description = L.focus_label && L.focus_hint ? *L.focus_hint : "";
    if (L.focus_label) {
        ImFont* menu = l.fonts.font_menu;
        draw->AddText(menu, menu->FontSize, ImVec2(min.x, y), ui::kText, L.focus_label);
        y += menu->FontSize + 12.0f * s;
        if (L.focus_hint && !L.focus_hint->empty()) {
            ImFont* f = l.fonts.font_text;
            const char* b = L.focus_hint->data();
            const char* e = b + L.focus_hint->size();
            draw->AddText(f, f->FontSize, ImVec2(min.x, y), ui::kTextDim, b, e, width);
            y += f->CalcTextSizeA(f->FontSize, FLT_MAX, width, b, e).y;
        }
        y += 24.0f * s;
        if (!L.focus_picture.empty() && l.pictures) {
            const ui::GuiTexture* t = l.pictures->cached_gui_texture(L.focus_picture);
            const float pw = t ? static_cast<float>(t->width) : 0, ph = t ? static_cast<float>(t->height) : 0;
            if (pw > 0 && ph > 0) {
                const float room = max.y - 32.0f * s - y;
                const float scale = std::min(width / pw, room / ph);
                if (scale > 0 && room >= 40.0f * s)
                    draw->AddImageRounded(reinterpret_cast<ImTextureID>(t->texture_id), ImVec2(min.x, y),
                                          ImVec2(min.x + pw * scale, y + ph * scale), ImVec2(0, 0),
                                          ImVec2(1, 1), IM_COL32_WHITE, 10.0f * s);
            }
        }
    }
    if (!notice) return;
    static const char* kNotice =
        "Internal resolution, frame rate, VSync, Skip boot notices and game changes apply on the next start.";
    ImFont* f = l.fonts.font_small;
    const float wrap = std::max(width - 40.0f * s, 1.0f);
    const ImVec2 ts = text_size(f, kNotice, wrap);
    const float bottom = max.y - 32.0f * s;
    const ImVec2 box_min(min.x, bottom - ts.y - 24.0f * s);
    draw->AddRectFilled(box_min, ImVec2(max.x, bottom), ui::with_alpha(ui::kAccent, 26), 10.0f * s);
    const float cy = (box_min.y + bottom) / 2.0f;
    draw->AddCircleFilled(ImVec2(box_min.x + 20.0f * s, cy), 4.0f * s, ui::kAccent);
    draw->AddText(f, f->FontSize, ImVec2(box_min.x + 36.0f * s, cy - ts.y / 2.0f), ui::kTextDim, kNotice,
                  nullptr, wrap);
}

// The Apply button's box, with the "Unapplied changes" note left of it while there are.
LayoutRect apply_rect(Launcher::Impl& l, ImVec2 p1, float footer_cy, bool changes) {
    const float s = l.display_scale;
    const ImVec2 ts = text_size(l.fonts.font_text, "Apply");
    const float w = ts.x + 48.0f * s, h = 40.0f * s;
    LayoutRect r{p1.x - 32.0f * s - w, footer_cy - h / 2.0f, p1.x - 32.0f * s, footer_cy + h / 2.0f, true};
    if (changes) r.x0 -= 16.0f * s + text_size(l.fonts.font_small, "Unapplied changes").x;
    return r;
}

// The Apply button; true when pressed.
bool apply_button(Launcher::Impl& l, ImVec2 p1, float footer_cy, bool changes) {
    const float s = l.display_scale;
    ImFont* f = l.fonts.font_text;
    const ImVec2 ts = text_size(f, "Apply");
    const float w = ts.x + 48.0f * s, h = 40.0f * s;
    const ImVec2 min(p1.x - 32.0f * s - w, footer_cy - h / 2.0f);
    ImGui::SetCursorScreenPos(min);
    if (!changes) ImGui::BeginDisabled();
    const bool pressed = ImGui::InvisibleButton("apply", ImVec2(w, h));
    const bool lit = ImGui::IsItemHovered() || ImGui::IsItemFocused();
    if (!changes) ImGui::EndDisabled();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImU32 fill = ui::warm_white(26), text = ui::kTextDisabled;
    if (changes) {
        fill = lit ? IM_COL32(246, 192, 104, 255) : ui::kAccent;
        text = IM_COL32(32, 24, 14, 255);
    }
    draw->AddRectFilled(min, ImVec2(min.x + w, min.y + h), fill, 20.0f * s);
    draw->AddText(f, f->FontSize, ImVec2(min.x + (w - ts.x) / 2.0f, min.y + (h - ts.y) / 2.0f), text,
                  "Apply");
    if (changes) {
        ImFont* small = l.fonts.font_small;
        const ImVec2 us = text_size(small, "Unapplied changes");
        const ImVec2 at(min.x - 16.0f * s - us.x, footer_cy - us.y / 2.0f);
        draw->AddText(small, small->FontSize, at, ui::kAccent, "Unapplied changes");
        l.layout.unapplied_note = {at.x, at.y, at.x + us.x, at.y + us.y, true};
    }
    return pressed && changes;
}

// The toast in the footer's slot right of the hints, wrapped to its width, centred on its
// height and standing at its right end. Two lines fit with less padding above and below
// them; what does not fit even so is cut off at the footer's edges. The layout records
// the whole box, cut or not.
void footer_toast(Launcher::Impl& l, ImDrawList* draw, const LayoutRect& slot, int64_t now) {
    const float s = l.display_scale;
    const float wrap = std::max(slot.x1 - slot.x0 - 34.0f * s, 1.0f);
    const float text_height = ui::toast_box_size(l.fonts.font_small, l.toast_text, wrap, s, 0.0f).y;
    const float pad =
        std::clamp((slot.y1 - slot.y0 - text_height) / 2.0f - 4.0f * s, 4.0f * s, ui::toast_pad(s));
    const ImVec2 size = ui::toast_box_size(l.fonts.font_small, l.toast_text, wrap, s, pad);
    const ImVec2 min(std::max(slot.x0, slot.x1 - size.x), (slot.y0 + slot.y1 - size.y) / 2.0f);
    const ImVec2 max(min.x + size.x, min.y + size.y);
    draw->PushClipRect(ImVec2(slot.x0, slot.y0), ImVec2(slot.x1, slot.y1), true);
    ui::draw_toast_box(draw, l.fonts.font_small, l.toast_text, now, l.toast_until_ns, min, wrap, s, pad);
    draw->PopClipRect();
    l.layout.toast = {min.x, min.y, max.x, max.y, true};
}

void draw_panel(ImDrawList* draw, ImVec2 p0, ImVec2 p1, float s) {
    for (int i = 1; i <= 8; ++i) {
        const float grow = 3.0f * s * static_cast<float>(i);
        draw->AddRectFilled(ImVec2(p0.x - grow, p0.y - grow + 8.0f * s),
                            ImVec2(p1.x + grow, p1.y + grow + 8.0f * s), IM_COL32(0, 0, 0, 14),
                            14.0f * s + grow);
    }
    draw->AddRectFilled(p0, p1, IM_COL32(24, 21, 16, 255), 14.0f * s);
    draw->AddRect(p0, p1, ui::warm_white(24), 14.0f * s, 0, 1.0f);
}

ui::RowLayout row_layout(const ui::UiFonts& fonts, float s, float x, float width) {
    ui::RowLayout L;
    L.label_font = L.value_font = fonts.font_text;
    L.section_font = fonts.font_small;
    L.x = x;
    L.width = width;
    L.row_height = 28.0f * s + fonts.font_text->FontSize;
    L.scale = s;
    L.label_indent = 0;
    return L;
}

bool apply_keys_pressed() {
    const ImGuiIO& io = ImGui::GetIO();
    const bool enter =
        ImGui::IsKeyPressed(SDL_SCANCODE_RETURN, true) || ImGui::IsKeyPressed(SDL_SCANCODE_KP_ENTER, true);
    return ImGui::IsKeyPressed(kGuiStartKey, true) || (enter && io.KeyCtrl);
}

}  // namespace

float SettingsWindow::draw_footer(Launcher::Impl& l, const ui::RowLayout& L, ImVec2 p0, ImVec2 p1,
                                  bool settings_page, bool changes) {
    const float s = l.display_scale;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float footer_top = p1.y - 64.0f * s;
    draw->AddRectFilled(ImVec2(p0.x, footer_top), p1, IM_COL32(0, 0, 0, 46), 13.0f * s,
                        ImDrawFlags_RoundCornersBottom);
    draw->AddLine(ImVec2(p0.x, footer_top), ImVec2(p1.x, footer_top), ui::warm_white(20), 1.0f);
    const float footer_cy = footer_top + 32.0f * s;
    l.layout.footer = {p0.x, footer_top, p1.x, p1.y, true};
    if (settings_page) l.layout.apply = apply_rect(l, p1, footer_cy, changes);
    const float slot_left = p0.x + 32.0f * s;
    const float slot_right = (settings_page ? l.layout.apply.x0 : p1.x) - 32.0f * s;
    const int64_t now = launcher_now_ns();
    // The toast stands between the hints and Apply (at the top right it would cover the
    // close button and the tabs); the hints stay, as they say what the keys do meanwhile.
    HintSituation hints;
    hints.capture_active = l.pages.capture_active;
    hints.settings_page = settings_page;
    hints.settings_tab = l.pages.settings_tab;
    hints.unapplied = changes_pending(l, edit_settings_);
    hints.value_focused = L.focus_adjustable;
    hints.confirm_applies = L.focus_choice && L.unapplied;
    hints.enter_does = input_.enter_does();
    std::vector<Hint> shown;
    const float hw = button_hints(l.fonts.font_small, s, draw, ImVec2(slot_left, footer_cy), hints, &shown);
    l.layout.confirm_hint = shown.front().text;
    l.layout.hints = {slot_left, footer_cy - 13.0f * s, slot_left + hw, footer_cy + 13.0f * s, true};
    if (now < l.toast_until_ns)
        footer_toast(l, draw, LayoutRect{slot_left + hw + 32.0f * s, footer_top, slot_right, p1.y, true},
                     now);
    return footer_cy;
}

// The body of the page and tab shown.
void SettingsWindow::draw_rows(Launcher::Impl& l, ui::RowLayout& L, bool settings_page) {
    PageState& pages = l.pages;
    if (!settings_page) {
        quests_.draw(l.quests, l.folder_opener, pages.rescan_quests, L);
        return;
    }
    switch (pages.settings_tab) {
        case 0: carry_out(l, general_tab(general_tab_view(l), L)); break;
        case 1:
            if (video_tab(row_context(l.window), l.dump_textures, L)) dump_textures_changed(l);
            break;
        default:
            input_.draw(
                l.fonts, l.display_scale, l.clock, pages.capture_active, [&l] { end_capture(l); }, L);
            if (std::string told = input_.take_toast(); !told.empty()) l.show_toast(std::move(told));
            break;
    }
}

void SettingsWindow::capture_event(Launcher::Impl& l, const SDL_Event& e) {
    l.pages.last_redraw_ns = 0;
    if (input_.capture_event(e)) end_capture(l);
    if (std::string told = input_.take_toast(); !told.empty()) l.show_toast(std::move(told));
}

void SettingsWindow::draw(Launcher::Impl& l, float W, float H) {
    const float s = l.display_scale;
    PageState& pages = l.pages;
    const bool settings_page = pages.page == LauncherPage::settings_page;
    const ImVec2 origin = ImGui::GetWindowPos();
    const LayoutRect panel = page_panel_rect(W, H, s);
    const float pw = panel.x1 - panel.x0;
    const ImVec2 p0(origin.x + panel.x0, origin.y + panel.y0);
    const ImVec2 p1(origin.x + panel.x1, origin.y + panel.y1);
    ImDrawList* draw = ImGui::GetWindowDrawList();

    // 1. Shadow and panel.
    draw_panel(draw, p0, p1, s);

    // 2. The quest packs follow the folder whenever the mods page opens.
    if (!settings_page) quests_.prepare(l.quests, pages.rescan_quests);

    // 3-5. Tabs, their glyphs and switching by input.
    draw_tab_bar(l, p0, pw, settings_page);
    if (settings_page && !pages.capture_active) switch_tabs_by_input(l);

    // 6-7. Closing.
    const bool close_clicked = close_button(l, p0, p1);
    const bool cancel =
        !pages.capture_active && (ImGui::IsKeyPressed(SDL_SCANCODE_ESCAPE, false) ||
                                  ImGui::IsNavInputTest(ImGuiNavInput_Cancel, ImGuiInputReadMode_Pressed));
    if (close_clicked || cancel) {
        close_window(l);
        return;
    }

    // 8. Every opening starts from the settings in force.
    if (!pages.edit_taken) {
        edit_settings_ = l.settings;
        pages.edit_taken = true;
    }

    // 9. Rows area.
    const bool input_tab_shown = settings_page && pages.settings_tab == 2;
    const float rows_w = input_tab_shown ? pw - 64.0f * s : 0.58f * pw - 48.0f * s;
    const float rows_x = p0.x + 32.0f * s;
    const float rows_top = p0.y + 72.0f * s;
    const float rows_bottom = p1.y - 80.0f * s;
    ui::RowLayout L = row_layout(l.fonts, s, rows_x, rows_w);
    L.unapplied = settings_page && !input_tab_shown && changes_pending(l, edit_settings_);
    ImGui::SetCursorScreenPos(ImVec2(rows_x, rows_top));
    // The tabs share one rows area: a tab opened (or a page) starts at its top, where the
    // row that takes the focus stands. Kept, another tab's scroll would hide that row, and
    // Enter would change it unseen.
    if (pages.focus_request) ImGui::SetNextWindowScroll(ImVec2(0.0f, 0.0f));
    ImGui::BeginChild("rows",
                      ImVec2(rows_w + 16.0f * s + ImGui::GetStyle().ScrollbarSize / 2.0f,
                             std::max(rows_bottom - rows_top, 1.0f)),
                      false, ImGuiWindowFlags_NavFlattened | ImGuiWindowFlags_NoBackground);
    ImGui::Dummy(ImVec2(1.0f, 4.0f * s));
    const bool focus_taken = pages.focus_request;
    if (pages.focus_request) {
        L.take_focus = true;
        pages.focus_request = false;
    }
    draw_rows(l, L, settings_page);
    l.layout.rows = {rows_x, rows_top, rows_x + rows_w, rows_bottom, true};
    if (L.focus_label && L.highlight_max.y > L.highlight_min.y)
        l.layout.focus_row = {L.highlight_min.x, L.highlight_min.y, L.highlight_max.x, L.highlight_max.y,
                              true};
    // The focus taken is hidden until a key moves it, and while hidden confirm does not
    // act on it.
    if (focus_taken && l.show_opening_focus) {
        GImGui->NavDisableHighlight = false;
        l.show_opening_focus = false;
    }
    ImGui::EndChild();
    if (pages.page == LauncherPage::none || pages.state == LauncherState::playing) return;  // a row closed it

    // 10-11. Preview panel with the restart notice.
    const float footer_top = p1.y - 64.0f * s;
    if (!input_tab_shown) {
        // What config.ini holds is what the next start gets: a change it could not keep
        // does not apply then, and stays pending (Apply lit) instead.
        const bool notice = settings_page && l.game_taken &&
                            restart_notice_due(l.saved_settings, l.settings, l.settings_at_start,
                                               l.saved_game_paths, l.game_paths, l.game_paths_at_start);
        preview_panel(l, L, ImVec2(rows_x + rows_w + 32.0f * s, rows_top + 4.0f * s),
                      ImVec2(p1.x - 32.0f * s, footer_top), notice);
    }

    // 12. Footer with the hints.
    const bool changes = settings_page && changes_pending(l, edit_settings_);
    const float footer_cy = draw_footer(l, L, p0, p1, settings_page, changes);

    // 13. Apply.
    if (!settings_page) return;
    bool apply = L.apply_requested && changes;
    if (apply_button(l, p1, footer_cy, changes)) apply = true;
    if (changes && apply_keys_pressed()) apply = true;
    if (apply) apply_working_copy(l, edit_settings_);
}

}  // namespace tnrx::boot
