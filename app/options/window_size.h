// The window's size for a windowed start: 1280x720, then the window_size setting, then
// TNRX_WINDOW, each read as "%dx%d" and changing only what it parses (sides above 0).
#pragma once

#include <string>

namespace tnrx::app {

struct WindowSize {
    int width = 1280;
    int height = 720;
};

// setting: Settings::window_size; env: TNRX_WINDOW's text, or null when unset.
WindowSize window_size(const std::string& setting, const char* env);

}  // namespace tnrx::app
