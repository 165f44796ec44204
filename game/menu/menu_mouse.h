// Menu mouse support: the pointer link to the input layer, the process-wide state every
// menu handler shares, the registration that installs the menu overrides, the pointer
// script of automated runs and the three small calls screen handlers use. Registration
// runs once on the host main thread before guest code; the rest runs on guest threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "runtime/hle/module_state.h"

namespace tnrx::game {

// The input layer's pointer functions (positions normalised to the 16:9 picture).
struct Pointer {
    std::function<void(bool)> want_pointer;
    std::function<bool(float& x, float& y)> position;
    std::function<int()> take_clicks;
    std::function<void(uint32_t)> press_buttons;
};

// One memory-hunt entry of TNRX_MENU_HUNT.
struct HuntEntry {
    uint32_t start = 0, mark = 0, up = 0, down = 0;
};

// One pointer-script step: at menu frame `frame` the pointer is at (x, y) of 1920x1080.
struct Step {
    uint32_t frame = 0;
    float x = 0, y = 0;
    bool click = false;
};

struct MenuScreen;
struct SliderSpec;

struct MenuMouseState {
    Pointer pointer;
    bool probe = false, learn = false, snap_make = false, picker_cal = false, hunt_live = false,
         snap_smenu = false;
    // TNRX_MENU_SNAP's path: the snapshot file is replaced whole through a temporary file
    // at every record, so a reader never finds a part-written record; empty: no snapshots.
    std::string snap_path;
    bool snap_failure_told = false;  // a failed rewrite is told once per run
    std::vector<HuntEntry> hunt_entries;
    std::atomic<uint32_t> menu_frame{0};
    std::atomic<int32_t> pointer_active{0};
    std::atomic<int32_t> pending_clicks{0};

    // Written by the per-screen overrides, read by the menu frame.
    std::atomic<bool> pointer_screen_seen{false}, dialog_seen{false};
    std::atomic<uint32_t> creation_object{0}, creation_frame{0}, yes_no_frame{0}, message_frame{0};
    std::atomic<int32_t> message_choice{0};
    std::atomic<uint32_t> tracked_menu_object{0}, tracked_menu_frame{0};
    std::atomic<uint32_t> options_frame{0}, options_page_no{0}, options_object{0};

    // The menu frame's own state (its guest thread only).
    int32_t pointer_hold = 0;
    bool pointer_on = false;
    const MenuScreen* screen = nullptr;
    uint32_t screen_object = 0;
    const SliderSpec* slider = nullptr;
    int32_t target = -1, level_target = -1, tab_target = -1, step_count = 0;
    bool confirm_pending = false;
    int32_t move_from = -1, tries = 0, cooldown = 0;
    float last_x = -1, last_y = -1, slider_last_x = -1, slider_last_y = -1, choice_last_x = -1,
          choice_last_y = -1;
    const MenuScreen* probe_screen = nullptr;
    int32_t probe_cursor = -2;
    // What each menu override keeps from its last call (its guest thread only): the
    // pointer position it last acted on (-1 before any) and the keys of its probe lines.
    struct OverrideMemory {
        struct Position {
            float x = -1, y = -1;
        };
        Position yes_no, options_list, dialog_button, list8_button;
        Position list8, grid100, list8_low, list8_narrow, list8_select, tall_list6, list8_narrow_b, list6,
            grid40, list5, tabs3, bottom_pair, tabs3_b;
        Position box_grid, side_list, rewards;
        uint32_t yes_no_probe_frame = 0;
        uint32_t options_probe_object = 0;
        int32_t options_probe_row = -1;
        uint64_t rewards_signature = ~0ull;
        uint32_t online_probe_choice = 0xFFFFFFFF;
        uint32_t results_signature = 0xFFFFFFFF;
    } overrides;

    // The debugging tools. direction_readers is filled by the per-screen overrides on any
    // guest thread: readers_mutex guards it; the rest is the menu frame's only.
    std::mutex readers_mutex;
    std::set<uint32_t> direction_readers;
    std::set<uint32_t> readers_printed, learned_readers, shot_readers;
    uint32_t learn_key = 0, learn_idle = 0, shot_frame = 0, hunt_live_state = 0;
    struct HuntRegion {
        uint32_t start, end;
    };
    std::vector<HuntRegion> hunt_regions;
    // Bytes of the hunt regions only (in region order), taken at a hunt's start frame.
    std::vector<uint8_t> hunt_snapshot;
    std::vector<uint32_t> hunt_candidates;
    std::vector<uint8_t> hunt_values;
    std::vector<uint8_t> snap_buffer;
    // The snapshot file's records so far (each is replaced into the file whole), at most
    // snap_record_limit of them.
    std::string snap_records;
    size_t snap_record_limit = 128;
};

// Records a direction reader (a caller's LR or a screen-state key) for this menu frame.
void add_direction_reader(uint32_t value);

// The one instance; exists before registration and lives until the process ends.
extern constinit ModuleState<MenuMouseState> menu_mouse;
inline MenuMouseState& menu_mouse_state() { return menu_mouse.get(); }

// Stores the pointer (scripted when TNRX_POINTER_SCRIPT is present), reads the switches
// and installs the menu overrides. Called once.
void register_menu_mouse(Pointer pointer);

// The pointer in 1920x1080 space; holds clicks for 3 more menu frames whatever it returns.
// False (x, y untouched, pending clicks dropped) without a position.
bool menu_pointer_xy(float& x, float& y);
// Consumes one pending click; every click is consumed by exactly one caller.
bool take_click();
// Drops every pending click. A held click that no handler could use in its frame (the
// pointer off the picture, or off the one thing that takes it) must not confirm later.
void drop_clicks();
// Presses confirm (0x8000) when the input layer's press function is set.
void press_confirm();

// The steps of a pointer-script text (read in the C locale; ends at the first malformed
// step; at most kMaxScriptSteps steps).
inline constexpr size_t kMaxScriptSteps = 100000;
std::vector<Step> parse_pointer_script(const char* text);
// The hunt entries of a TNRX_MENU_HUNT text (at most kMaxHuntEntries).
inline constexpr size_t kMaxHuntEntries = 10000;
std::vector<HuntEntry> parse_hunt_list(const char* text);
// The scripted pointer functions over shared steps, clocked by menu_frame.
bool scripted_position(const std::vector<Step>& steps, float& x, float& y);
int scripted_clicks(const std::vector<Step>& steps);

}  // namespace tnrx::game
