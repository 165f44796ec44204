/*
 * Emulates the game's two controller libraries by turning the host's pad snapshot, plus any
 * scripted presses, into the big records that VPADRead and KPADReadEx fill in guest memory.
 * Handlers that promise a guest callback just queue it; a later pad read drains the queue on its
 * own thread after its results are stored. PadState carries what must last between calls: the
 * set-up, the script, the queue, the stored callbacks and the last button words, from which
 * presses and releases are worked out. register_pad_input has to set that state up before the
 * handlers are used, because they read the set-up fields and the script without the lock.
 */
#include "os/pad/pad_input.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "input/pad/pad.h"
#include "os/common/hle_trivial.h"
#include "os/pad/pad_script.h"
#include "os/pad/pad_state.h"
#include "runtime/calls/guest_call.h"
#include "runtime/hle/hle_state.h"
#include "runtime/ops/ops_memory.h"
#include "platform/env_vars.h"

namespace tnrx::os {

constinit ModuleState<PadState> pad_module;

namespace {

using Clock = std::chrono::steady_clock;

// The record sizes are in bytes; each is both the range checked and the amount cleared before the
// fields are filled in.
constexpr uint32_t kVpadRecordSize = 172;
constexpr uint32_t kKpadRecordSize = 240;
constexpr uint32_t kInfoRecordSize = 24;
constexpr uint32_t kProControllerType = 31;
constexpr uint32_t kNoDeviceType = 253;
constexpr uint32_t kNoController = 0xFFFFFFFE;  // -2
constexpr uint32_t kFailed = 0xFFFFFFFF;        // -1

PadState& pad() { return pad_module.get(); }

// Without the time clock this is the HLE frame counter. With it, microseconds since registration
// are scaled to sixtieths of a second, rounding down: 500000 us gives 500000 * 60 / 1000000 =
// frame 30. Multiplying before dividing keeps the fraction from being lost early.
uint64_t script_frame(const PadState& p) {
    if (!p.time_clock) return hle_state()->frame_count.load();
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - p.clock_start).count();
    return uint64_t(us) * 60 / 1000000;
}

// The snapshot with the script applied (the script is fixed after registration).
PadInput scripted_input(const tnrx::input::PadSnapshot& snap) {
    PadInput in{snap.buttons, snap.left_x, snap.left_y, snap.right_x, snap.right_y};
    const PadState& p = pad();
    if (!p.script.empty()) apply_input_script(p.script, script_frame(p), in);
    return in;
}

// Copies the float's bit pattern unchanged, so floats reach guest memory through the same store as
// the integer fields.
void put_f32(uint8_t* mem, uint32_t address, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    store_u32(mem, address, bits);
}

void queue_pad_callback(const PendingPadCallback& entry) {
    PadState& p = pad();
    std::lock_guard lock(p.mutex);
    p.queue.push_back(entry);
}

// Runs every queued callback on the calling thread, also those queued meanwhile.
void run_pending_callbacks(GuestContext* caller, uint8_t* mem) {
    PadState& p = pad();
    // Each round takes one entry under the lock and lets go before the guest code runs. The
    // callback may itself call a handler such as KPADSetConnectCallback, which takes the same
    // non-recursive mutex and would deadlock if it were still held. Threads that drain at the same
    // time each pop different entries.
    while (true) {
        PendingPadCallback entry;
        {
            std::lock_guard lock(p.mutex);
            if (p.queue.empty()) return;
            entry = p.queue.front();
            p.queue.pop_front();
        }
        // The callback gets a context of its own, so the registers it changes, r3 among them, do
        // not disturb the result the interrupted pad read has put in the caller's context.
        GuestContext ctx{};
        // Rounds the caller's stack pointer down to 16 bytes and leaves 512 bytes below it
        // untouched: 0x10001238 becomes 0x10001230, then 0x10001030.
        ctx.r[1] = (caller->r[1] & ~uint32_t{15}) - 512;
        ctx.r[3] = entry.channel;
        ctx.r[4] = uint32_t(entry.status);
        call_guest(&ctx, mem, entry.callback);
        std::lock_guard lock(p.mutex);
        // The connect callback's success brings the Pro Controller's extension report.
        if (entry.callback == p.connect_callback && entry.status == 0 && p.extension_callback != 0) {
            p.queue.push_back({p.extension_callback, 0, int32_t(kProControllerType)});
        }
    }
}

// Raw: VPADRead and KPADReadEx run the queued pad callbacks in guest code below the caller's stack.
void vpad_read(GuestContext* ctx, uint8_t* mem) {
    // The arguments are copied out first because r3 is both the channel on entry and the record
    // count on return.
    const uint32_t channel = ctx->r[3], record = ctx->r[4], count = ctx->r[5], error = ctx->r[6];
    PadState& p = pad();
    if (count == 0 || channel != 0 || p.no_gamepad) {
        store_out(mem, "VPADRead", error, kNoController);
        ctx->r[3] = 0;
        // A game that is shown no GamePad may still poll it, and its queued callbacks get their
        // turn here too.
        if (p.no_gamepad) run_pending_callbacks(ctx, mem);
        return;
    }
    require_guest_range("VPADRead", record, kVpadRecordSize);
    PadInput in;
    uint16_t touch[4] = {0, 0, 0, 0};  // x, y, touched, validity
    if (!p.pro_controller) {
        const tnrx::input::PadSnapshot snap = tnrx::input::read_pad_snapshot();
        in = scripted_input(snap);
        if (snap.touch) touch[0] = uint16_t(snap.touch_x), touch[1] = uint16_t(snap.touch_y), touch[2] = 1;
    }
    // Clearing the whole record first means every field not written below reads as zero instead of
    // as whatever the guest had there.
    std::memset(mem + record, 0, kVpadRecordSize);
    uint32_t previous;
    {
        // Reading the old word and storing the new one is a single step under the lock, so two
        // threads reading at once do not both work from the same previous state.
        std::lock_guard lock(p.mutex);
        previous = p.previous_vpad;
        p.previous_vpad = in.buttons;
    }
    store_u32(mem, record + 0x00, in.buttons);
    // Newly pressed bits, then newly released ones. If the last read had 0x8000 and this one has
    // 0x4000, the first word is 0x4000 and the second 0x8000; a button held across both reads
    // shows up in neither.
    store_u32(mem, record + 0x04, in.buttons & ~previous);
    store_u32(mem, record + 0x08, previous & ~in.buttons);
    put_f32(mem, record + 0x0C, in.left_x);
    put_f32(mem, record + 0x10, in.left_y);
    put_f32(mem, record + 0x14, in.right_x);
    put_f32(mem, record + 0x18, in.right_y);
    // The same four halfwords go to 0x52, 0x5A and 0x62, eight bytes apart, so the three touch
    // samples of one read always agree.
    for (uint32_t copy = 0; copy < 3; ++copy) {
        for (uint32_t k = 0; k < 4; ++k)
            tnrx::ops::store_u16(mem, record + 0x52 + copy * 8 + k * 2, touch[k]);
    }
    mem[record + 0xA1] = 6;
    store_out(mem, "VPADRead", error, 0);
    ctx->r[3] = 1;
    // Comes last, so the callbacks find the record, the error word and r3 already complete.
    run_pending_callbacks(ctx, mem);
}

void kpad_read_ex(GuestContext* ctx, uint8_t* mem) {
    const uint32_t channel = ctx->r[3], record = ctx->r[4], count = ctx->r[5], error = ctx->r[6];
    PadState& p = pad();
    // The Pro Controller exists on channel 0 alone. The error word tells two failures apart: -2
    // when there is no such controller, -1 when it is there but the call gave no room for a
    // record. Neither path runs queued callbacks.
    const bool present = channel == 0 && p.pro_controller;
    if (!present || count == 0 || record == 0) {
        store_out(mem, "KPADReadEx", error, present ? kFailed : kNoController);
        ctx->r[3] = 0;
        return;
    }
    require_guest_range("KPADReadEx", record, kKpadRecordSize);
    const PadInput in = scripted_input(tnrx::input::read_pad_snapshot());
    // The snapshot uses the GamePad's button layout, so it is translated before the comparison;
    // previous_kpad is kept in Pro Controller bits and must not be mixed with previous_vpad.
    const uint32_t hold = pro_controller_bits(in.buttons);
    uint32_t previous;
    {
        std::lock_guard lock(p.mutex);
        previous = p.previous_kpad;
        p.previous_kpad = hold;
    }
    std::memset(mem + record, 0, kKpadRecordSize);
    mem[record + 0x5C] = uint8_t(kProControllerType);
    mem[record + 0x5F] = 22;
    store_u32(mem, record + 0x60, hold);
    store_u32(mem, record + 0x64, hold & ~previous);
    store_u32(mem, record + 0x68, previous & ~hold);
    put_f32(mem, record + 0x6C, in.left_x);
    put_f32(mem, record + 0x70, in.left_y);
    put_f32(mem, record + 0x74, in.right_x);
    put_f32(mem, record + 0x78, in.right_y);
    store_u32(mem, record + 0x80, 1);
    store_out(mem, "KPADReadEx", error, 0);
    ctx->r[3] = 1;
    run_pending_callbacks(ctx, mem);
}

// The point needs no correction here, so its 8 bytes are passed on as they are. memmove allows the
// guest to give the same address for both.
void vpad_get_tp_calibrated_point(uint8_t* mem, uint32_t /*channel*/, uint32_t calibrated, uint32_t raw) {
    if (calibrated == 0 || raw == 0) return;
    require_guest_range("VPADGetTPCalibratedPoint", calibrated, 8);
    require_guest_range("VPADGetTPCalibratedPoint", raw, 8);
    std::memmove(mem + calibrated, mem + raw, 8);
}

uint32_t vpad_get_lcd_mode(uint8_t* mem, uint32_t /*channel*/, uint32_t mode_out) {
    store_out(mem, "VPADGetLcdMode", mode_out, 1);
    return 0;
}

uint32_t vpad_control_motor(uint8_t* mem, uint32_t /*channel*/, uint32_t pattern, uint8_t steps) {
    // A step is one bit, so the pattern takes a byte for every 8 steps, rounded up: 10 steps read
    // 2 bytes. Counts above 120 are cut to 120, or 15 bytes.
    const uint32_t length = std::min<uint32_t>(steps, 120);
    if (length == 0) return 0;
    require_guest_range("VPADControlMotor", pattern, (length + 7) / 8);
    bool any = false;
    // Steps run from the highest bit of each byte down: step 0 is 0x80 of the first byte and step
    // 9 is 0x40 of the second. The search ends at the first step that is on.
    for (uint32_t bit = 0; bit < length && !any; ++bit) any = (mem[pattern + bit / 8] >> (7 - bit % 8)) & 1;
    // The pattern's on and off steps become one rumble of its whole length.
    if (any) tnrx::input::request_rumble(0.6f, length * 8);
    return 0;
}

void vpad_stop_motor() { tnrx::input::request_rumble(0, 0); }

bool pro_present(uint32_t channel) { return channel == 0 && pad().pro_controller; }

uint32_t wpad_probe(uint8_t* mem, uint32_t channel, uint32_t type_out) {
    const bool present = pro_present(channel);
    store_out(mem, "WPADProbe", type_out, present ? kProControllerType : kNoDeviceType);
    return present ? 0 : kFailed;
}

uint32_t wpad_get_info_async(uint8_t* mem, uint32_t channel, uint32_t info, uint32_t callback) {
    const bool present = pro_present(channel);
    if (present && info != 0) {
        require_guest_range("WPADGetInfoAsync", info, kInfoRecordSize);
        std::memset(mem + info, 0, kInfoRecordSize);
        mem[info + 0x14] = 4;
        mem[info + 0x15] = 1;
    }
    // The callback is queued for an absent controller too, with status -1, so a game that waits
    // for it is still answered. It does not run inside this call but in a later pad read.
    if (callback != 0) queue_pad_callback({callback, channel, present ? 0 : -1});
    return present ? 0 : kFailed;
}

uint32_t wpad_set_extension_callback(uint32_t channel, uint32_t callback) {
    if (channel != 0) return 0;
    PadState& p = pad();
    std::lock_guard lock(p.mutex);
    // The previous callback is handed back and the new one stored as one step. Storing it calls
    // nothing; it is reported after a successful connect callback.
    return std::exchange(p.extension_callback, callback);
}

uint32_t kpad_set_connect_callback(uint32_t channel, uint32_t callback) {
    if (channel != 0) return 0;
    PadState& p = pad();
    std::lock_guard lock(p.mutex);
    const uint32_t previous = std::exchange(p.connect_callback, callback);
    // The controller counts as connected from the start, so its callback is due at once. It is
    // queued with status 0, which makes run_pending_callbacks follow it with the extension
    // callback if one is set by then. Passing 0 clears the stored callback but leaves entries
    // already queued.
    if (callback != 0 && p.pro_controller) p.queue.push_back({callback, 0, 0});
    return previous;
}

void wpad_control_motor(uint32_t channel, uint32_t command) {
    if (!pro_present(channel)) return;
    if (command != 0) {
        tnrx::input::request_rumble(0.6f, 1000);
    } else {
        tnrx::input::request_rumble(0, 0);
    }
}

// The two pad reads are entered raw because they need the caller's registers to run callbacks; the
// others go through hle_fn or are fixed answers.
const HleHandler kHandlers[] = {
    {"vpad.VPADRead", vpad_read},
    {"vpad.VPADGetTPCalibratedPoint", hle_fn<vpad_get_tp_calibrated_point>},
    {"vpad.VPADGetLcdMode", hle_fn<vpad_get_lcd_mode>},
    {"vpad.VPADControlMotor", hle_fn<vpad_control_motor>},
    {"vpad.VPADStopMotor", hle_fn<vpad_stop_motor>},
    {"padscore.WPADProbe", hle_fn<wpad_probe>},
    {"padscore.KPADReadEx", kpad_read_ex},
    {"padscore.WPADGetInfoAsync", hle_fn<wpad_get_info_async>},
    {"padscore.WPADSetExtensionCallback", hle_fn<wpad_set_extension_callback>},
    {"padscore.KPADSetConnectCallback", hle_fn<kpad_set_connect_callback>},
    {"padscore.WPADControlMotor", hle_fn<wpad_control_motor>},
    {"vpad.VPADInit", hle_nop},
    {"vpad.VPADShutdown", hle_nop},
    {"vpad.VPADDisableGyroAccRevise", hle_return_zero},
    {"vpad.VPADDisableGyroZeroPlay", hle_return_zero},
    {"vpad.VPADEnableGyroAccRevise", hle_return_zero},
    {"vpad.VPADEnableGyroZeroPlay", hle_return_zero},
    {"vpad.VPADSetAccParam", hle_return_zero},
    {"vpad.VPADSetAccPlayMode", hle_return_zero},
    {"vpad.VPADSetGyroAccReviseParam", hle_return_zero},
    {"vpad.VPADSetGyroAngle", hle_return_zero},
    {"vpad.VPADSetGyroDirection", hle_return_zero},
    {"vpad.VPADSetGyroDirectionMag", hle_return_zero},
    {"vpad.VPADSetGyroMagnification", hle_return_zero},
    {"vpad.VPADSetGyroZeroDriftMode", hle_return_zero},
    {"vpad.VPADSetGyroZeroPlayParam", hle_return_zero},
    {"padscore.WPADRegisterAllocator", hle_return_zero},
    {"padscore.WPADSetAcceptConnection", hle_return_zero},
    {"padscore.WPADDisconnect", hle_return_zero},
    {"padscore.WPADEnableURCC", hle_return_zero},
    {"padscore.KPADInitEx", hle_return_zero},
    {"padscore.KPADShutdown", hle_return_zero},
    {"padscore.KPADReset", hle_return_zero},
    {"padscore.KPADSetControlMplsCallback", hle_return_zero},
    {"padscore.KPADDisableDPD", hle_return_zero},
    {"padscore.KPADEnableDPD", hle_return_zero},
    {"padscore.KPADDisableMplsAccRevise", hle_return_zero},
    {"padscore.KPADEnableMplsAccRevise", hle_return_zero},
    {"padscore.KPADDisableMplsZeroPlay", hle_return_zero},
    {"padscore.KPADEnableMplsZeroPlay", hle_return_zero},
    {"padscore.KPADSetAccParam", hle_return_zero},
    {"padscore.KPADSetAccPlayMode", hle_return_zero},
    {"padscore.KPADSetMplsAccReviseParam", hle_return_zero},
    {"padscore.KPADSetMplsAngle", hle_return_zero},
    {"padscore.KPADSetMplsDirection", hle_return_zero},
    {"padscore.KPADSetMplsDirectionMag", hle_return_zero},
    {"padscore.KPADSetMplsMagnification", hle_return_zero},
    {"padscore.KPADSetMplsZeroDriftMode", hle_return_zero},
    {"padscore.KPADSetMplsZeroPlayParam", hle_return_zero},
};
// Breaks the build when an entry is added or dropped without the count being changed along with
// it.
static_assert(std::size(kHandlers) == 49);

}  // namespace

void register_pad_input() {
    PadState& p = pad();
    {
        // Everything a previous registration left behind is reset under the lock, so old guest
        // callback addresses and button words cannot leak into a new start.
        std::lock_guard lock(p.mutex);
        p.script.clear();
        p.time_clock = false;
        p.queue.clear();
        p.connect_callback = p.extension_callback = 0;
        p.previous_vpad = p.previous_kpad = 0;
        if (const char* script = tnrx::env::value(tnrx::env::Var::input_script)) {
            p.script = parse_input_script(script);
            const char* clock = tnrx::env::value(tnrx::env::Var::input_clock);
            p.time_clock = clock != nullptr && std::strcmp(clock, "time") == 0;
            // Frame 0 of the time clock is this moment, not the first pad read.
            p.clock_start = Clock::now();
            std::printf("input: script with %zu presses%s\n", p.script.size(),
                        p.time_clock ? " (1/60 s clock)" : "");
        }
        const char* controller = tnrx::env::value(tnrx::env::Var::controller);
        // An unset variable becomes an empty string, which, like any unknown word, falls through
        // to the last branch: a Pro Controller and no GamePad.
        const std::string set_up = controller ? controller : "";
        const char* text;
        if (set_up == "gamepad") {
            p.pro_controller = false;
            p.no_gamepad = false;
            text = "the GamePad";
        } else if (set_up == "pro") {
            p.pro_controller = true;
            p.no_gamepad = false;
            text = "a Pro Controller (WPAD channel 0) + GamePad touch screen";
        } else {
            p.pro_controller = true;
            p.no_gamepad = true;
            text = "a Pro Controller (WPAD channel 0), no GamePad";
        }
        // What the game is shown, whatever drives it: the host's controllers and the keyboard
        // both feed this emulated controller.
        std::printf("input: the game sees %s\n", text);
    }
    register_hle_table(kHandlers);
}

}  // namespace tnrx::os
