#include "app/options/window_size.h"

#include <algorithm>

#include "boot/launcher/settings/settings_tables.h"
#include "boot/settings_table.h"
#include "platform/text_format.h"

namespace tnrx::app {
namespace {

std::string text_of(WindowSize size) { return tnrx::boot::window_size_text(size.width, size.height); }

bool same(WindowSize a, WindowSize b) { return a.width == b.width && a.height == b.height; }

}  // namespace

StartSize window_size(const std::string& setting, const char* env, bool setting_in_file) {
    const tnrx::boot::WindowExtent from_setting = tnrx::boot::start_window_size(setting);
    StartSize out;
    out.size = {from_setting.width, from_setting.height};
    // Without a line the setting holds the default; a line that gave neither side leaves
    // the default too, whatever it says.
    out.source = setting_in_file && (tnrx::boot::parse_window_size(setting) || !same(out.size, WindowSize{}))
                     ? "config.ini window_size"
                     : "the default";
    if (!env || !*env) return out;
    if (const auto size = tnrx::boot::parse_window_size(env)) {
        out.size = {size->width, size->height};
        out.source = "TNRX_WINDOW";
        return out;
    }
    // Escaped: the value reaches the terminal and log.txt.
    out.note = "TNRX_WINDOW \"" + tnrx::platform::escaped_for_report(env) +
               "\" is not <width>x<height>; using " + out.source + " " + text_of(out.size);
    return out;
}

WindowFit fit_window_size(WindowSize asked, int usable_width, int usable_height, int min_width,
                          int min_height, const std::string& source) {
    const std::string asked_text = "window size " + text_of(asked) + " (" + source + ")";
    const auto at_least_minimum = [min_width, min_height](WindowSize size) {
        return WindowSize{std::max(size.width, min_width), std::max(size.height, min_height)};
    };
    const bool known = usable_width > 0 && usable_height > 0;
    if (known && (asked.width > usable_width || asked.height > usable_height)) {
        // A size the Video tab offers, so that its row shows the size the window has; on a
        // display smaller than every offered size, as much of it as there is.
        WindowSize fit{std::min(asked.width, usable_width), std::min(asked.height, usable_height)};
        if (const auto largest = tnrx::boot::parse_window_size(
                tnrx::boot::fitting_window_sizes(usable_width, usable_height).back());
            largest && largest->width <= usable_width && largest->height <= usable_height)
            fit = {largest->width, largest->height};
        fit = at_least_minimum(fit);
        if (same(fit, asked)) return {asked, {}};
        return {fit, asked_text + " does not fit the display (" +
                         tnrx::boot::window_size_text(usable_width, usable_height) + " usable); opening " +
                         text_of(fit)};
    }
    const WindowSize raised = at_least_minimum(asked);
    if (same(raised, asked)) return {asked, {}};
    return {raised, asked_text + " is below the smallest the launcher lays out in (" +
                        tnrx::boot::window_size_text(min_width, min_height) + "); opening " +
                        text_of(raised)};
}

}  // namespace tnrx::app
