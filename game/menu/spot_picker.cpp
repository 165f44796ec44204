/*
 * Selects picker spots from the pointer by writing the choice into guest memory. spot_picker reads
 * the picker's count, current selection and spot ids, finds the nearest listed spot, and passes
 * its list index to select_picker_spot, which stores it and runs two guest functions on a borrowed
 * context. In calibration mode calibration_step drives the same selection from the menu frame
 * counter and pointer input is not read. PickerState keeps the last pointer position and the
 * calibration clock between calls.
 */
#include "game/menu/spot_picker.h"

#include <algorithm>
#include <cstdio>

#include "game/guest_data.h"
#include "game/menu/debug/frame_capture.h"
#include "game/menu/menu_mouse.h"
#include "game/menu/menu_screens.h"
#include "runtime/guest_tables.h"
#include "runtime/hle/module_state.h"

namespace tnrx::game {
namespace {

constexpr uint32_t kSelectionWord = 0x103A02D0;

struct SpotPosition {
    float x, y;
};
// Screen positions by spot id, valid in area 26, room 1 only.
constexpr SpotPosition kSpots[3] = {{475, 658}, {827, 515}, {1415, 738}};

struct PickerState {
    float last_x = -1, last_y = -1;
    uint32_t cal_start = 0, cal_picker = 0;
};

constinit ModuleState<PickerState> picker_module;

PickerState& picker_state() { return picker_module.get(); }

// Walks the listed spots one per 60 menu frames and reports each, for calibrating positions.
void calibration_step(GuestContext* ctx, uint8_t* mem, PickerState& p, uint32_t owner, uint32_t picker,
                      int32_t count, uint8_t area, uint8_t room) {
    const uint32_t frame = menu_mouse_state().menu_frame.load();
    // Unsigned subtraction keeps the elapsed time right when the frame counter wraps.
    uint32_t elapsed = frame - p.cal_start;
    // A new picker restarts the walk at once. The same one restarts after a pause: 3 spots use
    // frames 0 to 179, and the walk begins again once elapsed passes 300.
    if (picker != p.cal_picker || elapsed > static_cast<uint32_t>(count) * 60u + 120u) {
        p.cal_start = frame;
        p.cal_picker = picker;
        elapsed = 0;
    }
    const int32_t e = static_cast<int32_t>(elapsed / 60);
    if (!(e < count)) return;
    // The capture comes 45 frames after the selection made at frame 0 of the same 60.
    if (elapsed % 60 == 45) {
        std::printf("picker cal: area %u room %u spot %u (%d of %d) frame %u\n", area, room,
                    byte(mem, picker + 179 + static_cast<uint32_t>(e)), e, count, frame);
        std::fflush(stdout);
        capture_frame();
        return;
    }
    if (elapsed % 60 == 0) select_picker_spot(ctx, mem, owner, picker, e);
}

}  // namespace

void select_picker_spot(GuestContext* ctx, uint8_t* mem, uint32_t owner, uint32_t picker, int32_t spot) {
    put_half(mem, picker + 202, static_cast<uint16_t>(spot));
    // Only the registers are put back at the end; what the guest functions write to memory stays.
    const GuestContext saved = *ctx;
    ctx->r[3] = owner;
    ctx->r[4] = picker;
    guest_021c3c5c(ctx, mem);
    // Read after the first guest call, so that a change made by that call is seen.
    const uint32_t w = word(mem, kSelectionWord);
    ctx->r[3] = w;
    ctx->r[4] = byte(mem, picker + 179 + static_cast<uint32_t>(spot));
    if (w != 0) guest_0222b34c(ctx, mem);
    *ctx = saved;
}

void spot_picker(GuestContext* ctx, uint8_t* mem) {
    MenuMouseState& s = menu_mouse_state();
    const uint32_t owner = ctx->r[3], picker = ctx->r[4];
    if (owner == 0 || picker == 0 || byte(mem, picker + 2) != 1) return;
    const int32_t count = static_cast<int16_t>(half(mem, picker + 196));
    const int32_t selected = static_cast<int16_t>(half(mem, picker + 202));
    const uint8_t area = byte(mem, owner + 21585), room = byte(mem, owner + 21586);
    s.pointer_screen_seen.store(true, std::memory_order_relaxed);
    if (s.picker_cal) return calibration_step(ctx, mem, picker_state(), owner, picker, count, area, room);
    if (!s.pointer.press_buttons) return;
    float px = 0, py = 0;
    if (!menu_pointer_xy(px, py)) return;
    int32_t best = -1;
    // This is 70 squared, so no square root is needed. A pointer at (500, 700) is 25 and 42 away
    // from spot 0, giving 2389, a hit; a distance of exactly 70 is not.
    float best_d = 4900;
    if (count > 0 && area == 26 && room == 1) {
        for (int32_t k = 0; k < std::min(count, 8); ++k) {
            const uint8_t id = byte(mem, picker + 179 + static_cast<uint32_t>(k));
            // Ids above 2 have no entry in kSpots. The result kept below is the list index k, not
            // the id.
            if (id > 2) continue;
            const float ddx = px - kSpots[id].x, ddy = py - kSpots[id].y;
            const float d = ddx * ddx + ddy * ddy;
            if (d < best_d) {
                best = k;
                best_d = d;
            }
        }
    }
    PickerState& p = picker_state();
    const bool moved = !(px == p.last_x) || !(py == p.last_y);
    p.last_x = px;
    p.last_y = py;
    bool clicked = false;
    // Clicks away from a spot are taken too, otherwise they would wait and confirm a later one.
    while (take_click())
        if (best >= 0) clicked = true;
    // A resting pointer changes nothing, so a selection made with the buttons is kept until the
    // pointer moves or clicks.
    if (best >= 0 && best != selected && (moved || clicked)) {
        select_picker_spot(ctx, mem, owner, picker, best);
        play_cursor_sound(ctx, mem);
    }
    if (clicked && s.pointer.press_buttons) s.pointer.press_buttons(0x8000);
}

}  // namespace tnrx::game
