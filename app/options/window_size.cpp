#include "app/options/window_size.h"

#include <algorithm>

#include "boot/launcher/settings/settings_tables.h"
#include "boot/settings_table.h"

namespace tnrx::app {
namespace {

std::string text_of(WindowSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

}  // namespace

WindowSize window_size(const std::string& setting, const char* env) {
    const tnrx::boot::WindowExtent size = tnrx::boot::start_window_size(setting, env);
    return {size.width, size.height};
}

WindowFit fit_window_size(WindowSize asked, int usable_width, int usable_height, int min_width,
                          int min_height, const std::string& source) {
    const std::string asked_text = "window size " + text_of(asked) + " (" + source + ")";
    const bool known = usable_width > 0 && usable_height > 0;
    if (known && (asked.width > usable_width || asked.height > usable_height)) {
        // A size the Video tab offers, so that its row shows the size the window has.
        WindowSize fit;
        if (const auto largest = tnrx::boot::parse_window_size(
                tnrx::boot::fitting_window_sizes(usable_width, usable_height).back()))
            fit = {largest->width, largest->height};
        // The default on a display smaller than every offered size: nothing changes.
        if (fit.width == asked.width && fit.height == asked.height) return {asked, {}};
        return {fit, asked_text + " does not fit the display (" + std::to_string(usable_width) + "x" +
                         std::to_string(usable_height) + " usable); opening " + text_of(fit)};
    }
    if (asked.width >= min_width && asked.height >= min_height) return {asked, {}};
    const WindowSize raised{std::max(asked.width, min_width), std::max(asked.height, min_height)};
    return {raised, asked_text + " is below the smallest the launcher lays out in (" +
                        std::to_string(min_width) + "x" + std::to_string(min_height) + "); opening " +
                        text_of(raised)};
}

}  // namespace tnrx::app
