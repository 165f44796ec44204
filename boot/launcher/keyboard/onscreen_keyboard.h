// The on-screen keyboard over the game's text entry: each frame it reads the entry, applies
// the frame's key presses to a copy and writes the copy back when it changed. It keeps no
// text of its own. Host main thread, inside the launcher's GUI frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "boot/launcher/launcher.h"
#include "boot/ui/ui_fonts.h"

namespace tnrx::boot {

struct KeyboardLayout {
    float gap, margin, panel_width, key_width, key_height, box_height, panel_height, left, top;
};
// W, H: display size; s: UI scale; fm, fs: the main and small fonts' sizes.
KeyboardLayout keyboard_layout(float W, float H, float s, float fm, float fs);

struct KeyboardView {
    const ui::UiFonts* fonts = nullptr;
    float width = 0, height = 0, scale = 1;
    int64_t opened_ns = 0;    // the caret blinks from it
    bool take_focus = false;  // the first key takes the keyboard focus
};

class OnscreenKeyboard {
public:
    // Draws the keyboard over the display and carries the frame's presses into the entry.
    void draw(const KeyboardView& view);
    // Every text entry starts in the lower-case layer.
    void reset() { shift_ = false; }

private:
    void character_keys(ImFont* font_text, ImVec2 origin, const KeyboardLayout& layout, bool take_focus,
                        std::u16string& text, size_t max_length);

    bool shift_ = false;  // the upper-case layer
};

// Frame step: opens or closes the keyboard as the text entry asks (launcher `frame`).
void follow_text_entry(Launcher::Impl& l);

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
