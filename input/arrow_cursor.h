#pragma once
// The arrow cursor that pointer mode shows, drawn on the CPU at a size that follows the
// window height. Internal: a step of the per-frame overlay, under the input mutex.

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace tnrx::input {

struct ArrowImage {
    int width = 0, height = 0;
    int hot_x = 0, hot_y = 0;
    std::vector<uint8_t> rgba;  // rows top down, 4 bytes a pixel: red, green, blue, alpha
};

// The cursor's picture for a window height (window coordinates).
ArrowImage draw_arrow_cursor(int window_height);
// The picture as an SDL colour cursor; null when SDL refuses the surface or the cursor.
SDL_Cursor* make_arrow_cursor(int window_height);

}  // namespace tnrx::input
