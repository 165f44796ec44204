// The TNRX_ environment variables, each written once: its name, how its value is read, its
// default, the subsystem that reads it and what it does. The environment stays the
// transport; a subsystem asks for a variable by its Var and gets it read by the variable's
// own rule. Reads look the environment up each time (tests set variables between runs).
// Any thread, as far as the process does not change its environment meanwhile.
#pragma once

#include <cstdint>
#include <span>

namespace tnrx::env {

// How a value is read.
enum class Rule : uint8_t {
    set,               // on when present at all, whatever the value (even empty)
    exactly_one,       // on when the value is exactly "1"
    first_char_one,    // on when the value begins with '1'
    unless_zero,       // on unless the value is exactly "0" (on when absent)
    leading_not_zero,  // on when present, not empty and not beginning with '0'
    number,            // a number, converted by the subsystem that reads it
    size,              // "<width>x<height>", parsed by the subsystem that reads it
    text,              // the value itself, for the subsystem's own parser
};

enum class Var : uint8_t {
    exit_after_frames,
    exit_after_seconds,
    window,
    fps,
    vsync,
    launcher_open,
    boot_states,
    soak_every,
    trace,
    trace_text,
    profile,
    peek,
    watch_read,
    watch_writes,
    play_log,
    play_watch,
    watch_targets,
    dump_frame,
    dump_target,
    dump_key,
    render_debug,
    vk_validation,
    camera_log,
    itemset_probe,
    dump_gui,
    gui_test,
    menu_probe,
    menu_learn,
    menu_snap,
    menu_snap_make,
    menu_snap_smenu,
    menu_hunt,
    menu_hunt_live,
    menu_picker_cal,
    render_scale,
    look,
    ao,
    ao_radius,
    ao_strength,
    gi,
    gi_radius,
    gi_strength,
    dof,
    dof_radius,
    dof_start,
    dof_range,
    dof_near,
    fx_debug,
    vignette,
    ulv_glow,
    ulv_glow_radius,
    ulv_haze,
    ulv_haze_start,
    texture_dir,
    texture_packs,
    dump_textures,
    gamepad_view,
    vk_legacy,
    no_depth_range,
    controller,
    input_script,
    input_clock,
    pointer_script,
    text_input,
    shot,
    settings_at,
    audio,
    audio_wav,
    ax_log,
    count_,
};

// The texts are those of the variable's row in docs/environment.md, code spans included.
struct VarInfo {
    Var var;
    const char* name;
    Rule rule;
    const char* values;        // the values it takes and how they read
    const char* default_text;  // what holds while the variable is absent
    const char* subsystem;
    const char* meaning;
};

// Every row, in Var order.
std::span<const VarInfo> variables();
const VarInfo& info(Var v);

// A switch (rules set to leading_not_zero) as its rule reads it.
bool on(Var v);
// The value of a number, size or text variable as the environment holds it, or null when
// it is absent. The pointer lasts until the environment changes.
const char* value(Var v);

// Where the value came from when the program set the variable from a setting (such as
// "config.ini fps_limit"), so that a report names it; null when the program did not set
// it (the user's own value, or none). Host main thread only, as the environment's changes.
void set_value_source(Var v, const char* source);  // null: forget
const char* value_source(Var v);

}  // namespace tnrx::env
