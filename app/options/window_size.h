// The window's size for a windowed start: 1280x720, then the window_size setting, then
// TNRX_WINDOW, each read as "%dx%d" and changing only what it parses (sides above 0); then
// held to the display and to the smallest size the launcher lays out in.
#pragma once

#include <string>

namespace tnrx::app {

struct WindowSize {
    int width = 1280;
    int height = 720;
};

// setting: Settings::window_size; env: TNRX_WINDOW's text, or null when unset.
WindowSize window_size(const std::string& setting, const char* env);

struct WindowFit {
    WindowSize size;
    std::string note;  // the line that tells the change, without its end; empty: none
};

// A size larger than the display's usable area (usable_width x usable_height; 0 x 0:
// unknown, no bound) opens at the largest of the Video tab's window sizes that fits, the
// default 1280x720 when none does; a side below the minimum (min_width x min_height) is
// raised to it. source: where the size came from, for the note.
WindowFit fit_window_size(WindowSize asked, int usable_width, int usable_height, int min_width,
                          int min_height, const std::string& source);

}  // namespace tnrx::app
