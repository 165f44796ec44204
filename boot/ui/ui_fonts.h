// The launcher's three fonts, from the DejaVu package (fonts-dejavu-core), or the GUI
// library's default font at the same size when that file is missing.
#pragma once

#include <imgui.h>

namespace tnrx::boot::ui {

inline constexpr const char* kUiFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct UiFonts {
    ImFont* font_text = nullptr;   // 20 px x scale: labels, values, key labels
    ImFont* font_menu = nullptr;   // 30 px x scale: menu entries and headings
    ImFont* font_small = nullptr;  // 16 px x scale: toasts, badges, hints
};

// Adds one font of scale x size pixels to the atlas (before it is built); never null.
// font_file: the file to try (kUiFontPath by default).
ImFont* load_ui_font(ImGuiIO& io, float scale, float size, const char* font_file = kUiFontPath);
UiFonts load_ui_fonts(ImGuiIO& io, float scale, const char* font_file = kUiFontPath);

}  // namespace tnrx::boot::ui
