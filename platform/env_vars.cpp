#include "platform/env_vars.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace tnrx::env {
namespace {

// Defaults and meanings in the user's words; docs/environment.md has the whole rows.
constexpr VarInfo kVariables[] = {
    {Var::exit_after_frames, "TNRX_EXIT_AFTER_FRAMES", Rule::number, "no limit", "start-up, GX2",
     "ends the run (exit code 0) after this many frames"},
    {Var::exit_after_seconds, "TNRX_EXIT_AFTER_SECONDS", Rule::number, "no limit", "start-up",
     "ends the run (exit code 0) this many seconds after the game started"},
    {Var::window, "TNRX_WINDOW", Rule::size, "the setting", "start-up",
     "the window's size, over the window_size setting"},
    {Var::fps, "TNRX_FPS", Rule::text,
     "the fps_limit setting, else the display's refresh (headless: the game's swap interval)", "GX2",
     "frame pacing"},
    {Var::vsync, "TNRX_VSYNC", Rule::first_char_one, "the vsync setting", "presenter",
     "waits for the display's refresh when it begins with 1"},
    {Var::launcher_open, "TNRX_LAUNCHER_OPEN", Rule::text, "none", "launcher",
     "opens a launcher page at start"},
    {Var::boot_states, "TNRX_BOOT_STATES", Rule::text, "0,1", "game patches",
     "the start-menu states in which boot notices are skipped"},
    {Var::soak_every, "TNRX_SOAK_EVERY", Rule::number, "off", "main loop",
     "prints soak: frame <n> rss_kib <k> fds <n> pipelines <n> descriptor_pools <n> images <n> stream_blocks "
     "<n> every this many frames and once at the end, for the long-run check scripts/soak"},
    {Var::trace, "TNRX_TRACE", Rule::set, "off", "runtime",
     "counts every call of a game import, prints the first three calls of each ([import f<frame>] <name>) "
     "and detail lines of selected handlers, and the counts at exit"},
    {Var::trace_text, "TNRX_TRACE_TEXT", Rule::text, "off", "game patches",
     "prints which code asks for the game's texts with these indices"},
    {Var::profile, "TNRX_PROFILE", Rule::leading_not_zero, "off", "runtime",
     "samples every thread about 1000 times a second and prints a profile per thread at the end of the run"},
    {Var::peek, "TNRX_PEEK", Rule::text, "off", "runtime",
     "at the end of the run prints guest memory words: at an address, or where a word occurs"},
    {Var::watch_read, "TNRX_WATCH_READ", Rule::text, "off", "runtime",
     "reports the code that first reads or writes one guest word"},
    {Var::watch_writes, "TNRX_WATCH_WRITES", Rule::exactly_one, "reads and writes", "runtime",
     "with 1 the watch records writes only and counts them per second"},
    {Var::play_log, "TNRX_PLAY_LOG", Rule::text, "off", "game patches",
     "writes a line per player update (position, state, changed memory) and per action into this file"},
    {Var::play_watch, "TNRX_PLAY_WATCH", Rule::exactly_one, "off", "game patches",
     "with 1 the play log also arms the memory watch on the logged object"},
    {Var::watch_targets, "TNRX_WATCH_TARGETS", Rule::set, "off", "GX2",
     "reports the first access of guest code to each render target's memory"},
    {Var::dump_frame, "TNRX_DUMP_FRAME", Rule::text, "off", "GX2",
     "dumps these frames as build/frame_<n>.bmp and build/frame_<n>_draws.txt (relative to the current "
     "folder)"},
    {Var::dump_target, "TNRX_DUMP_TARGET", Rule::text, "off", "GX2",
     "with each frame dump, also writes the render target at this guest address as "
     "build/target_<address>.bmp"},
    {Var::dump_key, "TNRX_DUMP_KEY", Rule::first_char_one, "off", "start-up", "F9 dumps the next frames"},
    {Var::render_debug, "TNRX_RENDER_DEBUG", Rule::number, "0", "renderer",
     "debug switches of the renderer, added together: 1 alpha test off, 2 blending off, 8 draw only draws "
     "with a geometry shader, 16 write-watch statistics, 32 samplers at level of detail 0"},
    {Var::vk_validation, "TNRX_VK_VALIDATION", Rule::set, "off", "presenter",
     "turns on the Vulkan validation layer (it must be installed)"},
    {Var::camera_log, "TNRX_CAMERA_LOG", Rule::exactly_one, "off", "game patches",
     "prints a camera line every second (eases and turns per second, frame time, yaw)"},
    {Var::itemset_probe, "TNRX_ITEMSET_PROBE", Rule::number, "off", "game patches",
     "after this many seconds, prints the save's hunter and pouch bytes beside guest memory"},
    {Var::dump_gui, "TNRX_DUMP_GUI", Rule::set, "off", "game patches",
     "prints the Item Box menu's widget tree once"},
    {Var::gui_test, "TNRX_GUI_TEST", Rule::set, "off", "game patches",
     "captures one frame for each Item Box size after 30 frames of it"},
    {Var::menu_probe, "TNRX_MENU_PROBE", Rule::set, "off", "game patches",
     "prints the menu mouse support's decisions (pointer, dialogs, lists, choices)"},
    {Var::menu_learn, "TNRX_MENU_LEARN", Rule::set, "off", "game patches",
     "learns which code reads the menu directions, with screenshots; installs three extra hooks"},
    {Var::menu_snap, "TNRX_MENU_SNAP", Rule::text, "off", "game patches",
     "the file that menu snapshots are written to"},
    {Var::menu_snap_make, "TNRX_MENU_SNAP_MAKE", Rule::set, "off", "game patches",
     "snapshots of the character creation object"},
    {Var::menu_snap_smenu, "TNRX_MENU_SNAP_SMENU", Rule::set, "off", "game patches",
     "snapshots of the menu object"},
    {Var::menu_hunt, "TNRX_MENU_HUNT", Rule::text, "off", "game patches",
     "memory hunt frames: entries start,mark,up,down separated by ;"},
    {Var::menu_hunt_live, "TNRX_MENU_HUNT_LIVE", Rule::set, "off", "game patches",
     "takes the hunt's frames from live button presses"},
    {Var::menu_picker_cal, "TNRX_MENU_PICKER_CAL", Rule::set, "off", "game patches",
     "A calibration run of the map's spot picker, one spot a second"},
    {Var::render_scale, "TNRX_RENDER_SCALE", Rule::number, "the render_scale setting (1)", "renderer",
     "internal resolution, a factor of the game's own"},
    {Var::look, "TNRX_LOOK", Rule::text, "the look setting", "renderer", "with ulv, the Ulv look"},
    {Var::ao, "TNRX_AO", Rule::number, "the ambient_occlusion setting", "renderer", "ambient occlusion"},
    {Var::ao_radius, "TNRX_AO_RADIUS", Rule::number, "200", "renderer", "ambient occlusion radius"},
    {Var::ao_strength, "TNRX_AO_STRENGTH", Rule::number, "1.4", "renderer", "ambient occlusion strength"},
    {Var::gi, "TNRX_GI", Rule::number, "the global_illumination setting", "renderer", "global illumination"},
    {Var::gi_radius, "TNRX_GI_RADIUS", Rule::number, "600", "renderer", "global illumination radius"},
    {Var::gi_strength, "TNRX_GI_STRENGTH", Rule::number, "0.6", "renderer", "global illumination strength"},
    {Var::dof, "TNRX_DOF", Rule::number, "on when depth_of_field is enhanced", "renderer",
     "enhanced depth of field"},
    {Var::dof_radius, "TNRX_DOF_RADIUS", Rule::number, "5", "renderer", "depth-of-field blur radius"},
    {Var::dof_start, "TNRX_DOF_START", Rule::number, "3", "renderer", "depth-of-field start"},
    {Var::dof_range, "TNRX_DOF_RANGE", Rule::number, "12", "renderer", "depth-of-field range"},
    {Var::dof_near, "TNRX_DOF_NEAR", Rule::number, "0", "renderer", "depth-of-field near blur"},
    {Var::fx_debug, "TNRX_FX_DEBUG", Rule::number, "0", "renderer",
     "above 0 with depth of field on, shows its debug colours instead of the blur"},
    {Var::vignette, "TNRX_VIGNETTE", Rule::number, "the vignette setting", "renderer", "vignette"},
    {Var::ulv_glow, "TNRX_ULV_GLOW", Rule::number, "0.16", "renderer", "ulv look: glow"},
    {Var::ulv_glow_radius, "TNRX_ULV_GLOW_RADIUS", Rule::number, "18", "renderer", "ulv look: glow radius"},
    {Var::ulv_haze, "TNRX_ULV_HAZE", Rule::number, "0.3", "renderer", "ulv look: haze"},
    {Var::ulv_haze_start, "TNRX_ULV_HAZE_START", Rule::number, "3000", "renderer",
     "ulv look: distance where the haze starts"},
    {Var::texture_dir, "TNRX_TEXTURE_DIR", Rule::text, "texture_replacements in the data folder",
     "start-up, renderer", "the texture pack folder"},
    {Var::texture_packs, "TNRX_TEXTURE_PACKS", Rule::number, "the texture_packs setting", "renderer",
     "texture packs on or off"},
    {Var::dump_textures, "TNRX_DUMP_TEXTURES", Rule::text, "off", "renderer",
     "saves every texture the game shows as a DDS file"},
    {Var::gamepad_view, "TNRX_GAMEPAD_VIEW", Rule::text, "hidden", "GX2",
     "the GamePad screen at start (F3 cycles it)"},
    {Var::vk_legacy, "TNRX_VK_LEGACY", Rule::set, "off", "presenter",
     "uses render passes and classic barriers even where the device has the newer features"},
    {Var::no_depth_range, "TNRX_NO_DEPTH_RANGE", Rule::first_char_one, "off", "presenter",
     "with a value beginning with 1, does not use unrestricted depth ranges"},
    {Var::controller, "TNRX_CONTROLLER", Rule::text, "a pro controller, no GamePad", "OS pads",
     "which controller the game sees"},
    {Var::input_script, "TNRX_INPUT_SCRIPT", Rule::text, "off", "OS pads",
     "scripted button presses (the form is below the table)"},
    {Var::input_clock, "TNRX_INPUT_CLOCK", Rule::text, "frames", "OS pads",
     "with time, the script counts 1/60 s since start instead of frames"},
    {Var::pointer_script, "TNRX_POINTER_SCRIPT", Rule::text, "off", "game patches",
     "replaces the mouse in the game's menus: steps <frame>:<x>,<y> or <frame>:<x>,<y>,click (1920x1080 "
     "space) separated by one character"},
    {Var::text_input, "TNRX_TEXT_INPUT", Rule::text, "a default player name", "input",
     "the text a headless run gives the game when it asks for text"},
    {Var::shot, "TNRX_SHOT", Rule::number, "off", "start-up",
     "screenshots at these times (seconds since start), as shot_<s>.bmp in the data folder"},
    {Var::settings_at, "TNRX_SETTINGS_AT", Rule::number, "off", "start-up",
     "opens or closes the settings page at these times (seconds since start)"},
    {Var::audio, "TNRX_AUDIO", Rule::unless_zero, "sound on", "audio",
     "with 0, a windowed run plays no sound (the game still mixes it)"},
    {Var::audio_wav, "TNRX_AUDIO_WAV", Rule::text, "off", "audio",
     "also writes the mixed sound into this WAV file (32 kHz, stereo, 16-bit)"},
    {Var::ax_log, "TNRX_AX_LOG", Rule::exactly_one, "off", "audio",
     "with 1, prints a line (ax: voice ...) when a game voice stops or is freed, with its volumes and peak"},
};
static_assert(std::size(kVariables) == size_t(Var::count_));

constexpr bool in_var_order() {
    for (size_t i = 0; i < std::size(kVariables); ++i)
        if (kVariables[i].var != Var(i)) return false;
    return true;
}
static_assert(in_var_order(), "rows stand in Var order");

bool is_switch(Rule r) { return r != Rule::number && r != Rule::size && r != Rule::text; }

// Reading a switch as a value or a value as a switch is a fault of the program.
const VarInfo& checked(Var v, bool want_switch) {
    const VarInfo& i = kVariables[size_t(v)];
    if (is_switch(i.rule) != want_switch) {
        std::fprintf(stderr, "env: %s is %s\n", i.name, want_switch ? "not a switch" : "a switch");
        std::abort();
    }
    return i;
}

}  // namespace

std::span<const VarInfo> variables() { return kVariables; }

const VarInfo& info(Var v) { return kVariables[size_t(v)]; }

bool on(Var v) {
    const VarInfo& i = checked(v, true);
    const char* value = std::getenv(i.name);
    switch (i.rule) {
        case Rule::set: return value != nullptr;
        case Rule::exactly_one: return value && std::strcmp(value, "1") == 0;
        case Rule::first_char_one: return value && value[0] == '1';
        case Rule::unless_zero: return !value || std::strcmp(value, "0") != 0;
        case Rule::leading_not_zero: return value && value[0] != '\0' && value[0] != '0';
        default: return false;
    }
}

const char* value(Var v) { return std::getenv(checked(v, false).name); }

}  // namespace tnrx::env
