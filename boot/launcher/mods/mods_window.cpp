/*
 * Draws the mods panel into the current ImGui window: shadow, panel and heading first, then a
 * child window with the quest rows, then a preview beside it and a strip along the bottom. The
 * order matters, since later shapes cover earlier ones and the preview needs the focus fields of
 * the RowLayout that quests_page was given. Lengths are multiplied by display_scale, so positions
 * hold at other scales.
 */
#include "boot/launcher/mods/mods_window.h"

#include <imgui_internal.h>

#include <algorithm>

#include "boot/launcher/mods/quests_page.h"
#include "boot/ui/palette.h"

namespace tnrx::boot {

void mods_window(Launcher::Impl& l, float W, float H) {
    const float s = l.display_scale;
    // The panel shrinks with a small window: at scale 1 in 1280x720 it is 1220x640, with its
    // corner at (30, 40).
    const ImVec2 size(std::min(1240 * s, W - 60 * s), std::min(720 * s, H - 80 * s));
    const ImVec2 min((W - size.x) / 2, (H - size.y) / 2);
    const ImVec2 max(min.x + size.x, min.y + size.y);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Eight faint rectangles, each 3 units wider per side than the last, overlap most near the
    // panel, so the shadow fades outwards.
    for (int i = 1; i <= 8; ++i) {
        const float grow = 3.0f * s * static_cast<float>(i);
        draw->AddRectFilled(ImVec2(min.x - grow, min.y - grow + 8 * s), ImVec2(max.x + grow, max.y + grow + 8 * s),
                            IM_COL32(0, 0, 0, 14), 14 * s + grow);
    }
    draw->AddRectFilled(min, max, IM_COL32(24, 21, 16, 255), 14 * s);
    draw->AddRect(min, max, ui::warm_white(24), 14 * s);

    quests_page_prepare(l);

    const char* tab = "Quests";
    ImFont* text = l.fonts.font_text;
    const ImVec2 ts = text->CalcTextSizeA(text->FontSize, FLT_MAX, 0, tab);
    draw->AddText(text, text->FontSize, ImVec2(min.x + (size.x - ts.x) / 2, min.y + (72 * s - ts.y) / 2), ui::kText, tab);

    const float rows_width = 0.58f * size.x - 48 * s;
    const float top = min.y + 72 * s;
    const float bottom = max.y - 80 * s;
    ImGui::SetCursorScreenPos(ImVec2(min.x + 32 * s, top));
    // NavFlattened lets keyboard and controller navigation cross between the child and its parent
    // window.
    ImGui::BeginChild("rows", ImVec2(rows_width + 16 * s + ImGui::GetStyle().ScrollbarSize / 2, bottom - top), false,
                      ImGuiWindowFlags_NavFlattened | ImGuiWindowFlags_NoBackground);
    ui::RowLayout L;
    L.label_font = text;
    L.value_font = text;
    L.section_font = l.fonts.font_small;
    L.x = min.x + 32 * s;
    L.width = rows_width;
    L.row_height = 28 * s + text->FontSize;
    L.scale = s;
    ImGui::Dummy(ImVec2(1, 4 * s));
    // SetKeyboardFocusHere aims at the next widget, so this stays directly before quests_page;
    // clearing the request keeps later frames from pulling the focus back.
    if (l.pages.focus_request) {
        ImGui::SetWindowFocus();
        ImGui::SetKeyboardFocusHere();
        l.pages.focus_request = false;
    }
    quests_page(l, L);
    ImGui::EndChild();

    // The preview: the highlighted row's label, description and picture.
    if (L.focus_label) {
        // At scale 1 and full size the rows are 671.2 wide, so the preview starts 751.2 from the
        // panel's left edge and is 456.8 wide.
        const float px = min.x + 32 * s + rows_width + 16 * s + 32 * s;
        const float pw = max.x - 32 * s - px;
        float y = top + 4 * s;
        ImFont* menu = l.fonts.font_menu;
        draw = ImGui::GetWindowDrawList();
        draw->AddText(menu, menu->FontSize, ImVec2(px, y), ui::kText, L.focus_label);
        y += menu->FontSize + 12 * s;
        if (L.focus_hint && !L.focus_hint->empty()) {
            const std::string& hint = *L.focus_hint;
            const ImVec2 hs = text->CalcTextSizeA(text->FontSize, FLT_MAX, pw, hint.data(), hint.data() + hint.size());
            draw->AddText(text, text->FontSize, ImVec2(px, y), ui::kTextDim, hint.data(), hint.data() + hint.size(), pw);
            y += hs.y + 24 * s;
        }
        // Height left above the 64-unit strip and a 32-unit gap; a long description can use it up,
        // and below 40 the picture is left out.
        const float room = max.y - 64 * s - 32 * s - y;
        if (!L.focus_picture.empty() && l.pictures && room >= 40 * s) {
            if (const ui::GuiTexture* t = l.pictures->cached_gui_texture(L.focus_picture); t && t->width && t->height) {
                // The smaller ratio fits both sides: 800x600 in 456.8x300 gives 0.5, so 400x300.
                // Small pictures are enlarged the same way.
                const float scale = std::min(pw / static_cast<float>(t->width), room / static_cast<float>(t->height));
                // In a very narrow window pw can be zero or negative, and so can the scale.
                if (scale > 0) {
                    const ImVec2 a(px, y);
                    const ImVec2 b(px + static_cast<float>(t->width) * scale, y + static_cast<float>(t->height) * scale);
                    draw->AddImageRounded(reinterpret_cast<ImTextureID>(t->texture_id), a, b, ImVec2(0, 0),
                                          ImVec2(1, 1), IM_COL32_WHITE, 10 * s);
                }
            }
        }
    }
    draw->AddRectFilled(ImVec2(min.x, max.y - 64 * s), max, IM_COL32(0, 0, 0, 46), 13 * s, ImDrawFlags_RoundCornersBottom);
    draw->AddLine(ImVec2(min.x, max.y - 64 * s), ImVec2(max.x, max.y - 64 * s), ui::warm_white(20));
}

}  // namespace tnrx::boot
