// The settings window's fixed choice tables and the pure rules its rows follow: which
// entry a stored value shows, how a step wraps, which window sizes fit a display, how a
// window size text reads, the internal-resolution text and the data folder's short form.
// No GUI, no state; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "boot/settings.h"
#include "boot/settings_table.h"

namespace tnrx::boot {

struct ScaleChoice {
    float factor;
    const char* text;
};
struct FrameLimitChoice {
    int32_t fps_limit;
    const char* text;
};
struct SizeChoice {
    int width;
    int height;
};
struct SensitivityChoice {
    float value;
    const char* text;
};

std::span<const ScaleChoice> render_scales();
std::span<const SizeChoice> window_sizes();
std::span<const FrameLimitChoice> frame_limit_choices();
std::span<const SensitivityChoice> mouse_sensitivities();

// (index + step + n) mod n for step -1 or +1 and n > 0.
int step_index(int index, int step, int n);
// The entry a stored value shows; the default entry when none matches.
int render_scale_index(float scale);       // within 0.01, default "1x (native)"
int frame_limit_index(int32_t fps_limit);  // exact value, default "Display refresh"
// The entry of `choices` (the row's, non-empty) that the setting's row shows for e: the
// row's own rule, else the entry whose value is the setting's written form; the first
// entry when the rule names none of them.
int shown_choice(const SettingSpec& def, const Settings& e, const std::vector<SettingChoice>& choices);
// Nearest by absolute difference, the first of equally near entries.
int sensitivity_index(float sensitivity);
// By exact text among the offered sizes, else the first (0).
int text_index(const std::vector<std::string>& texts, const std::string& text);

// The sizes of window_sizes that fit the usable bounds, as "WxH" texts; "1280x720" alone
// when none fits.
std::vector<std::string> fitting_window_sizes(int usable_width, int usable_height);
// A "%dx%d" window size with both numbers above 0 and nothing after them; none for junk.
std::optional<SizeChoice> parse_window_size(const std::string& text);
// "WxH", the form parse_window_size reads.
std::string window_size_text(int width, int height);

// The Internal resolution row's description for entry `index` of render_scales, or for a
// factor shown as `text`.
std::string resolution_description(int index);
std::string resolution_description(float factor, const std::string& text);
// The data folder as shown: 35 bytes or longer become "..." and the last 31 bytes, moved
// forward to the next character start so no UTF-8 sequence is split.
std::string shortened_folder_text(const std::string& text);

// The Window size row can be stepped only in windowed mode.
bool window_size_adjustable(DisplayMode display_mode);
// What takes effect only at the next start changed since the game started: render scale,
// frame limit, vsync, skipping the boot notices, or a non-empty list of game paths that differs.
bool restart_notice_due(const Settings& now, const Settings& at_start,
                        const std::vector<std::filesystem::path>& games,
                        const std::vector<std::filesystem::path>& games_at_start);
// The notice as the settings window shows it: what config.ini gives the next start (the
// settings and game paths last saved) against what this run started with. A value whose
// save failed (saved is not what is in force) is a pending change, not one the next start
// brings, and counts as unchanged.
bool restart_notice_due(const Settings& saved, const Settings& in_force, const Settings& at_start,
                        const std::vector<std::filesystem::path>& games_saved,
                        const std::vector<std::filesystem::path>& games,
                        const std::vector<std::filesystem::path>& games_at_start);

// A binding capture gives up after 6 s.
inline constexpr int64_t kCaptureTimeoutNs = 5'999'999'999;
bool capture_timed_out(int64_t started_ns, int64_t now_ns);

}  // namespace tnrx::boot
