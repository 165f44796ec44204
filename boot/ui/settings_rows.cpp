/*
 * Draws the settings list in immediate mode: rounded sections of equal-height rows that show a
 * link, a switch, a choice or plain text. The caller runs section_begin, then one settings_row or
 * toggle_row per line, then section_end, with a RowLayout carrying the state between them. Rows
 * draw their text at once but only record their tops and the highlight; section_end paints the
 * background, highlight and dividers beneath them, once the section's height is known. A row
 * changes no setting itself: it returns what the user did, and toggle_row turns that into a new
 * value.
 */
#include "boot/ui/settings_rows.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "boot/ui/palette.h"
#include "boot/ui/ui_sounds.h"

namespace tnrx::boot::ui {

namespace {

ImVec2 text_size(ImFont* font, const std::string& text) {
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

// Mixes each of the four 8-bit channels separately, alpha included, and drops the fraction: from
// 40 to 255 at t 0.5 gives 147. t must stay within 0..1, or a channel could spill into its
// neighbour.
ImU32 blend(ImU32 a, ImU32 b, float t) {
    ImU32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFF);
        const float cb = static_cast<float>((b >> shift) & 0xFF);
        out |= static_cast<ImU32>(ca + (cb - ca) * t) << shift;
    }
    return out;
}

bool pressed_repeat(ImGuiKey key, ImGuiNavInput pad_dpad, ImGuiNavInput pad_stick) {
    return ImGui::IsKeyPressedMap(key, true) || ImGui::IsNavInputTest(pad_dpad, ImGuiInputReadMode_Repeat) ||
           ImGui::IsNavInputTest(pad_stick, ImGuiInputReadMode_Repeat);
}

// The toggle switch right-aligned at r; returns its left edge.
float draw_switch(ImDrawList* draw, ImGuiID id, bool on, bool enabled, float r, float cy, float s) {
    // The knob's position, 0 for off to 1 for on, is kept per row id between frames. It starts at
    // the current state, so a switch first shown does not slide. Each frame covers 20 * DeltaTime
    // of the remaining way: at 60 frames per second a third, so 0, 0.33, 0.56. The cap at 1 stops
    // a frame longer than 50 ms from overshooting.
    float* value = ImGui::GetStateStorage()->GetFloatRef(id, on ? 1.0f : 0.0f);
    const float target = on ? 1.0f : 0.0f;
    *value += std::min(20.0f * ImGui::GetIO().DeltaTime, 1.0f) * (target - *value);
    ImU32 track = blend(warm_white(40), kAccent, *value);
    if (!enabled) {
        // A disabled track keeps 40% of its alpha: 255 becomes 102.
        const int alpha = static_cast<int>(static_cast<float>((track >> IM_COL32_A_SHIFT) & 0xFF) * 0.4f);
        track = with_alpha(track, alpha);
    }
    const ImVec2 min(r - 46.0f * s, cy - 13.0f * s);
    draw->AddRectFilled(min, ImVec2(r, cy + 13.0f * s), track, 13.0f * s);
    // The knob's centre travels from 13 to 33 units within the 46-unit track, leaving the same
    // margin at both ends.
    const ImVec2 knob(min.x + 13.0f * s + 20.0f * s * *value, cy);
    draw->AddCircleFilled(ImVec2(knob.x, knob.y + 1.5f * s), 10.0f * s, IM_COL32(0, 0, 0, 60));
    draw->AddCircleFilled(knob, 10.0f * s,
                          enabled ? IM_COL32(250, 244, 232, 255) : IM_COL32(150, 144, 135, 255));
    return min.x;
}

}  // namespace

void take_keyboard_focus(ImGuiID id) {
    ImGuiContext& g = *GImGui;
    ImGui::SetFocusID(id, ImGui::GetCurrentWindow());
    // A window that appeared this frame asked for its first item; that answer must not
    // take the focus back in the next frame.
    g.NavInitRequest = false;
    g.NavInitResultId = 0;
}

// Must be paired with section_end, which merges the draw channels split here and pops the style
// variable.
void section_begin(RowLayout& L, const char* title) {
    const float s = L.scale;
    ImGui::SetCursorScreenPos(ImVec2(L.x, ImGui::GetCursorScreenPos().y));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (title) {
        const float y = ImGui::GetCursorScreenPos().y;
        draw->AddText(L.section_font, L.section_font->FontSize, ImVec2(L.x + 16.0f * s, y), kTextMuted,
                      title);
        ImGui::Dummy(ImVec2(L.width, 8.0f * s + L.section_font->FontSize));
        ImGui::SetCursorScreenPos(ImVec2(L.x, ImGui::GetCursorScreenPos().y));
    }
    draw->ChannelsSplit(2);
    // Rows draw in channel 1; channel 0 is left for what section_end puts underneath.
    draw->ChannelsSetCurrent(1);
    // Without vertical spacing the rows touch, so one row's bottom is the next row's top.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
    L.in_section = true;
    L.nav_outline = false;
    L.section_top = ImGui::GetCursorScreenPos().y;
    L.row_tops.clear();
    // 0 means that no row is highlighted yet.
    L.highlight_colour = 0;
}

// Returns 0 for nothing, -1 or 1 for a step left or right, and 2 for an activation. The label is
// also the row's ImGui id, so two rows in the same id scope need different labels.
int settings_row(RowLayout& L, int kind, const char* label, const std::string& value, const std::string* hint,
                 bool enabled, bool on) {
    ImGuiContext& g = *GImGui;
    const float s = L.scale;
    ImGui::PushID(label);
    const float top = ImGui::GetCursorScreenPos().y;
    // The first row starts at section_top and gets no divider above it.
    if (L.in_section && top > L.section_top + 0.5f) L.row_tops.push_back(top);
    const ImVec2 row_min(L.x, top);
    const ImVec2 row_max(L.x + L.width, top + L.row_height);

    ImGui::SetCursorScreenPos(row_min);
    if (!enabled) ImGui::BeginDisabled();
    const bool clicked = ImGui::InvisibleButton("row", ImVec2(L.width, L.row_height));
    if (!enabled) ImGui::EndDisabled();
    const ImGuiID id = ImGui::GetItemID();
    if (L.take_focus) {
        take_keyboard_focus(id);
        L.take_focus = false;
    }
    const bool focused = g.NavId == id && g.NavWindow == ImGui::GetCurrentWindow();
    // Disabled rows count as hovered too, so their hint can still be shown.
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    // The mouse wins: a focused row is highlighted only while no item is hovered.
    const bool highlighted = hovered || (focused && !ImGui::IsAnyItemHovered());
    if (highlighted) {
        L.focus_label = label;
        L.focus_hint = hint;
        L.focus_adjustable = (kind == kRowChoice || kind == kRowToggle) && enabled;
        L.focus_choice = kind == kRowChoice && enabled;
    }

    int result = 0;
    // Arrow keys and the pad act on the focused row even when the mouse highlights another one.
    if (enabled && (kind == kRowChoice || kind == kRowToggle) && focused) {
        // Left and right belong to this row: the navigation must not also move on them.
        if (g.NavMoveScoringItems && (g.NavMoveDir == ImGuiDir_Left || g.NavMoveDir == ImGuiDir_Right))
            ImGui::NavMoveRequestCancel();
        if (pressed_repeat(ImGuiKey_RightArrow, ImGuiNavInput_DpadRight, ImGuiNavInput_LStickRight))
            result = 1;
        else if (pressed_repeat(ImGuiKey_LeftArrow, ImGuiNavInput_DpadLeft, ImGuiNavInput_LStickLeft))
            result = -1;
    }
    if (enabled && kind != kRowInfo && clicked) {
        result = 2;
        if (kind == kRowChoice) {
            // A mouse click on a choice steps by the half it lands in: with x 100 and width 600, a
            // click at 250 gives -1 and one at 400 gives 1. An activation by key or pad has no
            // position; it asks to apply pending changes if there are any, and otherwise returns
            // 2.
            if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
                result = ImGui::GetIO().MousePos.x < L.x + L.width / 2.0f ? -1 : 1;
            } else if (L.unapplied) {
                L.apply_requested = true;
                result = 0;
            }
        }
    }
    // Only recorded here, since the background that belongs under it is not painted until
    // section_end.
    if (L.in_section && highlighted) {
        L.highlight_min = row_min;
        L.highlight_max = row_max;
        L.highlight_colour = warm_white(14);
        L.nav_outline = enabled && focused && !g.NavDisableHighlight;
    }

    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float cy = top + L.row_height / 2.0f;
    const float r = row_max.x - 16.0f * s;
    // The label is cut off here; each kind moves it left to make room for its own right-hand part.
    float label_right = r;
    if (kind == kRowLink) {
        const ImU32 colour = !enabled ? kTextDisabled : highlighted ? kText : kTextMuted;
        const ImVec2 chevron[3] = {ImVec2(r - 6.0f * s, cy - 7.2f * s), ImVec2(r, cy),
                                   ImVec2(r - 6.0f * s, cy + 7.2f * s)};
        draw->AddPolyline(chevron, 3, colour, ImDrawFlags_None, 2.0f * s);
        if (!value.empty()) {
            const ImVec2 vs = text_size(L.value_font, value);
            const float vx = r - 16.0f * s - vs.x;
            draw->AddText(L.value_font, L.value_font->FontSize, ImVec2(vx, cy - vs.y / 2.0f),
                          enabled ? kTextDim : kTextDisabled, value.data(), value.data() + value.size());
            label_right = r - 32.0f * s - vs.x;
        } else {
            label_right = r - 24.0f * s;
        }
    } else if (kind == kRowToggle) {
        label_right = draw_switch(draw, id, on, enabled, r, cy, s) - 16.0f * s;
    } else if (!value.empty()) {
        const bool choice = kind == kRowChoice;
        const ImVec2 vs = text_size(L.value_font, value);
        // The 20 units on the right hold the right arrow. At scale 1 with r 584 and a value 60
        // wide, the value starts at 504, the left arrow's tip is at 485 and the label ends at 476.
        const float end = choice ? r - 20.0f * s : r;
        const float vx = end - vs.x;
        const ImU32 colour = !enabled ? kTextDisabled : (highlighted && choice) ? kText : kTextDim;
        draw->AddText(L.value_font, L.value_font->FontSize, ImVec2(vx, cy - vs.y / 2.0f), colour,
                      value.data(), value.data() + value.size());
        if (choice) {
            const ImU32 arrows = !enabled      ? IM_COL32(255, 255, 255, 40)
                                 : highlighted ? kAccent
                                               : with_alpha(kTextMuted, 150);
            const float h = 5.0f * s;
            draw->AddTriangleFilled(ImVec2(vx - 19.0f * s, cy), ImVec2(vx - 11.0f * s, cy - h),
                                    ImVec2(vx - 11.0f * s, cy + h), arrows);
            draw->AddTriangleFilled(ImVec2(r + s, cy), ImVec2(r - 7.0f * s, cy + h),
                                    ImVec2(r - 7.0f * s, cy - h), arrows);
        }
        label_right = vx - (choice ? 28.0f : 16.0f) * s;
    }
    // The max keeps the clip rectangle from turning inside out when a value is wider than the row.
    const ImVec4 clip(row_min.x, row_min.y, std::max(label_right, L.x), row_max.y);
    draw->AddText(L.label_font, L.label_font->FontSize,
                  ImVec2(L.x + L.label_indent + 16.0f * s, cy - L.label_font->FontSize / 2.0f),
                  enabled ? kText : kTextDisabled, label, nullptr, 0.0f, &clip);

    // Puts the next row exactly at this row's bottom, whatever spacing the button added.
    ImGui::SetCursorScreenPos(ImVec2(L.x, row_max.y));
    ImGui::Dummy(ImVec2(1.0f, 0.0f));
    ImGui::PopID();
    return result;
}

void section_end(RowLayout& L) {
    const float s = L.scale;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Everything from here to the merge lies under the rows' text, in the order drawn: background,
    // highlight, outline, dividers.
    draw->ChannelsSetCurrent(0);
    const float bottom = ImGui::GetCursorScreenPos().y;
    draw->AddRectFilled(ImVec2(L.x, L.section_top), ImVec2(L.x + L.width, bottom), IM_COL32(39, 34, 27, 255),
                        12.0f * s, ImDrawFlags_RoundCornersAll);
    if (L.highlight_colour) {
        // The highlight is rounded only where it meets the section's own corners. With 48-unit
        // rows from 100 to 244, the row at 196 rounds its bottom corners, the middle one none, and
        // a lone row all four.
        const bool top = std::fabs(L.highlight_min.y - L.section_top) <= 0.5f;
        const bool low = std::fabs(L.highlight_max.y - bottom) <= 0.5f;
        ImDrawFlags corners = ImDrawFlags_RoundCornersNone;
        if (top) corners |= ImDrawFlags_RoundCornersTop;
        if (low) corners |= ImDrawFlags_RoundCornersBottom;
        if (top && low) corners = ImDrawFlags_RoundCornersAll;
        draw->AddRectFilled(L.highlight_min, L.highlight_max, L.highlight_colour, 12.0f * s, corners);
        if (L.nav_outline) {
            const ImVec2 min(L.highlight_min.x + 1.0f, L.highlight_min.y + 1.0f);
            const ImVec2 max(L.highlight_max.x - 1.0f, L.highlight_max.y - 1.0f);
            // The outline is inset by one pixel, so its radius is one less to stay parallel to the
            // section's corner. A middle row touches no corner and gets a smaller radius of its
            // own.
            if (top || low) draw->AddRect(min, max, kAccent, 12.0f * s - 1.0f, corners, 2.0f * s);
            else draw->AddRect(min, max, kAccent, 6.0f * s, ImDrawFlags_RoundCornersAll, 2.0f * s);
        }
    }
    for (float y : L.row_tops)
        if (y > L.section_top + 1.0f && y < bottom - 1.0f)
            draw->AddLine(ImVec2(L.x + 16.0f * s, y), ImVec2(L.x + L.width - 16.0f * s, y), warm_white(20),
                          1.0f);
    draw->ChannelsMerge();
    ImGui::PopStyleVar();
    L.in_section = false;
    ImGui::Dummy(ImVec2(1.0f, 24.0f * s));
}

// Left forces off, right forces on and an activation flips. Returns true and plays the tick only
// on a real change, so pressing left on a switch already off does nothing.
bool toggle_row(RowLayout& L, const char* label, bool* value, const std::string* hint) {
    const bool old = *value;
    const int r = settings_row(L, kRowToggle, label, std::string(), hint, true, old);
    bool now = old;
    if (r == -1) now = false;
    else if (r == 1) now = true;
    else if (r == 2) now = !old;
    if (now == old) return false;
    play_ui_sound(UiSound::tick);
    *value = now;
    return true;
}

}  // namespace tnrx::boot::ui
