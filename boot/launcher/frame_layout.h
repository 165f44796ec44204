// Where the launcher's GUI frame put its panel, its controls and its texts, in display
// pixels: each drawing step records the rectangle it drew, so that what is left out to
// avoid a collision, and what moved, is known to the frame itself and to its tests.
#pragma once

#include <string>

namespace tnrx::boot {

struct LayoutRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool shown = false;
};

// True when both are shown and their insides meet (touching edges do not count).
inline bool rects_overlap(const LayoutRect& a, const LayoutRect& b) {
    return a.shown && b.shown && a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}
inline bool rect_inside(const LayoutRect& inner, const LayoutRect& outer) {
    return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
}

struct FrameLayout {
    // The open page's panel and what it holds (not shown without a page); the "Unapplied
    // changes" note beside Apply while there are.
    LayoutRect panel, tab_bar, close_button, footer, hints, apply, unapplied_note;
    // The panel's rows area as it shows, and the highlighted row of a section in it
    // (where it was laid out, scrolled into view or not).
    LayoutRect rows, focus_row;
    // Over the title: its caption, the status line, its second line, the progress box and
    // the build id.
    LayoutRect caption, status, second_line, progress_box, build_id;
    // The toast's box: at the top right, or in the panel's footer right of the hints
    // while a panel is open (whole, even where the footer cuts it off).
    LayoutRect toast;
    // The text of the hint bar's first hint, what Enter (or the confirm button) does now.
    std::string confirm_hint;
    // The highlighted row's label and description as the preview panel shows them (empty
    // without one).
    std::string preview_label, preview_description;
};

// The settings and mods panel for a display of w x h at UI scale s.
LayoutRect page_panel_rect(float w, float h, float s);

// The lines the title, the status line and the hints stand on, from the bottom up.
struct FrameMetrics {
    float margin = 0, hint_y = 0, status_y = 0, content_bottom = 0, menu_top = 0;
};
struct FrameFonts {
    float text = 0, menu = 0, small = 0;  // the three fonts' sizes
    float item_spacing_y = 0;             // the GUI style's vertical item spacing
};
// For a display of w x h at UI scale s.
FrameMetrics frame_metrics(float w, float h, float s, const FrameFonts& fonts);

}  // namespace tnrx::boot
