// The Input tab: controller and mouse options, one row of binding cells per game button,
// the reset link, and the capture that binds the next key or button pressed. Every change
// is written to input.ini at once; one that cannot be written is put back (the tab has no
// Apply to keep it pending with, and unwritten it would be gone at the next start). A key
// or button bound away from another game button, and a reset, are told in a toast.
#include <imgui_internal.h>

#include <utility>

#include "boot/launcher/settings/binding_move.h"
#include "boot/launcher/settings/settings_tables.h"
#include "boot/launcher/settings/settings_window.h"
#include "boot/launcher/write_failure.h"
#include "boot/ui/palette.h"
#include "boot/ui/ui_sounds.h"
#include "input/bindings/binding_edits.h"
#include "input/bindings/bindings.h"
#include "input/bindings/input_ini.h"

namespace tnrx::boot {
namespace {

// Indexed by nintendo_layout: false is 0, true is 1.
const char* const kLayouts[] = {"Xbox (A / Cross confirms)", "Nintendo (by position)"};
// The row labels double as keys: enter_on compares them with the label of the highlighted row, so
// drawing and comparing must use the same constant.
const char* const kLayoutRow = "Controller layout";
const char* const kSensitivityRow = "Mouse sensitivity";
const char* const kInvertRow = "Invert camera Y";
const char* const kResetRow = "Reset controls to defaults";
const char* const kResetDone = "Controls reset to defaults";

}  // namespace

// Draws one binding cell and starts a capture when it is pressed. It binds nothing itself: it
// notes the action, the side and the start time, which capture_event and the timeout in draw use
// later. x_offset is where the cell's text starts; the box begins 12 units to its left.
void InputTab::rebind_row(const ui::UiFonts& fonts, float s, int64_t (*clock)(), bool& capture_active,
                          ui::RowLayout& L, float top, const char* action, const char* id, float x_offset,
                          float width, bool controller_side, bool enabled) {
    ImGuiContext& g = *GImGui;
    const ImVec2 min(L.x + x_offset - 12.0f * s, top + 5.0f * s);
    const ImVec2 max(min.x + width, top + L.row_height - 5.0f * s);
    ImGui::SetCursorScreenPos(min);
    // A disabled cell still takes its place in the layout, but the button cannot report a press.
    if (!enabled) ImGui::BeginDisabled();
    const bool pressed = ImGui::InvisibleButton(id, ImVec2(width, max.y - min.y));
    if (!enabled) ImGui::EndDisabled();
    // Read straight after the button, because ImGui's item queries refer to the last item
    // submitted.
    const ImGuiID item = ImGui::GetItemID();
    const bool hovered = ImGui::IsItemHovered();
    const bool focused = g.NavId == item && g.NavWindow == ImGui::GetCurrentWindow();
    // capture_active is shared by all cells, so the action and the side must match as well for
    // just one cell to show the prompt.
    const bool mine = capture_active && capture_action_ == action && capture_controller_ == controller_side;

    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The mouse wins over keyboard focus: a focused cell is filled only while no item is hovered,
    // so two cells are not lit at once.
    if (mine) draw->AddRectFilled(min, max, ui::with_alpha(ui::kAccent, 60), 8.0f * s);
    else if (enabled && (hovered || (focused && !ImGui::IsAnyItemHovered())))
        draw->AddRectFilled(min, max, ui::warm_white(14), 8.0f * s);
    if (mine || (focused && !g.NavDisableHighlight))
        draw->AddRect(min, max, ui::kAccent, 8.0f * s, 0, 2.0f * s);
    if (enabled && (hovered || (focused && !ImGui::IsAnyItemHovered()))) enter_does_ = "Rebind";

    std::string text;
    ImU32 colour;
    if (mine) {
        text = controller_side ? "Press a button..." : "Press a key...";
        colour = IM_COL32(255, 220, 150, 255);
    } else {
        text = controller_side ? tnrx::input::controller_bindings_text(action)
                               : tnrx::input::key_bindings_text(action);
        if (text.empty()) text = "-";
        colour = enabled ? ui::kTextDim : ui::kTextDisabled;
    }
    ImFont* f = fonts.font_text;
    // Long binding lists are cut at the cell's edge instead of running into the next column.
    const ImVec4 clip(min.x, min.y, max.x, max.y);
    draw->AddText(f, f->FontSize, ImVec2(min.x + 12.0f * s, top + (L.row_height - f->FontSize) / 2.0f),
                  colour, text.data(), text.data() + text.size(), 0.0f, &clip);

    // A press during a running capture is ignored, so another cell cannot take it over. The cell
    // was already drawn above, so its own prompt appears on the next frame.
    if (enabled && pressed && !capture_active) {
        capture_active = true;
        capture_controller_ = controller_side;
        capture_action_ = action;
        capture_started_ns_ = clock();
    }
}

// The option rows edit a local copy, and whatever changed in the frame goes to the file in one
// write. The binding cells only start captures here; their result arrives through capture_event.
void InputTab::draw(const ui::UiFonts& fonts, float s, int64_t (*clock)(), bool& capture_active,
                    const std::function<void()>& end_capture, ui::RowLayout& L) {
    namespace in = tnrx::input;

    // 1-2. Controller and mouse.
    in::InputOptions options = in::input_options();
    const auto sensitivities = mouse_sensitivities();
    // The stored value need not be a table entry; the nearest one is shown.
    int sens = sensitivity_index(options.mouse_sensitivity);
    bool changed = false;
    // The rows record the label of the one highlighted; Enter steps a choice, switches the
    // toggle, carries out the reset and starts a capture in a cell (rebind_row).
    enter_does_ = nullptr;
    // Call it after drawing the row it names, since the row is what records focus_label. With no
    // match enter_does_ stays null and the hint bar falls back to "Select".
    const auto enter_on = [&L, this](const char* row, const char* does) {
        if (L.focus_label == row) enter_does_ = does;
    };
    ui::section_begin(L, "Controller and mouse");
    const int layout_step = ui::settings_row(L, ui::kRowChoice, kLayoutRow,
                                             kLayouts[options.nintendo_layout ? 1 : 0], nullptr, true);
    enter_on(kLayoutRow, "Next");
    if (layout_step != 0) {
        // With two layouts a step in either direction is the same flip, so the sign of layout_step
        // does not matter.
        options.nintendo_layout = !options.nintendo_layout;
        ui::play_ui_sound(ui::UiSound::tick);
        changed = true;
    }
    const int r =
        ui::settings_row(L, ui::kRowChoice, kSensitivityRow, sensitivities[sens].text, nullptr, true);
    enter_on(kSensitivityRow, "Next");
    if (r != 0) {
        // Only -1 steps back; any other non-zero result, Enter included, steps forward. From "Very
        // high" (3) a forward step wraps to "Low" (0).
        sens = step_index(sens, r == -1 ? -1 : 1, static_cast<int>(sensitivities.size()));
        ui::play_ui_sound(ui::UiSound::tick);
        changed = true;
    }
    bool invert = options.invert_y;
    if (ui::toggle_row(L, kInvertRow, &invert, nullptr)) changed = true;
    enter_on(kInvertRow, "Switch");
    ui::section_end(L);
    if (changed) {
        // The copy must be taken before set_input_options, or a failed write would have nothing
        // older to go back to.
        const in::ControlsCopy before = in::copy_controls();
        options.mouse_sensitivity = sensitivities[sens].value;
        options.invert_y = invert;
        in::set_input_options(options);
        save_controls(before);
    }

    // 3. A capture gives up after 6 s.
    if (capture_active && capture_timed_out(capture_started_ns_, clock())) end_capture();

    // 4. Bindings.
    ui::section_begin(L, "Bindings");
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImFont* small = fonts.font_small;
    {
        // Text put on the draw list takes no layout space, so the Dummy below reserves the height
        // of the heading line.
        const float y = ImGui::GetCursorScreenPos().y + 14.0f * s;
        draw->AddText(small, small->FontSize, ImVec2(L.x + 16.0f * s, y), ui::kTextMuted, "Game button");
        draw->AddText(small, small->FontSize, ImVec2(L.x + 0.34f * L.width, y), ui::kTextMuted,
                      "Keyboard / mouse");
        draw->AddText(small, small->FontSize, ImVec2(L.x + 0.67f * L.width, y), ui::kTextMuted, "Controller");
        ImGui::Dummy(ImVec2(L.width, 22.0f * s + small->FontSize));
    }
    ImFont* f = fonts.font_text;
    for (const in::BindableAction& action : in::bindable_actions()) {
        // Every row uses the same cell ids "key" and "pad"; the action's name on the ID stack
        // keeps them distinct.
        ImGui::PushID(action.name);
        const float top = ImGui::GetCursorScreenPos().y;
        // These rows do not go through settings_row, so their tops are recorded by hand.
        L.row_tops.push_back(top);
        draw->AddText(f, f->FontSize, ImVec2(L.x + 16.0f * s, top + (L.row_height - f->FontSize) / 2.0f),
                      ui::kText, action.label);
        // The offsets repeat those of the headings, so texts and headings line up. The key box
        // ends at 0.67 of the width less 20 units and the controller box starts at 0.67 less 12,
        // which leaves a gap of 8.
        rebind_row(fonts, s, clock, capture_active, L, top, action.name, "key", 0.34f * L.width,
                   0.33f * L.width - 8.0f * s, false, true);
        // An action that is not a button keeps its controller cell, greyed and impossible to
        // capture.
        rebind_row(fonts, s, clock, capture_active, L, top, action.name, "pad", 0.67f * L.width,
                   0.33f * L.width + 4.0f * s, true, action.is_button);
        // The cells moved the cursor, so it is set to the next row's top. The empty Dummy submits
        // an item there, which ImGui needs to count the moved position in the content's size.
        ImGui::SetCursorScreenPos(ImVec2(L.x, top + L.row_height));
        ImGui::Dummy(ImVec2(1.0f, 0.0f));
        ImGui::PopID();
    }
    ui::section_end(L);

    // 5-6. Reset, and the line that says how capturing works.
    ui::section_begin(L, nullptr);
    const bool reset = ui::settings_row(L, ui::kRowLink, kResetRow, std::string(), nullptr, true) != 0;
    enter_on(kResetRow, "Reset");
    if (reset) {
        const in::ControlsCopy before = in::copy_controls();
        in::reset_bindings();
        // On failure save_controls has already set its own toast, which must not be overwritten.
        if (save_controls(before)) toast_ = kResetDone;
    }
    ui::section_end(L);
    const char* line = capture_active
                           ? "Esc cancels, Delete clears this binding."
                           : "Choose a cell, then press the key or button for it. F1 and Home stay "
                             "reserved.";
    const float y = ImGui::GetCursorScreenPos().y - 14.0f * s;
    draw->AddText(small, small->FontSize, ImVec2(L.x + 6.0f * s, y), ui::kTextMuted, line);
    ImGui::Dummy(ImVec2(1.0f, small->FontSize));
}

// Returns true when the change stands. A write that returns false but leaves error at 0 counts as
// that too: nothing is restored and no toast is set. Otherwise the controls go back to `before`,
// which the caller must have copied ahead of its change.
bool InputTab::save_controls(const tnrx::input::ControlsCopy& before) {
    int error = 0;
    if (tnrx::input::write_controls_file(&error) || error == 0) return true;
    tnrx::input::restore_controls(before);
    toast_ = report_write_failure(tnrx::input::controls_file_path(), error);
    return false;
}

// Taking the text also empties it, so each message is handed out once.
std::string InputTab::take_toast() { return std::exchange(toast_, std::string()); }

// Returns true when the capture is finished, false to keep waiting. It does not clear the capture
// flag itself, and it relies on the action and side rebind_row stored. A failed write also
// finishes the capture, with the old bindings back.
bool InputTab::capture_event(const SDL_Event& e) {
    namespace in = tnrx::input;
    // Tested before anything is copied or bound, so Esc leaves the bindings as they are and cannot
    // become one.
    if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) return true;
    const in::ControlsCopy before = in::copy_controls();
    // Delete on the keyboard clears the captured side only, also when that side is the controller.
    if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_DELETE) {
        in::clear_action_bindings(capture_action_, capture_controller_);
        save_controls(before);
        return true;
    }
    // The program's own keys (F11, F3...) do their work and bind nothing: the capture waits on.
    if (in::bind_from_event(capture_action_, capture_controller_, e)) {
        // The text is worked out from the controls as they were before the binding, and only once
        // the new ones are kept.
        if (save_controls(before)) toast_ = binding_move_text(before, capture_action_, capture_controller_);
        return true;
    }
    return false;
}

}  // namespace tnrx::boot
