/*
 * Connects the host's pointer to the menu handlers: registration stores the input functions and
 * the switches in one process-wide state, then installs the guest hooks. If a pointer script is
 * present, its parsed steps take over position and clicks, clocked by the menu frame counter.
 * Handlers then ask for the position in 1920x1080 space and take clicks one at a time from an
 * atomic counter. Registration has to finish before guest code runs, because the hooks read the
 * state it fills without a lock.
 */
#include "game/menu/menu_mouse.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/menu/menu_frame.h"
#include "game/menu/overrides/menu_overrides.h"
#include "platform/file_write.h"
#include "runtime/hle/hle_registry.h"
#include "platform/env_numbers.h"
#include "platform/env_vars.h"
#include "platform/text_format.h"

namespace tnrx::game {
namespace {

float read_float(const char* text, const char** end) {
    return static_cast<float>(tnrx::env::read_real(text, end));
}

}  // namespace

constinit ModuleState<MenuMouseState> menu_mouse;

// Reads steps written as frame:x,y with an optional ",click". "120:960,540,click;" gives frame
// 120, position (960, 540) and a click. Null text gives an empty list.
std::vector<Step> parse_pointer_script(const char* text) {
    std::vector<Step> steps;
    if (text == nullptr) return steps;
    const char* p = text;
    while (*p != '\0' && steps.size() < kMaxScriptSteps) {
        const char* after = nullptr;
        Step step;
        step.frame = tnrx::env::read_u32(p, 10, &after);
        // A step without a frame number or its colon ends the parse; the steps already read are
        // kept.
        if (after == p || *after != ':') break;
        p = after + 1;
        step.x = read_float(p, &after);
        p = after;
        // One separator is skipped whatever character it is, but not the terminator, so a
        // truncated text cannot carry p past its end.
        if (*p != '\0') ++p;
        step.y = read_float(p, &after);
        p = after;
        if (std::strncmp(p, ",click", 6) == 0) {
            step.click = true;
            p += 6;
        }
        steps.push_back(step);
        if (*p != '\0') ++p;
    }
    return steps;
}

std::vector<HuntEntry> parse_hunt_list(const char* text) {
    std::vector<HuntEntry> entries;
    if (text == nullptr) return entries;
    const char* p = text;
    while (*p != '\0' && entries.size() < kMaxHuntEntries) {
        HuntEntry e;
        // The four numbers fill start, mark, up and down in this order, so "10,20,30,40;" is one
        // entry and the loop goes on after the semicolon.
        for (uint32_t* field : {&e.start, &e.mark, &e.up, &e.down}) {
            const char* after = nullptr;
            *field = tnrx::env::read_u32(p, 10, &after);
            p = after;
            if (*p == ',') ++p;
        }
        entries.push_back(e);
        if (*p != ';') break;
        ++p;
    }
    return entries;
}

bool scripted_position(const std::vector<Step>& steps, float& x, float& y) {
    const uint32_t now = menu_mouse_state().menu_frame.load();
    const Step* found = nullptr;
    // The last match in list order wins, so steps must be in ascending frame order. With steps at
    // frames 10 and 50, frame 30 yields the first; before frame 10 there is no position.
    for (const Step& s : steps)
        if (s.frame <= now) found = &s;
    if (found == nullptr) return false;
    x = found->x / 1920.0f;
    y = found->y / 1080.0f;
    return true;
}

int scripted_clicks(const std::vector<Step>& steps) {
    const uint32_t now = menu_mouse_state().menu_frame.load();
    int n = 0;
    // Equality, unlike the position's "at or before", limits a click to its own frame; asking
    // twice within that frame counts it twice.
    for (const Step& s : steps)
        if (s.frame == now && s.click) ++n;
    return n;
}

void register_menu_mouse(Pointer pointer) {
    MenuMouseState& s = menu_mouse_state();
    s.pointer = std::move(pointer);
    if (const char* script = tnrx::env::value(tnrx::env::Var::pointer_script)) {
        // Both lambdas hold the same shared list, which keeps it alive for as long as either
        // function is stored.
        auto steps = std::make_shared<const std::vector<Step>>(parse_pointer_script(script));
        s.pointer.position = [steps](float& x, float& y) { return scripted_position(*steps, x, y); };
        s.pointer.take_clicks = [steps] { return scripted_clicks(*steps); };
    }
    s.probe = tnrx::env::on(tnrx::env::Var::menu_probe);
    s.learn = tnrx::env::on(tnrx::env::Var::menu_learn);
    s.snap_make = tnrx::env::on(tnrx::env::Var::menu_snap_make);
    s.hunt_entries = parse_hunt_list(tnrx::env::value(tnrx::env::Var::menu_hunt));
    s.picker_cal = tnrx::env::on(tnrx::env::Var::menu_picker_cal);
    s.hunt_live = tnrx::env::on(tnrx::env::Var::menu_hunt_live);
    s.snap_smenu = tnrx::env::on(tnrx::env::Var::menu_snap_smenu);
    // The file starts empty; a path that cannot be written leaves snapshots off, told.
    if (const char* path = tnrx::env::value(tnrx::env::Var::menu_snap)) {
        // A true result means the write failed; snap_path then stays empty, which is what turns
        // snapshots off.
        if (const tnrx::platform::WriteError failure = tnrx::platform::write_file(path, std::string()))
            std::fprintf(
                stderr, "menu snapshots: %s\n",
                tnrx::platform::escaped_for_report(tnrx::platform::cannot_write_line(failure)).c_str());
        else s.snap_path = path;
    }
    set_hook(0x020E0CFC, menu_frame_override);
    for (const MenuOverrideRow& row : menu_override_rows())
        if (!row.learn_only || s.learn) set_hook(row.address, row.override_fn);
}

void add_direction_reader(uint32_t value) {
    MenuMouseState& s = menu_mouse_state();
    std::lock_guard lock(s.readers_mutex);
    s.direction_readers.insert(value);
}

bool menu_pointer_xy(float& x, float& y) {
    MenuMouseState& s = menu_mouse_state();
    // Set before the position is asked for, so the hold applies even when the call returns false.
    s.pointer_active.exchange(3);
    float nx = 0, ny = 0;
    if (!s.pointer.position || !s.pointer.position(nx, ny)) {
        drop_clicks();
        return false;
    }
    x = nx * 1920.0f;
    y = ny * 1080.0f;
    return true;
}

bool take_click() {
    std::atomic<int32_t>& pending = menu_mouse_state().pending_clicks;
    int32_t value = pending.load();
    while (value > 0) {
        // A failed exchange reloads value, so the loop retests the count and two callers cannot
        // take the same click or push it below zero.
        if (pending.compare_exchange_weak(value, value - 1)) return true;
    }
    return false;
}

void drop_clicks() { menu_mouse_state().pending_clicks.exchange(0); }

void press_confirm() {
    MenuMouseState& s = menu_mouse_state();
    if (s.pointer.press_buttons) s.pointer.press_buttons(0x8000);
}

}  // namespace tnrx::game
