/*
 * Holds one constant table of the program's environment variables and answers questions about them
 * from it. Compile-time checks tie each row's position to its Var, so a lookup is a plain array
 * index. Switches are read through on, which applies the row's rule, and other variables through
 * value, which returns the raw text; both go through checked, which ends the program when the
 * wrong reader is used. The environment is read afresh at each call. Apart from that,
 * set_value_source and value_source keep one note per variable, which on and value do not consult.
 */
#include "platform/env_vars.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace tnrx::env {
namespace {

// Each row as docs/environment.md shows it (the docs test holds the two together).
constexpr VarInfo kVariables[] = {
    {Var::exit_after_frames, "TNRX_EXIT_AFTER_FRAMES", Rule::number, "whole number; 0 or no number: no limit",
     "no limit", "start-up, GX2", "Ends the run (exit code 0) after this many frames."},
    {Var::exit_after_seconds, "TNRX_EXIT_AFTER_SECONDS", Rule::number, "number; 0 or below: no limit",
     "no limit", "start-up", "Ends the run (exit code 0) this many seconds after the game started."},
    {Var::window, "TNRX_WINDOW", Rule::size,
     "`<width>x<height>`, both whole numbers above 0, nothing else; any other text (empty: as unset) is told "
     "in one line and the setting is used",
     "the setting", "start-up", "The window's size, over the `window_size` setting."},
    {Var::fps, "TNRX_FPS", Rule::text,
     "a number of frames per second above 0; `max` unlimited; `game` the game's own swap interval; other "
     "text unlimited",
     "the `fps_limit` setting, else the display's refresh (headless: the game's swap interval)", "GX2",
     "Frame pacing."},
    {Var::vsync, "TNRX_VSYNC", Rule::first_char_one, "`1` or `0`", "the `vsync` setting", "presenter",
     "Waits for the display's refresh when it begins with `1`."},
    {Var::launcher_open, "TNRX_LAUNCHER_OPEN", Rule::text,
     "begins with `mods`: the mods page; else the settings page, on the Video tab when it contains `video`, "
     "the Input tab when it contains `input`, else General",
     "none", "launcher", "Opens a launcher page at start."},
    {Var::boot_states, "TNRX_BOOT_STATES", Rule::text,
     "numbers separated by one character each, for example `0,1`", "`0,1`", "game patches",
     "The start-menu states in which boot notices are skipped."},
    {Var::soak_every, "TNRX_SOAK_EVERY", Rule::number, "whole number above 0", "off", "main loop",
     "Prints `soak: frame <n> rss_kib <k> fds <n> pipelines <n> descriptor_pools <n> images <n> "
     "stream_blocks <n>` every this many frames and once at the end, for the long-run check `scripts/soak`."},
    {Var::trace, "TNRX_TRACE", Rule::set, "set", "off", "runtime",
     "Counts every call of a game import, prints the first three calls of each (`[import f<frame>] <name>`) "
     "and detail lines of selected handlers, and the counts at exit."},
    {Var::trace_text, "TNRX_TRACE_TEXT", Rule::text, "`<first>-<last>` or `<first>-<last>:<group>`", "off",
     "game patches", "Prints which code asks for the game's texts with these indices."},
    {Var::profile, "TNRX_PROFILE", Rule::leading_not_zero, "set and not empty and not beginning with `0`",
     "off", "runtime",
     "Samples every thread about 1000 times a second and prints a profile per thread at the end of the run."},
    {Var::peek, "TNRX_PEEK", Rule::text,
     "`@<hex address>[:<hex offset>,...]` prints the words at the address plus each offset; `<hex "
     "word>[:<offsets>]` finds the word in guest memory",
     "off", "runtime",
     "At the end of the run prints guest memory words: at an address, or where a word occurs."},
    {Var::watch_read, "TNRX_WATCH_READ", Rule::text,
     "`<hex address>`, or `@<hex pointer>[+<hex offset>]` for the word a pointer points at", "off", "runtime",
     "Reports the code that first reads or writes one guest word."},
    {Var::watch_writes, "TNRX_WATCH_WRITES", Rule::exactly_one, "`1`", "reads and writes", "runtime",
     "With `1` the watch records writes only and counts them per second."},
    {Var::play_log, "TNRX_PLAY_LOG", Rule::text, "a file path", "off", "game patches",
     "Writes a line per player update (position, state, changed memory) and per action into this file, as "
     "the game runs."},
    {Var::play_watch, "TNRX_PLAY_WATCH", Rule::exactly_one, "`1`", "off", "game patches",
     "With `1` the play log also arms the memory watch on the logged object."},
    {Var::watch_targets, "TNRX_WATCH_TARGETS", Rule::set, "set", "off", "GX2",
     "Reports the first access of guest code to each render target's memory."},
    {Var::dump_frame, "TNRX_DUMP_FRAME", Rule::text,
     "frame numbers separated by one character each, for example `120,240`", "off", "GX2",
     "Dumps these frames as `build/frame_<n>.bmp` and `build/frame_<n>_draws.txt` (relative to the current "
     "folder; `build/` is made when missing)."},
    {Var::dump_target, "TNRX_DUMP_TARGET", Rule::text, "hex address", "off", "GX2",
     "With each frame dump, also writes the render target at this guest address as "
     "`build/target_<address>.bmp`."},
    {Var::dump_key, "TNRX_DUMP_KEY", Rule::first_char_one, "begins with `1`", "off", "start-up",
     "F9 dumps the next frames."},
    {Var::render_debug, "TNRX_RENDER_DEBUG", Rule::number, "a number (decimal, or `0x` hex)", "0", "renderer",
     "Debug switches of the renderer, added together: 1 alpha test off, 2 blending off, 8 draw only draws "
     "with a geometry shader, 16 write-watch statistics, 32 samplers at level of detail 0."},
    {Var::vk_validation, "TNRX_VK_VALIDATION", Rule::set, "set", "off", "presenter",
     "Turns on the Vulkan validation layer (it must be installed)."},
    {Var::camera_log, "TNRX_CAMERA_LOG", Rule::exactly_one, "`1`", "off", "game patches",
     "Prints a camera line every second (eases and turns per second, frame time, yaw)."},
    {Var::itemset_probe, "TNRX_ITEMSET_PROBE", Rule::number, "seconds", "off", "game patches",
     "After this many seconds, prints the save's hunter and pouch bytes beside guest memory."},
    {Var::dump_gui, "TNRX_DUMP_GUI", Rule::set, "set", "off", "game patches",
     "Prints the Item Box menu's widget tree once."},
    {Var::gui_test, "TNRX_GUI_TEST", Rule::set, "set", "off", "game patches",
     "Captures one frame for each Item Box size after 30 frames of it."},
    {Var::menu_probe, "TNRX_MENU_PROBE", Rule::set, "set", "off", "game patches",
     "Prints the menu mouse support's decisions (pointer, dialogs, lists, choices)."},
    {Var::menu_learn, "TNRX_MENU_LEARN", Rule::set, "set", "off", "game patches",
     "Learns which code reads the menu directions, with screenshots; installs three extra hooks."},
    {Var::menu_snap, "TNRX_MENU_SNAP", Rule::text, "a file path", "off", "game patches",
     "The file that menu snapshots are written to."},
    {Var::menu_snap_make, "TNRX_MENU_SNAP_MAKE", Rule::set, "set", "off", "game patches",
     "Snapshots of the character creation object."},
    {Var::menu_snap_smenu, "TNRX_MENU_SNAP_SMENU", Rule::set, "set", "off", "game patches",
     "Snapshots of the menu object."},
    {Var::menu_hunt, "TNRX_MENU_HUNT", Rule::text, "for example `100,130,200,230;300,330`", "off",
     "game patches", "Memory hunt frames: entries `start,mark,up,down` separated by `;`."},
    {Var::menu_hunt_live, "TNRX_MENU_HUNT_LIVE", Rule::set, "set", "off", "game patches",
     "Takes the hunt's frames from live button presses."},
    {Var::menu_picker_cal, "TNRX_MENU_PICKER_CAL", Rule::set, "set", "off", "game patches",
     "A calibration run of the map's spot picker, one spot a second."},
    {Var::render_scale, "TNRX_RENDER_SCALE", Rule::number, "number, clamped to 0.25 to 4",
     "the `render_scale` setting (1)", "renderer", "Internal resolution, a factor of the game's own."},
    {Var::look, "TNRX_LOOK", Rule::text, "`ulv` or `original`", "the `look` setting", "renderer",
     "With `ulv`, the Ulv look."},
    {Var::ao, "TNRX_AO", Rule::number, "number; not 0 is on", "the `ambient_occlusion` setting", "renderer",
     "Ambient occlusion."},
    {Var::ao_radius, "TNRX_AO_RADIUS", Rule::number, "number", "200", "renderer",
     "Ambient occlusion radius."},
    {Var::ao_strength, "TNRX_AO_STRENGTH", Rule::number, "number", "1.4", "renderer",
     "Ambient occlusion strength."},
    {Var::gi, "TNRX_GI", Rule::number, "number; not 0 is on", "the `global_illumination` setting", "renderer",
     "Global illumination."},
    {Var::gi_radius, "TNRX_GI_RADIUS", Rule::number, "number", "600", "renderer",
     "Global illumination radius."},
    {Var::gi_strength, "TNRX_GI_STRENGTH", Rule::number, "number", "0.6", "renderer",
     "Global illumination strength."},
    {Var::dof, "TNRX_DOF", Rule::number, "number; not 0 is on", "on when `depth_of_field` is `enhanced`",
     "renderer", "Enhanced depth of field."},
    {Var::dof_radius, "TNRX_DOF_RADIUS", Rule::number, "number", "5", "renderer",
     "Depth-of-field blur radius."},
    {Var::dof_start, "TNRX_DOF_START", Rule::number, "number", "3", "renderer", "Depth-of-field start."},
    {Var::dof_range, "TNRX_DOF_RANGE", Rule::number, "number", "12", "renderer", "Depth-of-field range."},
    {Var::dof_near, "TNRX_DOF_NEAR", Rule::number, "number", "0", "renderer", "Depth-of-field near blur."},
    {Var::fx_debug, "TNRX_FX_DEBUG", Rule::number, "number", "0", "renderer",
     "Above 0 with depth of field on, shows its debug colours instead of the blur."},
    {Var::vignette, "TNRX_VIGNETTE", Rule::number, "number; not 0 is on", "the `vignette` setting",
     "renderer", "Vignette."},
    {Var::ulv_glow, "TNRX_ULV_GLOW", Rule::number, "number", "0.16", "renderer", "Ulv look: glow."},
    {Var::ulv_glow_radius, "TNRX_ULV_GLOW_RADIUS", Rule::number, "number", "18", "renderer",
     "Ulv look: glow radius."},
    {Var::ulv_haze, "TNRX_ULV_HAZE", Rule::number, "number", "0.3", "renderer", "Ulv look: haze."},
    {Var::ulv_haze_start, "TNRX_ULV_HAZE_START", Rule::number, "number", "3000", "renderer",
     "Ulv look: distance where the haze starts."},
    {Var::texture_dir, "TNRX_TEXTURE_DIR", Rule::text, "a folder path",
     "`texture_replacements` in the data folder", "start-up, renderer", "The texture pack folder."},
    {Var::texture_packs, "TNRX_TEXTURE_PACKS", Rule::number, "number; not 0 is on",
     "the `texture_packs` setting", "renderer", "Texture packs on or off."},
    {Var::dump_textures, "TNRX_DUMP_TEXTURES", Rule::text,
     "`1`: into `texture_dump` beside the pack folder; a path: into that folder; `0`: off", "off", "renderer",
     "Saves every texture the game shows as a DDS file."},
    {Var::gamepad_view, "TNRX_GAMEPAD_VIEW", Rule::text,
     "`pip` picture-in-picture, `only` GamePad only, other text hidden", "hidden", "GX2",
     "The GamePad screen at start (F3 cycles it)."},
    {Var::vk_legacy, "TNRX_VK_LEGACY", Rule::set, "set", "off", "presenter",
     "Uses render passes and classic barriers even where the device has the newer features."},
    {Var::no_depth_range, "TNRX_NO_DEPTH_RANGE", Rule::first_char_one, "`1`", "off", "presenter",
     "With a value beginning with `1`, does not use unrestricted depth ranges."},
    {Var::controller, "TNRX_CONTROLLER", Rule::text,
     "`gamepad`: the GamePad; `pro`: a pro controller plus the GamePad's touch screen; other: a pro "
     "controller and no GamePad",
     "a pro controller, no GamePad", "OS pads", "Which controller the game sees."},
    {Var::input_script, "TNRX_INPUT_SCRIPT", Rule::text, "for example `120:A;300+30:LSTICK_UP`", "off",
     "OS pads", "Scripted button presses (the form is below the table)."},
    {Var::input_clock, "TNRX_INPUT_CLOCK", Rule::text, "`time`", "frames", "OS pads",
     "With `time`, the script counts 1/60 s since start instead of frames."},
    {Var::pointer_script, "TNRX_POINTER_SCRIPT", Rule::text, "for example `100:960,540;130:960,540,click`",
     "off", "game patches",
     "Replaces the mouse in the game's menus: steps `<frame>:<x>,<y>` or `<frame>:<x>,<y>,click` (1920x1080 "
     "space) separated by one character."},
    {Var::text_input, "TNRX_TEXT_INPUT", Rule::text, "UTF-8 text", "a default player name", "input",
     "The text a headless run gives the game when it asks for text."},
    {Var::shot, "TNRX_SHOT", Rule::number, "numbers separated by one character each, for example `5,10`",
     "off", "start-up",
     "Screenshots at these times (seconds since start), as `shot_<s>.bmp` in the data folder."},
    {Var::settings_at, "TNRX_SETTINGS_AT", Rule::number, "as `TNRX_SHOT`", "off", "start-up",
     "Opens or closes the settings page at these times (seconds since start)."},
    {Var::audio, "TNRX_AUDIO", Rule::unless_zero, "`0`", "sound on", "audio",
     "With `0`, a windowed run plays no sound (the game still mixes it)."},
    {Var::audio_wav, "TNRX_AUDIO_WAV", Rule::text, "a file path", "off", "audio",
     "Also writes the mixed sound into this WAV file (32 kHz, stereo, 16-bit), as the game runs."},
    {Var::ax_log, "TNRX_AX_LOG", Rule::exactly_one, "`1`", "off", "audio",
     "With `1`, prints a line (`ax: voice ...`) when a game voice stops or is freed, with its volumes and "
     "peak."},
};
// A new enumerator without a row, or a row without an enumerator, stops the build here. Together
// with the order check below, this means that each Var below count_ has exactly one row, at its
// own index.
static_assert(std::size(kVariables) == size_t(Var::count_));

constexpr bool in_var_order() {
    // Row i has to carry Var(i). If the fps and vsync rows were swapped, for example, i = 3 would
    // find vsync where fps belongs and the result would be false. The size check alone would miss
    // that, since the number of rows stays the same.
    for (size_t i = 0; i < std::size(kVariables); ++i)
        if (kVariables[i].var != Var(i)) return false;
    return true;
}
// Lookups index the table without comparing var, so a misplaced row would silently apply another
// variable's name and rule.
static_assert(in_var_order(), "rows stand in Var order");

// Lists the rules that are not switches, so a rule newly added to the enum counts as a switch by
// default. Such a rule needs its own case in on, or a name in this list if its variable carries a
// value to parse.
bool is_switch(Rule r) { return r != Rule::number && r != Rule::size && r != Rule::text; }

// Reading a switch as a value or a value as a switch is a fault of the program.
const VarInfo& checked(Var v, bool want_switch) {
    // There is no range check: v has to be a real variable, since count_ would index one past the
    // last row.
    const VarInfo& i = kVariables[size_t(v)];
    // Comparing the two flags catches both kinds of misuse. on(Var::fps) stops with "TNRX_FPS is
    // not a switch", and value(Var::trace) with "TNRX_TRACE is a switch". The test comes before
    // the environment is read, so a wrong call fails on its first run even when the variable is
    // not set.
    if (is_switch(i.rule) != want_switch) {
        std::fprintf(stderr, "env: %s is %s\n", i.name, want_switch ? "not a switch" : "a switch");
        // Ends the process at once, without running exit handlers or destructors; the line above
        // still gets out because stderr is not buffered.
        std::abort();
    }
    return i;
}

}  // namespace

// The span points at the constant table itself, so it stays valid for the whole run and its index
// i is the row of Var(i).
std::span<const VarInfo> variables() { return kVariables; }

// Works for switches and values alike, since it skips the kind check in checked. The reference is
// to a constant row and never expires.
const VarInfo& info(Var v) { return kVariables[size_t(v)]; }

// Gives only yes or no. The table's text about what holds when a variable is absent is not used
// here, so for the rules other than unless_zero an unset variable gives the same false as one that
// is switched off.
bool on(Var v) {
    const VarInfo& i = checked(v, true);
    const char* value = std::getenv(i.name);
    switch (i.rule) {
        // Only presence counts: TNRX_TRACE=0 and an empty TNRX_TRACE both turn it on, and
        // unsetting it is the one way to turn it off.
        case Rule::set: return value != nullptr;
        // The whole text has to match, so "10" or "1 " is off. The null test comes first because
        // strcmp must not be given null.
        case Rule::exactly_one: return value && std::strcmp(value, "1") == 0;
        // Looks at one character only, so "1" and "10" are both on while "true" is off. An empty
        // value is off too, as its first character is the terminator.
        case Rule::first_char_one: return value && value[0] == '1';
        // The one rule that is on when the variable is unset. Just the exact text "0" turns it
        // off: "00", "no" and an empty value all leave it on.
        case Rule::unless_zero: return !value || std::strcmp(value, "0") != 0;
        // Stricter than set: empty text is off, and so is anything starting with 0, such as "0.5"
        // or "01". Other text, such as "yes", is on.
        case Rule::leading_not_zero: return value && value[0] != '\0' && value[0] != '0';
        // The number, size and text rules have already aborted in checked, so this is reached just
        // by a switch rule that has no case above.
        default: return false;
    }
}

// Null means unset, while a variable set to nothing gives an empty string, so callers can tell the
// two apart. The pointer leads into the process environment: do not free or write through it, and
// copy the text if it has to outlast a later setenv or unsetenv of the same name.
const char* value(Var v) { return std::getenv(checked(v, false).name); }

namespace {

// Made on the first call rather than at load time, so static initialisers in other files can use
// it whatever order they run in. The array never grows, so setting one variable's source leaves
// the strings of the others where they are.
std::array<std::string, static_cast<size_t>(Var::count_)>& value_sources() {
    static std::array<std::string, static_cast<size_t>(Var::count_)> sources;
    return sources;
}

}  // namespace

void set_value_source(Var v, const char* source) {
    // Assigning a null pointer to a std::string is undefined, so null is replaced before the
    // assignment. The text is copied, and the caller's buffer may go away afterwards. Going
    // through info gives the same index as v itself, because the rows stand in Var order.
    value_sources()[static_cast<size_t>(info(v).var)] = source ? source : "";
}

const char* value_source(Var v) {
    const std::string& source = value_sources()[static_cast<size_t>(info(v).var)];
    // A variable whose source was never set holds an empty string and comes back as null, so
    // callers have one test for "no source". Otherwise the pointer is into the stored string and
    // is good until set_value_source is next called for the same variable.
    return source.empty() ? nullptr : source.c_str();
}

}  // namespace tnrx::env
