// Small widgets several launcher pages share: the toast, the on-screen keyboard's keys
// and badges, the arrow glyph. Texts are drawn as text, never as format strings.
#pragma once

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace tnrx::boot {

// The GUI's Start input: a key slot no scancode uses, held while a controller button
// bound to the game's + is held (the GUI library has no Start input of its own).
inline constexpr int kGuiStartKey = 511;

}  // namespace tnrx::boot

namespace tnrx::boot::ui {

// Fade of a toast: full until the last half second before until_ns, then linear to 0.
float toast_fade(int64_t now_ns, int64_t until_ns);
// The toast in the top-right corner on the foreground draw list (above every window);
// returns its box (min x, min y, max x, max y).
ImVec4 draw_toast(ImFont* font_small, const std::string& text, int64_t now_ns, int64_t until_ns,
                  float display_width, float scale);
// Where a toast's text wraps in the top-right corner.
inline float toast_wrap(float display_width, float scale) {
    return std::min(display_width / 2.0f, 520.0f * scale);
}
// The room above and below a toast's text (a footer too low for it gives less).
inline float toast_pad(float scale) { return 14.0f * scale; }
// The box of a toast whose text wraps at wrap, with `pad` above and below the text, and
// the toast drawn with its box's top left at box_min.
ImVec2 toast_box_size(ImFont* font_small, const std::string& text, float wrap, float scale, float pad);
void draw_toast_box(ImDrawList* draw, ImFont* font_small, const std::string& text, int64_t now_ns,
                    int64_t until_ns, ImVec2 box_min, float wrap, float scale, float pad);
// One key of (width, key_height) at pos; true when pressed.
bool key_button(const char* id, const char* label, ImVec2 pos, float width, float key_height,
                ImFont* font_text);
// A pill badge in a key's top-right corner.
void key_badge(ImDrawList* draw, ImFont* font_small, ImVec2 key_pos, float key_width, const std::string& text,
               float scale);
// A filled triangle pointing right (direction +1) or left (-1).
void arrow_glyph(ImDrawList* draw, ImVec2 centre, float half_height, float direction, ImU32 colour);

}  // namespace tnrx::boot::ui
