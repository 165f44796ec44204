/*
 * Turns stored setting values into positions in fixed choice tables, and sizes, scales and folder
 * paths into the texts the rows show. A row looks up the index of its current value, moves it with
 * the wrapping step and stores the entry it lands on. Lookups do not fail: a value with no match
 * gets a fallback entry, so a hand-edited setting still has something to show. The restart and
 * timeout rules at the end compare the values passed in. The tables are constants and nothing is
 * kept between calls.
 */
#include "boot/launcher/settings/settings_tables.h"

#include <cmath>
#include <limits>

#include "boot/ui/ui_helpers.h"

namespace tnrx::boot {
namespace {

// Array order is the order in which the rows step, and the lookups return positions in it.
constexpr ScaleChoice kRenderScales[] = {{0.5f, "0.5x"}, {0.75f, "0.75x"}, {1.0f, "1x (native)"},
                                         {1.5f, "1.5x"}, {2.0f, "2x"},     {3.0f, "3x"},
                                         {4.0f, "4x"}};
constexpr SizeChoice kWindowSizes[] = {{1280, 720},  {1600, 900},  {1920, 1080},
                                       {2560, 1440}, {3200, 1800}, {3840, 2160}};
// "Display refresh" has to stay first, because frame_limit_index falls back to entry 0.
constexpr FrameLimitChoice kFrameLimits[] = {{0, "Display refresh"}, {30, "30"},   {60, "60"},
                                             {120, "120"},           {144, "144"}, {240, "240"},
                                             {-1, "Unlimited"}};
constexpr SensitivityChoice kSensitivities[] = {
    {0.025f, "Low"}, {0.05f, "Medium"}, {0.08f, "High"}, {0.12f, "Very high"}};

// The position of "1x (native)" in kRenderScales; it must move along if an entry is inserted
// before that one.
constexpr int kDefaultRenderScale = 2;

// UTF-8 continuation bytes have 10 as their top two bits: in C3 A9 the second byte masks to 0x80,
// the first to 0xC0.
bool utf8_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::span<const ScaleChoice> render_scales() { return kRenderScales; }
std::span<const SizeChoice> window_sizes() { return kWindowSizes; }
std::span<const FrameLimitChoice> frame_limit_choices() { return kFrameLimits; }
std::span<const SensitivityChoice> mouse_sensitivities() { return kSensitivities; }

// Adding n keeps the left side of % from going negative: with n = 7, index 0 stepped by -1 gives
// 6, and 6 stepped by +1 gives 14 % 7 = 0. n must not be 0.
int step_index(int index, int step, int n) { return (index + step + n) % n; }

// The tolerance absorbs rounding from text: 0.755 shows "0.75x", while 1.1 is near no entry and
// shows "1x (native)".
int render_scale_index(float scale) {
    for (size_t i = 0; i < std::size(kRenderScales); ++i)
        if (std::fabs(kRenderScales[i].factor - scale) <= 0.01f) return static_cast<int>(i);
    return kDefaultRenderScale;
}

int frame_limit_index(int32_t fps_limit) {
    for (size_t i = 0; i < std::size(kFrameLimits); ++i)
        if (kFrameLimits[i].fps_limit == fps_limit) return static_cast<int>(i);
    return 0;
}

// An empty list also gives 0, which is then no valid position, so callers must pass at least one
// entry.
int shown_choice(const SettingSpec& def, const Settings& e, const std::vector<SettingChoice>& choices) {
    const int n = static_cast<int>(choices.size());
    if (def.row.shown) {
        // The row's own rule (a factor within 0.01 of an entry); one that names no entry
        // of these choices shows the first.
        const int i = def.row.shown(e);
        return i >= 0 && i < n ? i : 0;
    }
    // The comparison is on text, so a choice's value must be spelled exactly as the setting writes
    // itself.
    const std::string written = def.write(e);
    for (int i = 0; i < n; ++i)
        if (choices[static_cast<size_t>(i)].value == written) return i;
    return 0;
}

// 0.06 is 0.01 from "Medium" and 0.02 from "High", so it shows "Medium".
int sensitivity_index(float sensitivity) {
    int best = 0;
    for (size_t i = 1; i < std::size(kSensitivities); ++i)
        if (std::fabs(kSensitivities[i].value - sensitivity) <
            std::fabs(kSensitivities[best].value - sensitivity))
            best = static_cast<int>(i);
    return best;
}

int text_index(const std::vector<std::string>& texts, const std::string& text) {
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == text) return static_cast<int>(i);
    return 0;
}

// Both dimensions must fit: usable bounds of 1920x1040 offer 1280x720 and 1600x900, but not
// 1920x1080, which is too tall.
std::vector<std::string> fitting_window_sizes(int usable_width, int usable_height) {
    std::vector<std::string> out;
    for (const SizeChoice& size : kWindowSizes)
        if (size.width <= usable_width && size.height <= usable_height)
            out.push_back(window_size_text(size.width, size.height));
    if (out.empty()) out.emplace_back("1280x720");
    return out;
}

// One pass with a single position: for "1920x1080" the first round stops at the "x", the second
// steps over it and reads the rest.
std::optional<SizeChoice> parse_window_size(const std::string& text) {
    // Strictly digits, "x", digits: a hand-edited line with a sign, spaces or a tail is
    // refused rather than half read.
    int numbers[2] = {0, 0};
    size_t at = 0;
    for (int part = 0; part < 2; ++part) {
        if (part == 1) {
            if (at >= text.size() || text[at] != 'x') return std::nullopt;
            ++at;
        }
        const size_t start = at;
        long long value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + (text[at] - '0');
            // Checked after each digit, so value never exceeds an int before the next
            // multiplication and the long long cannot overflow, however many digits follow.
            if (value > std::numeric_limits<int>::max()) return std::nullopt;
            ++at;
        }
        // Refuses a missing number and zero; leading zeros pass, so "01280x720" reads as 1280x720.
        if (at == start || value <= 0) return std::nullopt;
        numbers[part] = static_cast<int>(value);
    }
    if (at != text.size()) return std::nullopt;
    return SizeChoice{numbers[0], numbers[1]};
}

std::string window_size_text(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// The index is not checked; it must be a valid position in render_scales.
std::string resolution_description(int index) {
    const ScaleChoice& c = kRenderScales[index];
    return resolution_description(c.factor, c.text);
}

// The products are truncated to whole pixels: 0.75 gives 960x540.
std::string resolution_description(float factor, const std::string& text) {
    const int width = static_cast<int>(factor * 1280.0f);
    const int height = static_cast<int>(factor * 720.0f);
    return "The resolution the game renders at, independent of the window: " + std::to_string(width) + "x" +
           std::to_string(height) + " (" + text +
           " the native 1280x720). Higher than your screen supersamples (sharper, slower); lower saves GPU "
           "time.";
}

std::string shortened_folder_text(const std::string& text) {
    // The short form is at most 3 + 31 = 34 bytes, so only texts longer than that are cut. A
    // 40-byte path is cut at byte 9, or later if that byte lies inside a character.
    if (text.size() < 35) return text;
    size_t start = text.size() - 31;
    while (start < text.size() && utf8_continuation(static_cast<unsigned char>(text[start]))) ++start;
    return "..." + text.substr(start);
}

bool window_size_adjustable(DisplayMode display_mode) { return display_mode == DisplayMode::windowed; }

// An empty games list counts as no change.
bool restart_notice_due(const Settings& now, const Settings& at_start,
                        const std::vector<std::filesystem::path>& games,
                        const std::vector<std::filesystem::path>& games_at_start) {
    return now.render_scale != at_start.render_scale || now.fps_limit != at_start.fps_limit ||
           now.vsync != at_start.vsync || now.skip_boot_notices != at_start.skip_boot_notices ||
           (!games.empty() && !ui::same_paths(games, games_at_start));
}

bool restart_notice_due(const Settings& saved, const Settings& in_force, const Settings& at_start,
                        const std::vector<std::filesystem::path>& games_saved,
                        const std::vector<std::filesystem::path>& games,
                        const std::vector<std::filesystem::path>& games_at_start) {
    // Each value whose save failed is replaced by the one from the start, so the plain comparison
    // finds it equal. With 1x at the start, 2x in force and 1x still saved, no notice is due.
    Settings next = saved;
    if (saved.render_scale != in_force.render_scale) next.render_scale = at_start.render_scale;
    if (saved.fps_limit != in_force.fps_limit) next.fps_limit = at_start.fps_limit;
    if (saved.vsync != in_force.vsync) next.vsync = at_start.vsync;
    if (saved.skip_boot_notices != in_force.skip_boot_notices)
        next.skip_boot_notices = at_start.skip_boot_notices;
    const bool games_kept = ui::same_paths(games_saved, games);
    // If the path lists differ, the starting list is passed on both sides, which cancels the path
    // test in the same way.
    return restart_notice_due(next, at_start, games_kept ? games : games_at_start, games_at_start);
}

// The limit is one nanosecond short of 6 s and the test is strict, so exactly 6,000,000,000 ns
// already counts as timed out.
bool capture_timed_out(int64_t started_ns, int64_t now_ns) { return now_ns - started_ns > kCaptureTimeoutNs; }

}  // namespace tnrx::boot
