/*
 * Holds the table that ties a setting's config.ini text, its value in Settings, its environment
 * variable and its row in the settings window together. Text goes in through a row's read
 * function, which stores a value and returns an empty string, or a note saying why the text was
 * not taken as written and what is used instead. The write functions turn the value back into text
 * that the same read accepts, and the choice lists offer that same written form. The window size
 * is the exception: its text is kept even when it is malformed, and start_window_size works out
 * the actual extent from it. The table is constant and indexed by SettingKey, so its order is
 * checked at compile time.
 */
#include "boot/settings_table.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale>
#include <sstream>

#include "boot/game_name.h"
#include "boot/launcher/settings/settings_tables.h"
#include "platform/env_numbers.h"

namespace tnrx::boot {
namespace {

using tnrx::env::Var;

// Joins the reason and the value used in a note. note_reason searches for this same text to cut
// the value off again, so both sides have to share the constant.
constexpr const char* kUsing = "; using ";

std::string written_as(const char* why, const std::string& used) { return std::string(why) + kUsing + used; }

// Sets the field from the three true words first, so any other text leaves it false, and only then
// decides whether to tell. Matching is exact: "True" or an empty value gives false with the note
// "is not 1 or 0; using 0".
std::string read_bool(bool& field, const std::string& v) {
    field = v == "true" || v == "on" || v == "1";
    if (field || v == "false" || v == "off" || v == "0") return {};
    return written_as("is not 1 or 0", "0");
}
std::string write_bool(bool b) { return b ? "1" : "0"; }

// NaN fails both range comparisons and would come through unchanged, so it is turned into 0 first
// and then rises to 0.25 like any value that is too small.
float clamp_render_scale(double d) {
    if (std::isnan(d)) d = 0.0;  // "nan" is no number; "inf" and "1e999" clamp like any large value
    if (d < 0.25) d = 0.25;
    if (d > 4.0) d = 4.0;
    return static_cast<float>(d);
}

float render_scale_of(const std::string& v) { return clamp_render_scale(tnrx::env::read_real(v.c_str())); }

// Six significant digits as a stream writes them; more only when six would not read
// back as the same float.
std::string write_render_scale(float f) {
    // max_digits10 is 9 for an IEEE float, enough to tell any two floats apart. 1.5 passes at six
    // digits and is written "1.5"; one third gives "0.333333", which reads back as another float,
    // so the second pass writes "0.333333343".
    for (int precision : {6, std::numeric_limits<float>::max_digits10}) {
        std::ostringstream out;
        // The classic locale keeps the decimal point a "." and adds no digit grouping; a global
        // locale with a decimal comma would otherwise write text that does not read back.
        out.imbue(std::locale::classic());
        out.precision(precision);
        out << f;
        // The comparison goes through the same clamped reading that config.ini text gets. The
        // second pass returns whatever it finds, so the loop does not run out.
        if (render_scale_of(out.str()) == f || precision > 6) return out.str();
    }
    return {};
}

std::string read_render_scale(float& field, const std::string& v) {
    // C-locale text whatever locale the process runs in, as the variables' numbers.
    const char* end = nullptr;
    const double d = tnrx::env::read_real(v.c_str(), &end);
    // The field is set before the text is judged, so it holds a factor from 0.25 to 4 even when a
    // note is returned.
    field = clamp_render_scale(d);
    const char* why = nullptr;
    // The first reason that fits wins. NaN has to be caught here because both range tests below
    // are false for it, and the range comes before trailing text, so "9x" is told as outside the
    // range and "1.5x" as having text after the number.
    if (end == v.c_str() || std::isnan(d)) why = "is not a number";
    else if (d < 0.25 || d > 4.0) why = "is outside 0.25 to 4";
    else if (*end != '\0') why = "has text after the number";
    // The note names the clamped value, not the text: "5" gives "is outside 0.25 to 4; using 4".
    return why ? written_as(why, write_render_scale(field)) : std::string();
}

// A negative limit is written as the one word that read_fps_limit turns into a negative value, so
// no limit survives a save and a load.
std::string write_fps_limit(int32_t n) { return n < 0 ? "unlimited" : std::to_string(n); }

std::string read_fps_limit(int32_t& field, const std::string& v) {
    // Only this word gives no limit. A typed "-1" goes on to the number path below and becomes 0
    // with a note, although -1 is how no limit is stored.
    if (v == "unlimited") {
        field = -1;
        return {};
    }
    char* end = nullptr;
    // strtol returns 0 when it finds no digits and the nearest limit of long when the number
    // overflows, so n can be clamped below without looking at errno.
    const long n = std::strtol(v.c_str(), &end, 10);
    const char* why = nullptr;
    if (end == v.c_str()) why = "is not a number";
    else if (n < 0) why = "is below 0";
    else if (n > std::numeric_limits<int32_t>::max()) why = "is too large";
    else if (*end != '\0') why = "has text after the number";
    // Zero, negative numbers and text without a number all end as 0, the display's refresh.
    // "60fps" keeps 60 and is told about the extra text; the upper bound is tested before the cast
    // so that the cast cannot change the number.
    field = n < 1                                     ? 0
            : n > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                      : static_cast<int32_t>(n);
    return why ? written_as(why, write_fps_limit(field)) : std::string();
}

// The order of the entries is the order of the row's choices and of the words listed in a note.
// The first entry is also what word_of gives for a value outside the table.
constexpr SettingWord kDisplayModeWords[] = {
    {uint8_t(DisplayMode::windowed), "windowed", "Windowed"},
    {uint8_t(DisplayMode::borderless), "borderless", "Borderless"},
    {uint8_t(DisplayMode::fullscreen), "fullscreen", "Fullscreen"},
};
// The values 0 and 1 stand for false and true of scaling_sharp: read_choice casts them to bool,
// and word_of gets the bool as a number.
constexpr SettingWord kScalingWords[] = {{0, "smooth", "Smooth"}, {1, "sharp", "Sharp"}};
constexpr SettingWord kDepthOfFieldWords[] = {
    {uint8_t(DepthOfField::original), "original", "Original"},
    {uint8_t(DepthOfField::off), "off", "Off"},
    {uint8_t(DepthOfField::enhanced), "enhanced", "Enhanced"},
};
constexpr SettingWord kLookWords[] = {
    {uint8_t(Look::original), "original", "Original"},
    {uint8_t(Look::ulv), "ulv", "Ulv (classic)"},
};

// A value without an entry gives the first word, so something readable is still written. The span
// must not be empty, as front() needs an element.
std::string word_of(std::span<const SettingWord> words, uint8_t value) {
    for (const SettingWord& w : words)
        if (w.value == value) return w.word;
    return words.front().word;
}

// A choice's value: its word exactly, else one of its aliases, else the fallback, which is
// told.
struct Alias {
    const char* text;
    uint8_t value;
};
// Words are tried before aliases, and a match on either returns without a note. An alias is
// therefore accepted quietly, but the next write replaces it with the setting's proper word.
std::string read_word(uint8_t& value, const std::string& v, std::span<const SettingWord> words,
                      uint8_t fallback, std::span<const Alias> aliases = {}) {
    for (const SettingWord& w : words) {
        if (v == w.word) {
            value = w.value;
            return {};
        }
    }
    for (const Alias& a : aliases) {
        if (v == a.text) {
            value = a.value;
            return {};
        }
    }
    // From here nothing matched. The note is put together from the table, so a word added there
    // shows up in it without a change here.
    value = fallback;
    std::string why = "is not ";
    for (size_t i = 0; i < words.size(); ++i) {
        // Puts " or " before the last word and ", " before those between: three words give "is not
        // original, off or enhanced", two give "is not smooth or sharp".
        why += i == 0 ? "" : i + 1 == words.size() ? " or " : ", ";
        why += words[i].word;
    }
    return written_as(why.c_str(), word_of(words, fallback));
}

// Carries the value through a uint8_t so that one read_word serves every enum and bool. The field
// is assigned after the call because read_word cannot write to an E directly.
template <typename E>
std::string read_choice(E& field, const std::string& v, std::span<const SettingWord> words, E fallback,
                        std::span<const Alias> aliases = {}) {
    uint8_t value = 0;
    std::string told = read_word(value, v, words, uint8_t(fallback), aliases);
    field = E(value);
    return told;
}

// "enhanced" and "2" give enhanced; "original", "1", "true" and "on" original; anything
// else off, quietly for the words that plainly mean off.
constexpr Alias kDepthOfFieldAliases[] = {
    {"2", uint8_t(DepthOfField::enhanced)},    {"1", uint8_t(DepthOfField::original)},
    {"true", uint8_t(DepthOfField::original)}, {"on", uint8_t(DepthOfField::original)},
    {"0", uint8_t(DepthOfField::off)},         {"false", uint8_t(DepthOfField::off)},
};

// The length of the <width>x<height> that `text` begins with; 0 when it begins with none.
size_t window_size_prefix(const std::string& text) {
    // Shared with the digits step below, which moves it past a run of digits; at the end it is the
    // length of the prefix.
    size_t at = 0;
    const auto digits = [&text, &at] {
        const size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        // False when there was no digit at all, so "x720" and "1280x" both give no prefix.
        return at > start;
    };
    if (!digits() || at >= text.size() || text[at] != 'x') return 0;
    ++at;
    if (!digits()) return 0;
    // parse_window_size has the last word, so digits that it refuses as a size count as no prefix.
    // "1280x720abc" stops at 8, and "1280x720" is what gets parsed.
    return parse_window_size(text.substr(0, at)) ? at : 0;
}

std::string read_window_size(std::string& field, const std::string& v) {
    // Stored before any check, so a malformed value stays in the settings as typed, and
    // start_window_size reads the size from it later.
    field = v;
    if (parse_window_size(v)) return {};
    // Blanks before the size are passed over, as the number settings pass over those
    // before their number; the size is kept without them.
    const std::string rest = v.substr(std::min(v.find_first_not_of(" \t"), v.size()));
    // Only a value that really lost leading blanks is parsed again. For a value of blanks alone
    // the min above caps npos at the length, as substr would throw for a position past the end.
    if (rest.size() != v.size() && parse_window_size(rest)) {
        field = rest;
        return {};
    }
    // Asks the function that the start itself uses, so the note names the size the window really
    // gets. "800 x 600" stops at the blank after 800 and gives a width of 800 with the default
    // height of 720.
    const WindowExtent used = start_window_size(v);
    const std::string size = window_size_text(used.width, used.height);
    // Tested before the blanks are squeezed out: "800x600 0" would otherwise become "800x6000" and
    // be told as having a space inside.
    if (window_size_prefix(rest) != 0) return written_as("has text after the size", size);
    std::string squeezed;
    for (char c : rest)
        if (c != ' ' && c != '\t') squeezed += c;
    // Unequal lengths mean a blank was dropped, so the note about a space is given only when
    // removing it makes the text a size.
    if (squeezed.size() != rest.size() && parse_window_size(squeezed))
        return written_as("has a space inside the size", size);
    return written_as("is not <width>x<height>", size);
}

// What the presenter and renderer read: TNRX_FPS "max" for no limit, removed for the
// display's refresh; TNRX_RENDER_SCALE in printf's "%f".
std::string export_fps(const Settings& s) {
    if (s.fps_limit < 0) return "max";
    if (s.fps_limit == 0) return "";
    return std::to_string(s.fps_limit);
}

std::string export_render_scale(const Settings& s) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(s.render_scale));
    return text;
}

// The value is the config.ini word, because a row without a shown function finds its current entry
// by comparing values with the written form.
std::vector<SettingChoice> word_choices(std::span<const SettingWord> words) {
    std::vector<SettingChoice> out;
    for (const SettingWord& w : words) out.push_back({w.word, w.text});
    return out;
}

std::vector<SettingChoice> display_mode_choices(const RowContext&) { return word_choices(kDisplayModeWords); }

std::vector<SettingChoice> window_size_choices(const RowContext& ctx) {
    std::vector<SettingChoice> out;
    for (std::string& size : fitting_window_sizes(ctx.usable_width, ctx.usable_height))
        out.push_back({size, size});
    // The window's own size stands among them in order of width, then height.
    const auto now = parse_window_size(ctx.window_size);
    // With no readable window size, as in fullscreen where the text is empty, the fitting sizes
    // are offered alone.
    if (!now) return out;
    auto at = out.begin();
    for (; at != out.end(); ++at) {
        // Each listed text has to parse, as the result is used directly, and the list has to
        // ascend by width and then height. With 1280x720 and 1920x1080 listed, a window of
        // 1600x900 stops at 1920x1080 and is inserted before it; an equal size returns early, so
        // nothing is listed twice.
        const auto size = parse_window_size(at->value);
        if (size->width == now->width && size->height == now->height) return out;
        if (size->width > now->width || (size->width == now->width && size->height > now->height)) break;
    }
    // When no listed size is larger, the iterator is at the end and the window's size is appended.
    out.insert(at, {ctx.window_size, ctx.window_size});
    return out;
}

std::vector<SettingChoice> render_scale_choices(const RowContext&) {
    std::vector<SettingChoice> out;
    // Written by the same function as the setting, so an entry picked here and the saved text are
    // the same string.
    for (const ScaleChoice& c : render_scales()) out.push_back({write_render_scale(c.factor), c.text});
    return out;
}

std::vector<SettingChoice> scaling_choices(const RowContext&) { return word_choices(kScalingWords); }

std::vector<SettingChoice> frame_limit_row_choices(const RowContext&) {
    std::vector<SettingChoice> out;
    for (const FrameLimitChoice& c : frame_limit_choices())
        out.push_back({write_fps_limit(c.fps_limit), c.text});
    return out;
}

std::vector<SettingChoice> depth_of_field_row_choices(const RowContext&) {
    return word_choices(kDepthOfFieldWords);
}

std::vector<SettingChoice> look_choices(const RowContext&) { return word_choices(kLookWords); }

// The table stores the addresses of these hints, which are constants, while the strings themselves
// are built during start-up. The pointers may be read only once this file's initialisation has
// run.
const std::string kSkipNoticesHint =
    "Answers the controller notice and the create-save prompts before the title screen by itself.";
const std::string kDisplayModeHint =
    "Windowed, borderless (fills the screen at desktop resolution) or exclusive fullscreen (on Wayland the "
    "same as "
    "borderless).";
const std::string kWindowSizeHint =
    "The size of the window in windowed mode (you can also drag its edges). It does not change the internal "
    "resolution: the picture is scaled to fit.";
const std::string kScalingHint =
    "How the game's picture is fitted to the window or screen. Smooth blends neighbouring pixels (soft "
    "edges); Sharp "
    "keeps every pixel crisp, with no smoothing - best when the screen is a whole multiple of the internal "
    "resolution. The game itself has no anti-aliasing.";
const std::string kFrameLimitHint = "The most frames per second the game draws.";
const std::string kVsyncHint = "Waits for the display's refresh: no tearing, a little more latency.";
const std::string kLookHint =
    std::string("Original is ") + kGameName +
    " as released. Ulv gives the world the look of Ulvane on the earlier console: softer, "
    "muted colour, "
    "milky "
    "shadows, a gentle glow and haze in the distance. Menus and the HUD stay as they are.";
const std::string kBloomHint = "The game's glow around bright light.";
const std::string kDepthOfFieldHint =
    "Original: the game's own (cutscenes). Enhanced also softens the distance during play, focused on your "
    "hunter.";
const std::string kAmbientOcclusionHint =
    "Soft contact shadows where surfaces meet. Not in the original game.";
const std::string kGlobalIlluminationHint =
    "Light bounces between surfaces: sunlit ground and walls tint what is next to them. Not in the original "
    "game.";
const std::string kVignetteHint =
    "Gently darker screen corners, drawing the eye to the middle. Not in the original game.";
const std::string kTexturePacksHint =
    "Replacement textures from the texture_replacements folder (DDS files named after the game texture).";

// The nulls make a plain toggle: no choice list, no shown function, always enabled, and no live
// hint because a fixed one is given.
constexpr SettingRow toggle(const char* label, const std::string* hint) {
    return {label, hint, nullptr, nullptr, nullptr, nullptr};
}

// The boolean settings' read, write and export, by member.
#define TNRX_BOOL_RW(field)                                                  \
    [](Settings& s, const std::string& v) { return read_bool(s.field, v); }, \
        [](const Settings& s) { return write_bool(s.field); }, std::span<const SettingWord>()
// The variable carries the same 1 or 0 that config.ini gets.
#define TNRX_BOOL_EXPORT(field) [](const Settings& s) { return write_bool(s.field); }
// The expression is pasted into a lambda whose parameters are named s and l, so it refers to the
// settings as s. Having no captures, these lambdas convert to the plain function pointers of
// SettingSpec, which lets the table be constexpr.
#define TNRX_LIVE(target, expression) [](const Settings& s, LiveSettings& l) { l.target = expression; }

// Rows must stand in SettingKey order, since setting() uses the key as an index. Var::count_ goes
// with a null export function, and a null live function marks a setting that waits for the next
// start. A new setting needs its key at the same position in the enum.
constexpr SettingSpec kSettings[] = {
    {SettingKey::skip_boot_notices, "skip_boot_notices", SettingType::boolean, "1",
     TNRX_BOOL_RW(skip_boot_notices), Var::count_, nullptr, false, nullptr,
     toggle("Skip boot notices", &kSkipNoticesHint)},
    {SettingKey::render_scale,
     "render_scale",
     SettingType::number,
     "1",
     [](Settings& s, const std::string& v) { return read_render_scale(s.render_scale, v); },
     [](const Settings& s) { return write_render_scale(s.render_scale); },
     {},
     Var::render_scale,
     export_render_scale,
     true,
     nullptr,
     {"Internal resolution", nullptr, render_scale_choices,
      [](const Settings& s) { return render_scale_index(s.render_scale); }, nullptr, resolution_description}},
    {SettingKey::display_mode,
     "display_mode",
     SettingType::choice,
     "windowed",
     [](Settings& s, const std::string& v) {
         return read_choice(s.display_mode, v, kDisplayModeWords, DisplayMode::windowed);
     },
     [](const Settings& s) { return word_of(kDisplayModeWords, uint8_t(s.display_mode)); },
     kDisplayModeWords,
     Var::count_,
     nullptr,
     false,
     [](const Settings& s, LiveSettings& l) {
         // fullscreen_mode and windowed come from the same value and have to agree: borderless
         // gives 1 and false, windowed gives 0 and true.
         l.fullscreen_mode = s.display_mode == DisplayMode::fullscreen   ? 2
                             : s.display_mode == DisplayMode::borderless ? 1
                                                                         : 0;
         l.windowed = s.display_mode == DisplayMode::windowed;
     },
     {"Display mode", &kDisplayModeHint, display_mode_choices, nullptr, nullptr, nullptr}},
    {SettingKey::window_size,
     "window_size",
     SettingType::text,
     "1280x720",
     [](Settings& s, const std::string& v) { return read_window_size(s.window_size, v); },
     [](const Settings& s) { return s.window_size; },
     {},
     Var::count_,
     nullptr,
     false,
     TNRX_LIVE(window_size, s.window_size),
     {"Window size", &kWindowSizeHint, window_size_choices, nullptr,
      [](const Settings& s, const RowContext&) { return window_size_adjustable(s.display_mode); }, nullptr}},
    {SettingKey::scaling,
     "scaling",
     SettingType::choice,
     "smooth",
     [](Settings& s, const std::string& v) { return read_choice(s.scaling_sharp, v, kScalingWords, false); },
     [](const Settings& s) { return word_of(kScalingWords, s.scaling_sharp); },
     kScalingWords,
     Var::count_,
     nullptr,
     false,
     TNRX_LIVE(sharp_scaling, s.scaling_sharp),
     {"Scaling", &kScalingHint, scaling_choices, nullptr, nullptr, nullptr}},
    {SettingKey::bloom, "bloom", SettingType::boolean, "1", TNRX_BOOL_RW(bloom), Var::count_, nullptr, false,
     TNRX_LIVE(bloom, s.bloom), toggle("Bloom", &kBloomHint)},
    {SettingKey::depth_of_field,
     "depth_of_field",
     SettingType::choice,
     "original",
     [](Settings& s, const std::string& v) {
         // The fallback is off although the default is original: a missing key and an unreadable
         // value therefore end differently. "2" gives enhanced quietly, while an unknown word
         // gives off with a note.
         return read_choice(s.depth_of_field, v, kDepthOfFieldWords, DepthOfField::off, kDepthOfFieldAliases);
     },
     [](const Settings& s) { return word_of(kDepthOfFieldWords, uint8_t(s.depth_of_field)); },
     kDepthOfFieldWords,
     Var::dof,
     [](const Settings& s) { return write_bool(s.depth_of_field == DepthOfField::enhanced); },
     true,
     [](const Settings& s, LiveSettings& l) {
         // Enhanced sets both flags, original only this one, and off neither, so the enhanced
         // effect comes on top of the game's own.
         l.game_depth_of_field = s.depth_of_field != DepthOfField::off;
         l.enhanced_depth_of_field = s.depth_of_field == DepthOfField::enhanced;
     },
     {"Depth of field", &kDepthOfFieldHint, depth_of_field_row_choices, nullptr, nullptr, nullptr}},
    {SettingKey::ambient_occlusion, "ambient_occlusion", SettingType::boolean, "0",
     TNRX_BOOL_RW(ambient_occlusion), Var::ao, TNRX_BOOL_EXPORT(ambient_occlusion), true,
     TNRX_LIVE(ambient_occlusion, s.ambient_occlusion), toggle("Ambient occlusion", &kAmbientOcclusionHint)},
    {SettingKey::global_illumination, "global_illumination", SettingType::boolean, "0",
     TNRX_BOOL_RW(global_illumination), Var::gi, TNRX_BOOL_EXPORT(global_illumination), true,
     TNRX_LIVE(global_illumination, s.global_illumination),
     toggle("Global illumination", &kGlobalIlluminationHint)},
    {SettingKey::vignette, "vignette", SettingType::boolean, "0", TNRX_BOOL_RW(vignette), Var::vignette,
     TNRX_BOOL_EXPORT(vignette), true, TNRX_LIVE(vignette, s.vignette), toggle("Vignette", &kVignetteHint)},
    {SettingKey::texture_packs, "texture_packs", SettingType::boolean, "1", TNRX_BOOL_RW(texture_packs),
     Var::texture_packs, TNRX_BOOL_EXPORT(texture_packs), true, TNRX_LIVE(texture_packs, s.texture_packs),
     toggle("Texture packs", &kTexturePacksHint)},
    {SettingKey::look,
     "look",
     SettingType::choice,
     "original",
     [](Settings& s, const std::string& v) { return read_choice(s.look, v, kLookWords, Look::original); },
     [](const Settings& s) { return word_of(kLookWords, uint8_t(s.look)); },
     kLookWords,
     Var::look,
     [](const Settings& s) { return word_of(kLookWords, uint8_t(s.look)); },
     true,
     TNRX_LIVE(ulv_look, s.look == Look::ulv),
     {"Look", &kLookHint, look_choices, nullptr, nullptr, nullptr}},
    {SettingKey::fps_limit,
     "fps_limit",
     SettingType::number,
     "0",
     [](Settings& s, const std::string& v) { return read_fps_limit(s.fps_limit, v); },
     [](const Settings& s) { return write_fps_limit(s.fps_limit); },
     {},
     Var::fps,
     export_fps,
     false,
     nullptr,
     {"Frame rate limit", &kFrameLimitHint, frame_limit_row_choices,
      [](const Settings& s) { return frame_limit_index(s.fps_limit); }, nullptr, nullptr}},
    {SettingKey::vsync, "vsync", SettingType::boolean, "0", TNRX_BOOL_RW(vsync), Var::vsync,
     TNRX_BOOL_EXPORT(vsync), false, nullptr, toggle("VSync", &kVsyncHint)},
};

#undef TNRX_BOOL_RW
#undef TNRX_BOOL_EXPORT
#undef TNRX_LIVE

// The loop catches a row out of place; the count after it catches rows left off the end, which the
// loop alone would not notice.
constexpr bool in_key_order() {
    for (size_t i = 0; i < std::size(kSettings); ++i)
        if (static_cast<size_t>(kSettings[i].key_id) != i) return false;
    return std::size(kSettings) == static_cast<size_t>(SettingKey::count_);
}
static_assert(in_key_order());

}  // namespace

// Searches from the end, as the value used follows the last separator: "is not 1 or 0; using 0"
// becomes "is not 1 or 0". Without a separator rfind gives npos and the whole text is returned, so
// an empty note stays empty.
std::string note_reason(const std::string& told) { return told.substr(0, told.rfind(kUsing)); }

std::span<const SettingSpec> settings_table() { return kSettings; }

// The key is used as an index without a bounds check. SettingKey::count_ is one past the last row
// and must not be passed.
const SettingSpec& setting(SettingKey key) { return kSettings[static_cast<size_t>(key)]; }

// Starts from the defaults of LiveSettings and lets the rows overwrite their own members. No row
// reads what another has filled, so the order of the calls does not matter.
LiveSettings live_settings(const Settings& settings) {
    LiveSettings live;
    for (const SettingSpec& def : kSettings)
        if (def.live) def.live(settings, live);
    return live;
}

WindowExtent start_window_size(const std::string& setting) {
    // Begins as 1280x720, which is what remains for any side the text does not give.
    WindowExtent size;
    // As "%dx%d" reads: each number it parses is kept, and it stops at the first mismatch.
    // A side of 0 or less would ask for a window that cannot exist: it leaves that side.
    const auto overlay = [&size](const char* text) {
        const char* end = nullptr;
        const int32_t w = tnrx::env::read_i32(text, 10, &end);
        // An unmoved end means no number was read, so both sides keep their defaults.
        if (end == text) return;
        if (w > 0) size.width = w;
        // A width alone still counts: "1600" gives 1600x720. A zero width does not stop the
        // reading, so "0x900" gives 1280x900.
        if (*end != 'x') return;
        // Kept apart because the next read overwrites end, and comparing the two shows whether a
        // height was there at all.
        const char* h_text = end + 1;
        const int32_t h = tnrx::env::read_i32(h_text, 10, &end);
        if (end != h_text && h > 0) size.height = h;
    };
    overlay(setting.c_str());
    return size;
}

}  // namespace tnrx::boot
