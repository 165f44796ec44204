// The settings window's rows and sections: a section is a rounded card (title above,
// separators and the highlighted row's fill drawn behind its rows at its end); a row is a
// full-width line driven alike by mouse, keyboard and controller. Calls nest:
// section_begin, rows, section_end; rows outside a section get no card. GUI thread.
#pragma once

#include <imgui.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tnrx::boot::ui {

struct RowLayout {
    ImFont* label_font = nullptr;
    ImFont* value_font = nullptr;
    ImFont* section_font = nullptr;
    float x = 0;
    float width = 0;
    float row_height = 0;
    float scale = 1;
    float label_indent = 0;
    const char* focus_label = nullptr;
    const std::string* focus_hint = nullptr;
    std::filesystem::path focus_picture;
    bool focus_adjustable = false;
    bool focus_choice = false;
    bool unapplied = false;
    bool apply_requested = false;
    bool take_focus = false;  // the next row takes the keyboard focus (and clears this)
    bool in_section = false;
    bool nav_outline = false;
    float section_top = 0;
    std::vector<float> row_tops;
    ImVec2 highlight_min{};
    ImVec2 highlight_max{};
    ImU32 highlight_colour = 0;
};

enum RowKind { kRowChoice = 0, kRowToggle = 1, kRowLink = 2, kRowInfo = 3 };

// The item `id` of the current window takes the keyboard focus now and keeps it.
void take_keyboard_focus(ImGuiID id);

void section_begin(RowLayout& layout, const char* title);
void section_end(RowLayout& layout);
// 0 nothing, -1 left or off, +1 right or on, 2 activated.
int settings_row(RowLayout& layout, int kind, const char* label, const std::string& value,
                 const std::string* hint, bool enabled, bool on = false);
// True when *value changed (then tick_sound plays).
bool toggle_row(RowLayout& layout, const char* label, bool* value, const std::string* hint);

}  // namespace tnrx::boot::ui
