// The title screen: the dusk background (only while no game picture shows), the edge
// shading, the caption and, in the title state without a page, the menu in the lower
// left. It draws and reports the entry chosen; the launcher carries the choice out.
// Host main thread, inside the launcher's GUI frame.
#pragma once

#include <cstdint>

#include "boot/launcher/frame_layout.h"
#include "boot/ui/ui_fonts.h"

namespace tnrx::boot {

struct TitleView {
    const ui::UiFonts* fonts = nullptr;
    float width = 0, height = 0, scale = 1;
    float margin = 0, menu_top = 0;
    int64_t opened_ns = 0;       // the background's waves count from it
    bool picture_shown = false;  // a game picture is behind: no background of its own
    LayoutRect panel;            // the open page's panel: the caption keeps clear of it
    bool menu_shown = false;
    bool take_focus = false;  // the menu's first entry takes the keyboard focus
    bool has_game = false;    // PLAY, else CHOOSE GAME
    bool play_offered = false;
    bool dialog_open = false;  // CHOOSE GAME waits for the open dialog
};

enum class TitleChoice { none, play, choose_game, settings, mods, quit };

class TitleScreen {
public:
    // Draws the title and returns the menu entry chosen; *caption receives where the
    // caption stands (not shown when it would meet the panel).
    TitleChoice draw(const TitleView& view, LayoutRect* caption);

private:
    bool menu_entry(const char* label, ImFont* font, float width, bool enabled) const;

    float menu_x_ = 0;  // the menu's left edge, for every entry of this frame
};

}  // namespace tnrx::boot
