// Small widgets several launcher pages share: the toast, the on-screen keyboard's keys
// and badges, the arrow glyph. Texts are drawn as text, never as format strings.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>

namespace tnrx::boot::ui {

// Fade of a toast: full until the last half second before until_ns, then linear to 0.
float toast_fade(int64_t now_ns, int64_t until_ns);
// The toast in the top-right corner on the foreground draw list (above every window).
void draw_toast(ImFont* font_small, const std::string& text, int64_t now_ns, int64_t until_ns, float display_width,
                float scale);
// One key of (width, key_height) at pos; true when pressed.
bool key_button(const char* id, const char* label, ImVec2 pos, float width, float key_height, ImFont* font_text);
// A pill badge in a key's top-right corner.
void key_badge(ImDrawList* draw, ImFont* font_small, ImVec2 key_pos, float key_width, const std::string& text,
               float scale);
// A filled triangle pointing right (direction +1) or left (-1).
void arrow_glyph(ImDrawList* draw, ImVec2 centre, float half_height, float direction, ImU32 colour);

}  // namespace tnrx::boot::ui
