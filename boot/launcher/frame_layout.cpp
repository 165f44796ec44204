/*
 * Places the launcher's panel and stacks its text lines upward from the bottom edge, by arithmetic
 * alone.
 */
#include "boot/launcher/frame_layout.h"

#include <algorithm>

namespace tnrx::boot {

LayoutRect page_panel_rect(float W, float H, float s) {
    // At 1280 x 720 and s = 1 this gives 1220 x 640, centred from (30, 40) to (1250, 680).
    const float pw = std::min(1240.0f * s, W - 60.0f * s);
    const float ph = std::min(720.0f * s, H - 80.0f * s);
    const float x0 = (W - pw) / 2.0f, y0 = (H - ph) / 2.0f;
    return {x0, y0, x0 + pw, y0 + ph, true};
}

FrameMetrics frame_metrics(float W, float H, float s, const FrameFonts& fonts) {
    FrameMetrics m;
    m.margin = std::max(0.045f * W, 24 * s);
    m.hint_y = H - 22 * s - fonts.small;
    m.status_y = m.hint_y - 6 * s - fonts.text;
    m.content_bottom = m.status_y - 56 * s;
    // Room for the four menu entries above the progress box.
    m.menu_top = m.content_bottom - 16 * s - 4 * (fonts.menu + 14 + fonts.item_spacing_y);
    return m;
}

}  // namespace tnrx::boot
