// The window's size for a windowed start: 1280x720, then the window_size setting (read as
// "%dx%d", changing only what it parses, sides above 0), then TNRX_WINDOW when it is a size
// as a whole; then held to the display and to the smallest size the launcher lays out in.
#pragma once

#include <string>

namespace tnrx::app {

struct WindowSize {
    int width = 1280;
    int height = 720;
};

struct StartSize {
    WindowSize size;
    // Where the size came from, for the lines that tell it: "TNRX_WINDOW",
    // "config.ini window_size" or "the default".
    std::string source;
    // The line that tells a TNRX_WINDOW that is not a size, without its end; else empty.
    std::string note;
};

// setting: Settings::window_size; env: TNRX_WINDOW's text, or null when unset (an empty
// TNRX_WINDOW counts as unset); setting_in_file: config.ini has a window_size line (else
// the setting is the default, and is named so).
StartSize window_size(const std::string& setting, const char* env, bool setting_in_file);

struct WindowFit {
    WindowSize size;
    std::string note;  // the line that tells the change, without its end; empty: none
};

// A size larger than the display's usable area (usable_width x usable_height; 0 x 0:
// unknown, no bound) opens at the largest of the Video tab's window sizes that fits; when
// none does, each side is held to the usable area. A side below the minimum (min_width x
// min_height) is raised to it, also where the display is smaller. source: where the size
// came from, for the note, which is made only when the size changes.
WindowFit fit_window_size(WindowSize asked, int usable_width, int usable_height, int min_width,
                          int min_height, const std::string& source);

}  // namespace tnrx::app
