/*
 * Measures and draws the launcher's small widgets straight into ImGui draw lists. A toast is
 * measured first, then placed, then drawn with an opacity taken from the time left. Keys are the
 * exception to pure drawing: an invisible button handles mouse and navigation input, and the
 * visible key is painted over the same rectangle. Apart from a few fixed corner radii, line widths
 * and insets, sizes follow the scale or the dimensions passed in.
 */
#include "boot/ui/widgets.h"

#include <imgui_internal.h>

#include <algorithm>

#include "boot/ui/palette.h"

namespace tnrx::boot::ui {

// Twice the seconds left, clamped: 0.25 s left gives 0.5, and a time already past gives 0.
float toast_fade(int64_t now_ns, int64_t until_ns) {
    const double left = static_cast<double>(until_ns - now_ns) / 1e9;
    return static_cast<float>(std::clamp(2.0 * left, 0.0, 1.0));
}

ImVec2 toast_box_size(ImFont* font_small, const std::string& text, float wrap, float s, float pad) {
    // The maximum width is unlimited, so lines break only at wrap.
    const ImVec2 size = font_small->CalcTextSizeA(font_small->FontSize, FLT_MAX, wrap, text.data(),
                                                  text.data() + text.size());
    // The 34 units are the 20 left of the text, where the accent bar sits, and 14 on its right;
    // draw_toast_box must keep the same left offset.
    return ImVec2(size.x + 34.0f * s, size.y + 2.0f * pad);
}

void draw_toast_box(ImDrawList* draw, ImFont* font_small, const std::string& text, int64_t now_ns,
                    int64_t until_ns, ImVec2 box_min, float wrap, float s, float pad) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // Measured with the same arguments as the caller used for placing, so the box drawn and the
    // box reserved agree.
    const ImVec2 size = toast_box_size(font_small, text, wrap, s, pad);
    const ImVec2 box_max(box_min.x + size.x, box_min.y + size.y);
    const float m = toast_fade(now_ns, until_ns);
    // Scales each colour's own alpha, so the parts fade together: at half fade the background's
    // 225 becomes 112.
    auto faded = [m](int r, int g, int b, int a) { return IM_COL32(r, g, b, static_cast<int>(a * m)); };
    draw->AddRectFilled(box_min, box_max, faded(20, 16, 12, 225), 4.0f);
    draw->AddRect(box_min, box_max, faded(255, 255, 255, 40), 4.0f, 0, 1.0f);
    // The accent bar stops 4 px short of the top and bottom, clear of the rounded corners.
    draw->AddRectFilled(ImVec2(box_min.x, box_min.y + 4.0f), ImVec2(box_min.x + 4.0f * s, box_max.y - 4.0f),
                        faded(240, 170, 60, 255));
    draw->AddText(font_small, font_small->FontSize, ImVec2(box_min.x + 20.0f * s, box_min.y + pad),
                  with_alpha(kText, static_cast<int>(255 * m)), begin, end, wrap);
}

ImVec4 draw_toast(ImFont* font_small, const std::string& text, int64_t now_ns, int64_t until_ns,
                  float display_width, float s) {
    const float W = display_width;
    const float wrap = toast_wrap(W, s);
    const ImVec2 size = toast_box_size(font_small, text, wrap, s, toast_pad(s));
    // The right edge stays 30 units from the display's edge and the box grows leftwards. At width
    // 1280 and scale 1, a text 200 wide gives a box 234 wide starting at x = 1016.
    const ImVec2 at(W - 30.0f * s - size.x, 30.0f * s);
    draw_toast_box(ImGui::GetForegroundDrawList(), font_small, text, now_ns, until_ns, at, wrap, s,
                   toast_pad(s));
    return ImVec4(at.x, at.y, at.x + size.x, at.y + size.y);
}

bool key_button(const char* id, const char* label, ImVec2 pos, float width, float key_height,
                ImFont* font_text) {
    // The button is placed at the cursor, so this must come before it; the painting below uses pos
    // for the same rectangle.
    ImGui::SetCursorScreenPos(pos);
    // The 1.86 invisible button takes part in navigation by default.
    const bool pressed = ImGui::InvisibleButton(id, ImVec2(width, key_height));
    const bool hovered = ImGui::IsItemHovered();
    // Keyboard or controller focus is shown only while the mouse is over no item, so a hovered key
    // and a focused one are not lit together.
    const bool focused = ImGui::IsItemFocused() && !ImGui::IsAnyItemHovered();
    ImU32 fill = IM_COL32(255, 255, 255, 14);
    ImU32 border = IM_COL32(255, 255, 255, 30);
    if (hovered || focused) {
        fill = IM_COL32(236, 178, 84, 70);
        border = IM_COL32(236, 178, 84, 200);
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 max(pos.x + width, pos.y + key_height);
    draw->AddRectFilled(pos, max, fill, 5.0f);
    draw->AddRect(pos, max, border, 5.0f, 0, 1.0f);
    const ImVec2 size = font_text->CalcTextSizeA(font_text->FontSize, FLT_MAX, 0.0f, label);
    draw->AddText(font_text, font_text->FontSize,
                  ImVec2(pos.x + (width - size.x) / 2.0f, pos.y + (key_height - size.y) / 2.0f), kText,
                  label);
    return pressed;
}

void key_badge(ImDrawList* draw, ImFont* font_small, ImVec2 key_pos, float key_width, const std::string& text,
               float s) {
    if (text.empty()) return;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const ImVec2 size = font_small->CalcTextSizeA(font_small->FontSize, FLT_MAX, 0.0f, begin, end);
    const float right = key_pos.x + key_width - 4.0f * s;
    // The right edge is fixed and the badge widens to the left: at scale 1, a text 12 wide makes a
    // badge 22 wide.
    const ImVec2 min(right - (size.x + 10.0f * s), key_pos.y + 4.0f * s);
    const ImVec2 max(right, min.y + size.y + 2.0f * s);
    // A corner radius of half the height makes the ends round.
    draw->AddRectFilled(min, max, IM_COL32(236, 178, 84, 230), (max.y - min.y) / 2.0f);
    draw->AddText(font_small, font_small->FontSize, ImVec2(min.x + 5.0f * s, min.y + s),
                  IM_COL32(28, 22, 14, 255), begin, end);
}

void arrow_glyph(ImDrawList* draw, ImVec2 centre, float half_height, float direction, ImU32 colour) {
    // The tip lies half_height ahead of the centre and the base 0.6 of that behind it: for a half
    // height of 10 pointing right, x runs from -6 to +10 around the centre.
    const float base_x = centre.x - 0.6f * direction * half_height;
    // Clockwise on screen in both directions: the library smooths the edges only of clockwise fills.
    const float first = direction > 0 ? half_height : -half_height;
    draw->AddTriangleFilled(ImVec2(centre.x + direction * half_height, centre.y),
                            ImVec2(base_x, centre.y + first), ImVec2(base_x, centre.y - first), colour);
}

}  // namespace tnrx::boot::ui
