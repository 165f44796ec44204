// The on-screen keyboard over the game's text entry: each frame it reads the entry, applies
// the frame's key presses to a copy and writes the copy back when it changed. It keeps no
// text of its own. Host main thread, inside the launcher's GUI frame.
#pragma once

#include <cstddef>
#include <string>

#include "boot/launcher/launcher_impl.h"

namespace tnrx::boot {

void onscreen_keyboard(Launcher::Impl& l, float display_width, float display_height);
// Frame step: opens or closes the keyboard as the text entry asks (launcher `frame`).
void follow_text_entry(Launcher::Impl& l);

struct KeyboardLayout {
    float gap, margin, panel_width, key_width, key_height, box_height, panel_height, left, top;
};
// W, H: display size; s: UI scale; fm, fs: the main and small fonts' sizes.
KeyboardLayout keyboard_layout(float W, float H, float s, float fm, float fs);

// Appends c when the text is shorter than max_length (0: no limit); true when appended.
bool append_unit(std::u16string& text, char16_t c, size_t max_length);
// Removes the last character: a surrogate pair as a whole, else one code unit.
void delete_last_character(std::u16string& text);
// UTF-8 for drawing: surrogate pairs become one 4-byte sequence, a lone surrogate U+FFFD.
std::string keyboard_utf8(const std::u16string& text);

struct KeyboardLabels {
    std::string a, b, x, y, plus;  // the controller's labels; empty without one
};
std::string keyboard_hint(const KeyboardLabels& labels);

}  // namespace tnrx::boot
