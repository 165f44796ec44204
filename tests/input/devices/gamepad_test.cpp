// Gamepads through SDL's controller path: virtual controllers typed by vendor and product
// id as a Switch Pro Controller, a DualShock 4 and an Xbox controller.

#include "input/bindings/binding_edits.h"
#include "input/bindings/bindings.h"
#include "input/bindings/input_ini.h"
#include "input/devices/devices.h"
#include "input/devices/events.h"
#include "input/input_state.h"
#include "input/pad/pad.h"
#include "input/pad/rumble.h"
#include "input/sdl_compat.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/input/fresh_input.h"
#include "tests/input/sdl_events.h"
#include "tests/input/devices/virtual_pad.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tnrx::input {
namespace {

using namespace test;
using ::testing::HasSubstr;

const PadModel kModels[] = {kSwitchPro, kDualShock4, kXboxOne};

// The path under test is a virtual device, SDL's event queue, handle_input_event() and then the
// pad snapshot. load() must come before attach(), since a virtual pad needs SDL's controller
// subsystem running, and a change to a pad shows only after pump().
class Gamepads : public ::testing::Test {
protected:
    void SetUp() override {
        reset_input_state();
        set_input_hints();
    }
    void TearDown() override {
        // A pad's destructor detaches it through SDL, so the pads have to go before SDL_Quit.
        pads_.clear();
        SDL_Quit();
    }
    // Loads the defaults and starts SDL's controller subsystem; the printed lines.
    std::string load(const std::string& ini = "") {
        if (!ini.empty()) dir_.write("input.ini", ini);
        testing::internal::CaptureStdout();
        load_input_config(dir_.path(), true);
        return testing::internal::GetCapturedStdout();
    }
    // The reference stays valid when more pads are attached, because the vector holds pointers.
    // The pads must not move anyway: SDL keeps each object's address for its rumble callback.
    VirtualPad& attach(const PadModel& model) {
        pads_.push_back(std::make_unique<VirtualPad>(model));
        pump();
        return *pads_.back();
    }
    // SDL's queued events through the handler, as the start-up's event hook passes them.
    static void pump() {
        // GoogleTest allows one stdout capture at a time, so pump() and attach() must not be
        // called while a test is capturing stdout itself.
        testing::internal::CaptureStdout();
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0) handle_input_event(e);
        testing::internal::GetCapturedStdout();
    }
    // The overlay's rumble step, which holds the input mutex.
    static void run_rumble() {
        InputLock lock(input_mutex());
        apply_rumble_request();
    }
    // Throws if the pad is not open. The reference ends with the entry, so it must not be kept
    // across a detach and pump().
    static const GamepadState& state_of(const VirtualPad& pad) { return input_state().gamepads.at(pad.id); }

    TempFolder dir_;
    std::vector<std::unique_ptr<VirtualPad>> pads_;
};

TEST_F(Gamepads, NoneConnectedAtLoad) {
    EXPECT_THAT(load(), HasSubstr("input: no controller connected (keyboard + mouse)\n"));
}

TEST_F(Gamepads, ConnectedAtLoadAreOpened) {
    // Started here and not by load(), so that the pad exists before the configuration is loaded.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0);
    pads_.push_back(std::make_unique<VirtualPad>(kDualShock4));
    const std::string out = load();
    EXPECT_THAT(out, HasSubstr("input: gamepad connected: DualShock 4 test pad\n"));
    EXPECT_THAT(out, ::testing::Not(HasSubstr("no controller")));
    EXPECT_EQ(input_state().gamepads.count(pads_[0]->id), 1u);
    pump();  // the queued "added" event does not open it twice
    EXPECT_EQ(input_state().gamepads.size(), 1u);
}

TEST_F(Gamepads, AGamepadSdlCannotOpenIsReportedAndSkipped) {
    load();
    testing::internal::CaptureStderr();
    {
        // open_gamepad() is called with the input mutex already held, as in the event handler.
        InputLock lock(input_mutex());
        open_gamepad(4242);
    }
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                ::testing::StartsWith("input: cannot open controller 4242: "));
    EXPECT_TRUE(input_state().gamepads.empty());
}

// The snapshot merges all connected pads and earlier models stay attached through the loop, so
// each pad has to release its buttons before the next round.
TEST_F(Gamepads, EastIsTheGameAInTheNintendoLayoutOnEveryPad) {
    load();
    for (const PadModel& model : kModels) {
        VirtualPad& pad = attach(model);
        pad.button(SDL_CONTROLLER_BUTTON_B, true);  // SDL2's B is the east position
        pump();
        EXPECT_EQ(read_pad_snapshot().buttons, 0x8000u) << model.name;
        pad.button(SDL_CONTROLLER_BUTTON_B, false);
        pad.button(SDL_CONTROLLER_BUTTON_A, true);
        pump();
        EXPECT_EQ(read_pad_snapshot().buttons, 0x4000u) << model.name;
        pad.button(SDL_CONTROLLER_BUTTON_A, false);
        pump();
        EXPECT_EQ(read_pad_snapshot().buttons, 0u) << model.name;
    }
    // The new options apply to pads that are already open: the south position now gives 0x8000,
    // the bit east gave before.
    set_input_options({false, 0.05f, false});
    pads_[0]->button(SDL_CONTROLLER_BUTTON_A, true);
    pump();
    EXPECT_EQ(read_pad_snapshot().buttons, 0x8000u);
}

TEST_F(Gamepads, DeadzoneAndAxes) {
    load();
    VirtualPad& pad = attach(kXboxOne);
    struct Case {
        Sint16 x, y;
        float gx, gy;
    };
    // 3277 / 32767 is about 0.1, so two such axes make a length of 0.1 x 1.414 = 0.141.
    const Sint16 tenth = 3277;
    // Past the deadzone the rest is stretched back to the full range: 16384 / 32767 = 0.50001526,
    // less 0.15, divided by 0.85, is about 0.412. A stick just outside the deadzone therefore
    // starts near 0 and full deflection still reaches 1.
    const Case cases[] = {
        {tenth, tenth, 0, 0},                     // length 0.141, inside 0.15
        {32767, 0, 1, 0},                         // full right
        {0, -32768, 0, 1},                        // fully up: clamped, then upwards positive
        {32767, 32767, 0.7071068f, -0.7071068f},  // full diagonal cut to length 1
        {16384, 0, (0.50001526f - 0.15f) / 0.85f, 0},
    };
    for (const Case& c : cases) {
        pad.axis(SDL_CONTROLLER_AXIS_LEFTX, c.x);
        pad.axis(SDL_CONTROLLER_AXIS_LEFTY, c.y);
        pump();
        const GamepadState& g = state_of(pad);
        EXPECT_NEAR(g.left_x, c.gx, 1e-5) << c.x << "," << c.y;
        EXPECT_NEAR(g.left_y, c.gy, 1e-5) << c.x << "," << c.y;
    }
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    pump();
    // SDL counts downwards as positive and the pad state upwards, so a stick pulled fully down
    // reads -1.
    EXPECT_FLOAT_EQ(state_of(pad).right_y, -1);
    // Masked to the right stick's down bit, because the left stick still rests at its last case,
    // 16384, and may add direction bits of its own.
    EXPECT_EQ(read_pad_snapshot().buttons & 0x00800000u, 0x00800000u);
}

TEST_F(Gamepads, TriggersPressAboveHalf) {
    load();
    VirtualPad& pad = attach(kDualShock4);
    // Just under half: 16383 / 32767 is 0.49998, which must not press. The later 16385 gives
    // 0.50005 and does. The left trigger is fully down throughout, so its bit 0x0080 stays set in
    // both reads.
    pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 16383);
    pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    pump();
    EXPECT_LE(state_of(pad).right_trigger, 0.5f);
    EXPECT_EQ(read_pad_snapshot().buttons, 0x0080u);  // ZL only
    pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 16385);
    pump();
    EXPECT_GT(state_of(pad).right_trigger, 0.5f);
    EXPECT_EQ(read_pad_snapshot().buttons, 0x00C0u);
}

// A label names the physical button that a game button is bound to. The default bindings put minus
// on the Start position and plus on Back, which is why the Switch row looks crossed over.
TEST_F(Gamepads, LabelsByControllerClass) {
    load();
    // With no controller connected there is no class to take names from, so the label is empty.
    EXPECT_EQ(button_label("minus"), "");
    struct Case {
        PadModel model;
        const char *minus, *plus, *a, *y, *zl, *r;
    };
    const Case cases[] = {
        {kSwitchPro, "+", "-", "A", "Y", "ZL", "R"},
        {kDualShock4, "Options", "Create", "Circle", "Square", "L2", "R1"},
        {kXboxOne, "Menu", "View", "B", "X", "LT", "RB"},
    };
    for (const Case& c : cases) {
        auto pad = std::make_unique<VirtualPad>(c.model);
        pump();
        EXPECT_EQ(button_label("minus"), c.minus) << c.model.name;
        EXPECT_EQ(button_label("plus"), c.plus) << c.model.name;
        EXPECT_EQ(button_label("a"), c.a) << c.model.name;
        EXPECT_EQ(button_label("y"), c.y) << c.model.name;
        EXPECT_EQ(button_label("zl"), c.zl) << c.model.name;
        EXPECT_EQ(button_label("r"), c.r) << c.model.name;
        EXPECT_EQ(button_label("lstick_up"), "") << c.model.name;
        EXPECT_EQ(button_label("home"), "") << c.model.name;  // bound to no button
        // Detached and pumped within the round, or the next pad would be labelled by this one's
        // class: the lowest connected id decides.
        pad->detach();
        pump();
    }
    // A button without a face or class label falls back to the generic text.
    auto pad = std::make_unique<VirtualPad>(kXboxOne);
    pump();
    // 0x0002 is the home bit. Binding it to a paddle by hand gives home a button without a label
    // of its own.
    input_state().controller_bindings[kButtonRightPaddle1] = 0x0002;
    EXPECT_EQ(button_label("home"), "Paddle 1");
}

TEST_F(Gamepads, RumbleReachesEveryPadClamped) {
    load();
    VirtualPad& first = attach(kSwitchPro);
    VirtualPad& second = attach(kXboxOne);
    // Out of range on purpose: 1.5 is cut to 1, which is 65535 on both motors.
    request_rumble(1.5f, 200);
    run_rumble();
    run_rumble();  // carried out once
    for (VirtualPad* pad : {&first, &second}) {
        ASSERT_EQ(pad->rumbles.size(), 1u);
        EXPECT_EQ(pad->rumbles[0].low, 65535);
        EXPECT_EQ(pad->rumbles[0].high, 65535);
    }
    SDL_Delay(260);  // SDL stops the motors when the duration is over
    // SDL checks for expired rumble while it polls, so the stop call arrives only through this
    // pump().
    pump();
    ASSERT_EQ(first.rumbles.size(), 2u);
    EXPECT_EQ(first.rumbles[1].low, 0);

    // 0.5 x 65535 = 32767.5 is cut to 32767. Negative and NaN strengths must become 0 before the
    // conversion, since turning NaN into an integer is undefined.
    for (const auto& [strength, expected] :
         std::vector<std::pair<float, int>>{{0.5f, 32767}, {-1.0f, 0}, {std::nanf(""), 0}}) {
        request_rumble(strength, 100);
        run_rumble();
        // Looks at the latest call and not at a count, because SDL can skip the driver call when
        // the strength has not changed, as between the two zero cases.
        EXPECT_EQ(first.rumbles.back().low, expected) << strength;
        EXPECT_EQ(first.rumbles.back().high, expected) << strength;
    }
}

TEST_F(Gamepads, RemovedPadStopsCounting) {
    load();
    VirtualPad& pad = attach(kSwitchPro);
    pad.button(SDL_CONTROLLER_BUTTON_B, true);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    pump();
    PadSnapshot s = read_pad_snapshot();
    EXPECT_EQ(s.buttons, 0x8000u | 0x20000000u);
    // Unplugged with the button and stick still held: no release ever arrives, so removing the pad
    // itself has to end its contribution.
    pad.detach();
    pump();
    EXPECT_TRUE(input_state().gamepads.empty());
    s = read_pad_snapshot();
    EXPECT_EQ(s.buttons, 0u);
    EXPECT_FLOAT_EQ(s.left_x, 0);
    pump();  // events for an id no longer open change nothing
    // The object stays in pads_ after detach(), so its id can still be read to build a late event.
    handle_input_event(pad_button(pad.id, kButtonEast));
}

TEST_F(Gamepads, TwoPadsPluggedInReverseOrder) {
    load();
    VirtualPad& xbox = attach(kXboxOne);
    VirtualPad& pro = attach(kSwitchPro);
    // The label check relies on this order: SDL hands out rising instance ids, and the lowest open
    // id chooses the label class.
    ASSERT_LT(xbox.id, pro.id);
    EXPECT_EQ(button_label("minus"), "Menu");  // the lowest id's class
    xbox.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    pro.button(SDL_CONTROLLER_BUTTON_Y, true);
    pump();
    // Both pads are combined into one snapshot: 0x0200 from one and 0x2000 from the other.
    EXPECT_EQ(read_pad_snapshot().buttons, 0x0200u | 0x2000u);
    xbox.detach();
    pump();
    EXPECT_EQ(button_label("minus"), "+");
    EXPECT_EQ(read_pad_snapshot().buttons, 0x2000u);
}

TEST_F(Gamepads, TouchpadFingerZeroOnly) {
    load();
    VirtualPad& pad = attach(kDualShock4);
    // Passed straight to the handler, because the virtual pad offers buttons and axes but no
    // touchpad surface.
    handle_input_event(touchpad(SDL_CONTROLLERTOUCHPADDOWN, pad.id, 1, 0.2f, 0.2f));
    EXPECT_FALSE(state_of(pad).touch_contact);
    handle_input_event(touchpad(SDL_CONTROLLERTOUCHPADDOWN, pad.id, 0, 1.0f, 0.5f));
    PadSnapshot s = read_pad_snapshot();
    EXPECT_EQ(s.touch, 1);
    // The far edge maps to the last column, 853, and not one beyond it. The middle gives 239, as
    // 0.5 x 479 = 239.5 cut down.
    EXPECT_EQ(s.touch_x, 853);
    EXPECT_EQ(s.touch_y, 239);
    // Another finger lifting must not end the contact that finger 0 still holds.
    handle_input_event(touchpad(SDL_CONTROLLERTOUCHPADUP, pad.id, 1, 0.0f, 0.0f));
    EXPECT_TRUE(state_of(pad).touch_contact);
    handle_input_event(touchpad(SDL_CONTROLLERTOUCHPADUP, pad.id, 0, 0.0f, 0.0f));
    EXPECT_EQ(read_pad_snapshot().touch, 0);
}

TEST_F(Gamepads, EventsRefreshWhileTheLauncherIsOpen) {
    load();
    VirtualPad& pad = attach(kXboxOne);
    set_menu_open(true);
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    pump();
    // The pad's own state keeps following the events while the menu is open; only the snapshot for
    // the guest is blanked.
    EXPECT_EQ(state_of(pad).buttons, 0x4000u);
    EXPECT_EQ(read_pad_snapshot().buttons, 0u);
}

}  // namespace
}  // namespace tnrx::input
