// Binding texts, option and reset operations, and the launcher's binding edits and texts.

#include "input/bindings/binding_edits.h"
#include "input/bindings/bindings.h"
#include "input/bindings/input_ini.h"
#include "input/input_state.h"
#include "input/sdl_compat.h"
#include "tests/fixtures/scoped_env.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/input/fresh_input.h"

#include <gtest/gtest.h>

namespace tnrx::input {
namespace {

// Checks the controls layer from binding text up to the edits a settings page makes. The plain
// tests cover text parsing and the action table and need no loaded controls. The Bindings fixture
// loads the defaults from an empty folder before each of its tests, which then feed hand-built SDL
// events to bind_from_event or call the option, reset, clear and copy functions. The functions
// under test share one global input_state(), so a test reads results there or through the text
// functions, and later expectations in a test depend on its earlier edits.
TEST(BindingText, ParseTable) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t bits;
        int axis;
        float value;
        const char* written;
    };
    const Case cases[] = {
        {"a", true, 0x8000, -1, 0, "a"},
        {"A+X", true, 0xA000, -1, 0, "a+x"},
        {"x+a", true, 0xA000, -1, 0, "a+x"},
        {"plus+minus+home", true, 0x000E, -1, 0, "home+minus+plus"},
        {"None", true, 0, -1, 0, "none"},
        {"lstick_up", true, 0, 1, 1.0f, "lstick_up"},
        {"RSTICK_LEFT", true, 0, 2, -1.0f, "rstick_left"},
        {"tv", true, 0x10000, -1, 0, "tv"},
        {"a+", false, 0, -1, 0, "none"},
        {"+a", false, 0, -1, 0, "none"},
        {"a++x", false, 0, -1, 0, "none"},
        {"a + x", false, 0, -1, 0, "none"},
        {"a+lstick_up", false, 0, -1, 0, "none"},
        {" a", false, 0, -1, 0, "none"},
        {"", false, 0, -1, 0, "none"},
    };
    for (const Case& c : cases) {
        // The binding starts with values that no row expects. A refused text must therefore
        // overwrite them with the empty binding (bits 0, axis -1, value 0) rather than leave the
        // old contents in place.
        KeyBinding b{0x1234, 5, 3.0f};
        EXPECT_EQ(parse_binding(c.text, b), c.ok) << c.text;
        EXPECT_EQ(b.bits, c.bits) << c.text;
        EXPECT_EQ(b.axis, c.axis) << c.text;
        EXPECT_EQ(b.value, c.value) << c.text;
        // Writing uses lower case and a fixed order, whatever the input order was: "x+a" and "A+X"
        // both parse to 0x8000 | 0x2000 = 0xA000 and both come back as "a+x". A refused text
        // leaves a binding that is written as "none".
        EXPECT_EQ(binding_text(b), c.written) << c.text;
    }
    EXPECT_EQ(binding_text({0x8000 | 0x80000000u, -1, 0}), "a");  // unnamed bits are dropped
    // An axis has a name only together with a direction value it knows. lstick_up is axis 1 at
    // 1.0, so axis 1 at 0.5 has no text.
    EXPECT_EQ(binding_text({0, 1, 0.5f}), "none");
}

// The temporary folder holds no input.ini, so each test starts from the built-in defaults: 32 key
// bindings and 16 controller bindings in the nintendo layout. The state is global, so without the
// reset in SetUp edits would leak from one test into the next. The captured output is dropped to
// keep the test log short.
class Bindings : public ::testing::Test {
protected:
    void SetUp() override {
        test::reset_input_state();
        testing::internal::CaptureStdout();
        load_input_config(dir_.path(), false);
        testing::internal::GetCapturedStdout();
    }
    TempFolder dir_;
};

// Only the scancode is filled in. The key symbol stays 0, so a test that needs the symbol sets it
// on the returned event.
SDL_Event key_down(SDL_Scancode sc, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

// Takes any controller axis, so it also builds the stick motion that a capture must refuse.
SDL_Event trigger_motion(SDL_GameControllerAxis axis, Sint16 value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = value;
    return e;
}

SDL_Event pad_button(int button) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = static_cast<Uint8>(button);
    return e;
}

// Passing the layout already in force keeps the added paddle binding. A real change replaces the
// whole controller map with the new layout's 16 defaults, so the paddle is lost, and South goes
// over to a (0x8000) and East to b (0x4000).
TEST_F(Bindings, LayoutChangeSwapsFaceButtonsAndDropsCustomOnes) {
    input_state().controller_bindings[kButtonRightPaddle1] = 0x8000;
    set_input_options({true, 0.2f, true});  // same layout: bindings stay
    EXPECT_EQ(input_state().controller_bindings.count(kButtonRightPaddle1), 1u);
    set_input_options({false, 0.2f, true});
    const InputState& s = input_state();
    EXPECT_EQ(s.controller_bindings.size(), 16u);
    EXPECT_EQ(s.controller_bindings.at(kButtonSouth), 0x8000u);
    EXPECT_EQ(s.controller_bindings.at(kButtonEast), 0x4000u);
    EXPECT_EQ(s.controller_bindings.at(kButtonWest), 0x2000u);
    EXPECT_EQ(s.controller_bindings.at(kButtonNorth), 0x1000u);
    const InputOptions o = input_options();
    EXPECT_FALSE(o.nintendo_layout);
    EXPECT_FLOAT_EQ(o.mouse_sensitivity, 0.2f);
    EXPECT_TRUE(o.invert_y);
}

// The map is emptied and P is added by hand, so the counts of 32 and 16 can come only from the
// reset. South giving a shows that the defaults follow the current layout flag, and the deadzone
// of 0.3 shows that settings other than bindings are left alone.
TEST_F(Bindings, ResetRestoresDefaultsOfTheCurrentLayout) {
    InputState& s = input_state();
    s.nintendo_layout = false;
    s.deadzone = 0.3f;
    s.key_bindings.clear();
    s.key_bindings[SDL_SCANCODE_P] = KeyBinding{0x8000, -1, 0};
    s.controller_bindings.clear();
    reset_bindings();
    EXPECT_EQ(s.key_bindings.size(), 32u);
    EXPECT_EQ(s.key_bindings.count(SDL_SCANCODE_P), 0u);
    EXPECT_EQ(s.controller_bindings.size(), 16u);
    EXPECT_EQ(s.controller_bindings.at(kButtonSouth), 0x8000u);
    EXPECT_FLOAT_EQ(s.deadzone, 0.3f);
}

// A capture replaces: binding F to a, which it already had, removes Return and the right click
// from a. Each step below starts from the map that the step before it left.
TEST_F(Bindings, KeyCaptureLeavesOneKeyOnTheAction) {
    EXPECT_EQ(key_bindings_text("a"), "F, Return, Right click");
    EXPECT_TRUE(bind_from_event("a", false, key_down(SDL_SCANCODE_F)));
    EXPECT_EQ(key_bindings_text("a"), "F");
    EXPECT_EQ(input_state().key_bindings.count(SDL_SCANCODE_RETURN), 0u);
    // A key bound elsewhere is taken over; repeats and other events bind nothing.
    EXPECT_TRUE(bind_from_event("b", false, key_down(SDL_SCANCODE_F)));
    EXPECT_EQ(key_bindings_text("a"), "");
    EXPECT_FALSE(bind_from_event("x", false, key_down(SDL_SCANCODE_G, true)));
    EXPECT_FALSE(bind_from_event("jump", false, key_down(SDL_SCANCODE_G)));
    // A wheel event without movement names no direction and binds nothing. With y at -1 the same
    // event is captured as "Wheel down", even for a stick direction.
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    EXPECT_FALSE(bind_from_event("x", false, wheel));
    wheel.wheel.y = -1;
    wheel.wheel.preciseY = -1.0f;
    EXPECT_TRUE(bind_from_event("lstick_up", false, wheel));
    EXPECT_EQ(key_bindings_text("lstick_up"), "Wheel down");
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = 7;
    EXPECT_TRUE(bind_from_event("a+x", false, click));
    EXPECT_EQ(key_bindings_text("a+x"), "Mouse 5");
}

// The keys the program acts on itself bind nothing and leave the action's keys; F9 is one
// only while TNRX_DUMP_KEY makes it the frame dump's key.
TEST_F(Bindings, KeysKeptByTheProgramAreNotCaptured) {
    // The text before the loop is the reference, because a refused capture must not have cleared
    // the action's old keys first.
    const std::string before = key_bindings_text("b");
    for (SDL_Scancode kept :
         {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_F1, SDL_SCANCODE_F2, SDL_SCANCODE_F3, SDL_SCANCODE_F11}) {
        SCOPED_TRACE(SDL_GetScancodeName(kept));
        EXPECT_TRUE(key_kept_by_program(kept));
        EXPECT_FALSE(bind_from_event("b", false, key_down(kept)));
        EXPECT_EQ(key_bindings_text("b"), before);
    }
    EXPECT_FALSE(key_kept_by_program(SDL_SCANCODE_F10));
    {
        // The variable is set for this block only. After it the same F9 event binds, so the check
        // reads the environment at each call and not once at the start.
        ScopedEnv dump;
        dump.set("TNRX_DUMP_KEY", "1");
        EXPECT_FALSE(bind_from_event("b", false, key_down(SDL_SCANCODE_F9)));
        EXPECT_EQ(key_bindings_text("b"), before);
    }
    EXPECT_TRUE(bind_from_event("b", false, key_down(SDL_SCANCODE_F9)));
    EXPECT_EQ(key_bindings_text("b"), "F9");
}

// On a remapped layout a key's symbol and its place differ: the shortcuts fire by symbol,
// input.ini names the place, and a key is kept when either is the program's.
TEST_F(Bindings, AKeyIsKeptByItsSymbolOrByItsPlace) {
    const struct {
        SDL_Scancode place;
        SDL_Keycode symbol;
        bool kept, kept_with_dump_key;
    } cases[] = {
        {SDL_SCANCODE_G, SDLK_F11, true, true},     // G gives F11: it would switch full screen
        {SDL_SCANCODE_F11, SDLK_g, true, true},     // F11's place: the game's input drops it
        {SDL_SCANCODE_Q, SDLK_ESCAPE, true, true},  // would close the page
        {SDL_SCANCODE_H, SDLK_F1, true, true},      // would open the settings
        {SDL_SCANCODE_J, SDLK_F9, false, true},     // the frame dump's only with TNRX_DUMP_KEY=1
        {SDL_SCANCODE_F3, SDLK_F3, true, true},     {SDL_SCANCODE_G, SDLK_g, false, false},
        {SDL_SCANCODE_F10, SDLK_F10, false, false},
    };
    const std::string before = key_bindings_text("b");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(SDL_GetScancodeName(c.place)) + " giving symbol " +
                     std::to_string(c.symbol));
        for (const bool dump : {false, true}) {
            ScopedEnv env;
            if (dump) env.set("TNRX_DUMP_KEY", "1");
            SDL_Event e = key_down(c.place);
            e.key.keysym.sym = c.symbol;
            const bool kept = dump ? c.kept_with_dump_key : c.kept;
            // This overload takes the whole keysym and looks at symbol and scancode. G giving F11
            // is kept for its symbol, F11 giving g for its place, and G giving g for neither.
            EXPECT_EQ(key_kept_by_program(e.key.keysym), kept) << dump;
            EXPECT_EQ(bind_from_event("b", false, e), !kept) << dump;
            // A key that binds is listed by the name of its place, not of its symbol: J giving F9
            // without the dump key shows as "J".
            EXPECT_EQ(key_bindings_text("b"), kept ? before : SDL_GetScancodeName(c.place)) << dump;
            // Puts b's default keys back, since the next pass compares with the text taken before
            // the loops.
            reset_bindings();
        }
    }
}

// A copy taken before an edit puts back both sides and the options, the layout's reseeded
// controller bindings included.
TEST_F(Bindings, ACopyOfTheControlsPutsBackEveryEdit) {
    const ControlsCopy before = copy_controls();
    const auto keys = input_state().key_bindings;
    const auto pads = input_state().controller_bindings;
    // The edits are asserted because a restore after an edit that never happened would prove
    // nothing.
    ASSERT_TRUE(bind_from_event("a", false, key_down(SDL_SCANCODE_G)));
    ASSERT_TRUE(bind_from_event("a", true, pad_button(kButtonNorth)));
    // Flipping the layout reseeds the controller map and so wipes the North edit too. The restore
    // therefore has to bring back the map itself, not just the layout flag.
    set_input_options({!before.options.nintendo_layout, 0.12f, !before.options.invert_y});
    restore_controls(before);
    EXPECT_EQ(input_state().key_bindings.size(), keys.size());
    EXPECT_EQ(key_bindings_text("a"), "F, Return, Right click");
    EXPECT_EQ(input_state().controller_bindings, pads);
    const InputOptions o = input_options();
    EXPECT_EQ(o.nintendo_layout, before.options.nintendo_layout);
    EXPECT_FLOAT_EQ(o.mouse_sensitivity, before.options.mouse_sensitivity);
    EXPECT_EQ(o.invert_y, before.options.invert_y);
}

TEST_F(Bindings, ControllerCaptureTriggersToggleButtonsAndSticks) {
    using E = SDL_Event;
    // A trigger counts as pressed only above 16384: that value is refused and 16385 is taken. A
    // stick axis is refused even at full deflection.
    EXPECT_FALSE(bind_from_event("zr", true, trigger_motion(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 16384)));
    EXPECT_TRUE(bind_from_event("zr", true, trigger_motion(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 16385)));
    EXPECT_FALSE(bind_from_event("zr", true, trigger_motion(SDL_CONTROLLER_AXIS_LEFTX, 32767)));
    EXPECT_EQ(controller_bindings_text("zr"), "RT / R2");
    EXPECT_TRUE(bind_from_event("zl", true, trigger_motion(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 20000)));
    EXPECT_EQ(controller_binding(kLeftTrigger), 0x0080u);

    // Taken after the trigger captures, so the comparison below shows that none of the refused
    // events changed the map.
    const auto before = input_state().controller_bindings;
    for (int toggle : {kButtonGuide, kButtonMisc1, kButtonTouchpad}) {
        EXPECT_FALSE(bind_from_event("a", true, pad_button(toggle)));
    }
    // Stick directions take no input from the controller side, neither a button nor a fully pulled
    // trigger.
    for (const E& e : {pad_button(kButtonSouth), trigger_motion(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767)}) {
        EXPECT_FALSE(bind_from_event("lstick_up", true, e));
    }
    EXPECT_FALSE(bind_from_event("a", true, key_down(SDL_SCANCODE_A)));
    EXPECT_EQ(input_state().controller_bindings, before);

    EXPECT_TRUE(bind_from_event("a", true, pad_button(kButtonNorth)));
    EXPECT_EQ(controller_bindings_text("a"), "Y / Triangle");
    // In the nintendo layout a sits on East by default. Capturing North takes it away from there,
    // and a button without a binding reads as 0.
    EXPECT_EQ(controller_binding(kButtonEast), 0u);
    EXPECT_EQ(controller_bindings_text("lstick_up"), "Left stick");
    EXPECT_EQ(controller_bindings_text("rstick_right"), "Right stick");
}

// The flag picks the side: clearing b's keys leaves its controller button, and the second call
// removes that as well. The other directions of a stick keep their keys.
TEST_F(Bindings, ClearingAnAction) {
    clear_action_bindings("b", false);
    EXPECT_EQ(key_bindings_text("b"), "");
    EXPECT_EQ(controller_bindings_text("b"), "A / Cross");
    clear_action_bindings("b", true);
    EXPECT_EQ(controller_bindings_text("b"), "");
    clear_action_bindings("lstick_up", true);  // nothing on the controller side
    clear_action_bindings("lstick_up", false);
    EXPECT_EQ(key_bindings_text("lstick_up"), "");
    EXPECT_EQ(key_bindings_text("lstick_down"), "S");
}

TEST_F(Bindings, ListsOfTheDefaults) {
    EXPECT_EQ(key_bindings_text("b"), "Backspace, Space");
    EXPECT_EQ(key_bindings_text("rstick_right"), ";");
    EXPECT_EQ(key_bindings_text("a+x"), "Mouse 4");
    EXPECT_EQ(controller_bindings_text("minus"), "Start / Options");
    EXPECT_EQ(controller_bindings_text("plus"), "Back / Create");
    // A combination is looked up as a whole. The buttons a and b are each bound, but nothing is
    // bound to both at once, so the text is empty, as it is for an unknown name.
    EXPECT_EQ(controller_bindings_text("a+b"), "");
    EXPECT_EQ(controller_bindings_text("nonsense"), "");
    EXPECT_EQ(controller_button_text(kButtonLeftPaddle1), "Paddle 2");
    EXPECT_EQ(controller_button_text(22), "misc3");
    EXPECT_EQ(button_label("a"), "");  // no gamepad open
}

// Pins positions as well as names: index 16 is still a button and index 17 is the stick direction
// lstick_up, so an entry inserted before them breaks this test.
TEST(BindableActions, TableOrderAndKinds) {
    const auto& t = bindable_actions();
    ASSERT_EQ(t.size(), 25u);
    EXPECT_STREQ(t[4].name, "a+x");
    EXPECT_STREQ(t[4].label, "X + A together");
    EXPECT_TRUE(t[16].is_button);
    EXPECT_STREQ(t[17].name, "lstick_up");
    EXPECT_FALSE(t[17].is_button);
    for (const BindableAction& a : t) {
        KeyBinding b;
        EXPECT_TRUE(parse_binding(a.name, b)) << a.name;
        // Each name must already be in the written form, or an action would not match the text
        // made from its own binding. That is why the name is "a+x" although the label says "X + A
        // together".
        EXPECT_EQ(binding_text(b), a.name);
        EXPECT_EQ(b.axis < 0, a.is_button) << a.name;
    }
}

}  // namespace
}  // namespace tnrx::input
