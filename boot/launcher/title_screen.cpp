/*
 * Paints the title in layers and turns the menu's buttons into one TitleChoice. Backdrop and edge
 * shading go to ImGui's background draw list, so they lie beneath the caption and menu, which go
 * to the current window's list. draw places the caption, returns early when no menu is shown, and
 * otherwise sets menu_x_ before menu_entry reads it for each row. The choice is only returned, not
 * carried out here.
 */
#include "boot/launcher/title_screen.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "boot/launcher/launcher.h"
#include "boot/ui/palette.h"

namespace tnrx::boot {
namespace {

// The corner colours run clockwise from the top left.
void gradient(ImDrawList* dl, ImVec2 a, ImVec2 b, ImU32 tl, ImU32 tr, ImU32 br, ImU32 bl) {
    dl->AddRectFilledMultiColor(a, b, tl, tr, br, bl);
}

}  // namespace

// The label is also the ImGui id, so entries in one window need different labels. An invisible
// button takes the input and the text is drawn by hand over it.
bool TitleScreen::menu_entry(const char* label, ImFont* font, float width, bool enabled) const {
    ImGui::PushFont(font);
    if (!enabled) ImGui::BeginDisabled();
    // menu_x_ is a screen position, but SetCursorPosX counts from the window's left edge.
    ImGui::SetCursorPosX(menu_x_ - ImGui::GetWindowPos().x);
    const ImVec2 q = ImGui::GetCursorScreenPos();
    const float size = font->FontSize;
    const bool pressed = ImGui::InvisibleButton(label, ImVec2(width, size + 14));
    const bool hovered = ImGui::IsItemHovered();
    const bool focused = ImGui::IsItemFocused();
    const bool any_hovered = GImGui->HoveredId != 0;
    bool highlight = false;
    ImU32 colour = IM_COL32(230, 220, 205, 210);
    if (!enabled) {
        colour = IM_COL32(255, 255, 255, 70);
    } else if (hovered) {
        highlight = true;
        colour = IM_COL32(255, 236, 200, 255);
    } else if (focused) {
        highlight = !any_hovered;
        if (!any_hovered) colour = IM_COL32(255, 236, 200, 255);
    }
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddText(font, size, ImVec2(q.x + 36, q.y + 7), colour, label);
    if (highlight) {
        dl->AddText(font, size, ImVec2(q.x, q.y + 7), colour, "<");
        dl->AddText(font, size, ImVec2(q.x + width - 16, q.y + 7), colour, ">");
        const float label_w = font->CalcTextSizeA(size, FLT_MAX, 0, label).x;
        // The underline stays inside the row: at size 40 the text spans 7 to 47, the line lies at
        // 27 + 24.8 = 51.8 and the row ends at 54.
        const float y = q.y + (size + 14) / 2 + 0.62f * size;
        dl->AddLine(ImVec2(q.x + 36, y), ImVec2(q.x + 36 + label_w, y), IM_COL32(240, 170, 70, 200), 2);
    }
    if (!enabled) ImGui::EndDisabled();
    ImGui::PopFont();
    return enabled && pressed;
}

TitleChoice TitleScreen::draw(const TitleView& v, LayoutRect* caption) {
    const float W = v.width, H = v.height;
    ImDrawList* bg = ImGui::GetBackgroundDrawList();
    // The phase grows by 0.2 radians a second, so one wave takes about 31 seconds.
    const float h = static_cast<float>(launcher_now_ns() - v.opened_ns) / 1e9f * 0.2f;
    const ImU32 clear = IM_COL32(0, 0, 0, 0);
    if (!v.picture_shown) {
        gradient(bg, ImVec2(0, 0), ImVec2(W, 0.78f * H), IM_COL32(14, 10, 8, 255),
                 IM_COL32(214, 146, 70, 255), IM_COL32(120, 64, 26, 255), IM_COL32(14, 10, 8, 255));
        gradient(bg, ImVec2(0, 0.78f * H), ImVec2(W, H), IM_COL32(40, 24, 14, 255), IM_COL32(70, 42, 24, 255),
                 IM_COL32(24, 14, 9, 255), IM_COL32(10, 7, 5, 255));
        const float heights[3] = {0.06f, 0.11f, 0.16f};
        for (int k = 0; k < 3; ++k) {
            // Each band drifts 6 pixels up and down, one radian apart from the next, so they don't
            // move in step.
            const float y = 0.78f * H - heights[k] * H + 6 * std::sin(h + static_cast<float>(k));
            gradient(bg, ImVec2(0, y), ImVec2(W, y + 0.05f * H), IM_COL32(255, 190, 120, 0),
                     IM_COL32(255, 190, 120, 22), IM_COL32(255, 190, 120, 0), IM_COL32(255, 190, 120, 0));
        }
        gradient(bg, ImVec2(0, 0), ImVec2(0.55f * W, H), IM_COL32(0, 0, 0, 170), clear, clear,
                 IM_COL32(0, 0, 0, 170));
    }
    // Drawn over a game picture too; the strips overlap, so the corners come out darkest.
    const ImU32 edge = IM_COL32(0, 0, 0, 150);
    gradient(bg, ImVec2(0, 0), ImVec2(0.22f * W, H), edge, clear, clear, edge);
    gradient(bg, ImVec2(0.78f * W, 0), ImVec2(W, H), clear, edge, edge, clear);
    gradient(bg, ImVec2(0, 0), ImVec2(W, 0.22f * H), edge, edge, clear, clear);
    gradient(bg, ImVec2(0, 0.78f * H), ImVec2(W, H), clear, clear, edge, edge);
    gradient(bg, ImVec2(0, 0), ImVec2(W, H), clear, clear, clear, IM_COL32(0, 0, 0, 170));

    const float s = v.scale;
    ImFont* text = v.fonts->font_text;
    static constexpr const char* kCaption = "VANTEO  PRESENTS...";
    const ImVec2 at(v.margin + 2, v.menu_top - text->FontSize - 14 * s);
    const ImVec2 size = text->CalcTextSizeA(text->FontSize, FLT_MAX, 0, kCaption);
    *caption = {at.x, at.y, at.x + size.x, at.y + size.y, true};
    // Half hidden behind a page's panel it would read as a cut word.
    if (rects_overlap(*caption, v.panel)) caption->shown = false;
    else ImGui::GetWindowDrawList()->AddText(text, text->FontSize, at, ui::kAccent, kCaption);
    if (!v.menu_shown) return TitleChoice::none;

    menu_x_ = v.margin - 6;
    ImGui::SetCursorScreenPos(ImVec2(menu_x_, v.menu_top));
    // SetKeyboardFocusHere aims at the next item submitted, so the first menu_entry must follow it
    // directly.
    if (v.take_focus) {
        ImGui::SetWindowFocus();
        ImGui::SetKeyboardFocusHere();
    }
    // At scale 1 a 1280 wide window gives 360 (22% is only 281.6), a 1920 wide one 422.4.
    const float width = std::max(0.22f * W, 360 * s);
    ImFont* menu = v.fonts->font_menu;
    TitleChoice choice = TitleChoice::none;
    if (v.has_game) {
        if (menu_entry("PLAY", menu, width, v.play_offered)) choice = TitleChoice::play;
    } else {
        if (menu_entry("CHOOSE GAME", menu, width, !v.dialog_open)) choice = TitleChoice::choose_game;
    }
    // No early return after a choice: each call also draws its row.
    if (menu_entry("SETTINGS", menu, width, true)) choice = TitleChoice::settings;
    if (menu_entry("MODS", menu, width, true)) choice = TitleChoice::mods;
    if (menu_entry("QUIT", menu, width, true)) choice = TitleChoice::quit;
    return choice;
}

}  // namespace tnrx::boot
