// The menu frame: screen recognition over laid-out guest objects, the pointer-wanted hold,
// the click accounting, and the closed loop of a scripted click on the start menu with a
// game that applies each press a frame later.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game/menu/menu_screens.h"
#include "tests/game/menu_fixture.h"

using namespace tnrx::menu_fixture;

namespace {

// Each test works on the laid-out guest memory of MenuWorld and a fake pointer registered in
// SetUp. frame() runs the hooked frame function at 020E0CFC once, so the menu clock, the pointer
// hold and the click accounting all advance together. recognised() skips the frame and calls
// recognise_screen directly, which lets a test choose the frame number and the time stamps itself.
struct MenuFrame : testing::Test, MenuWorld {
    void frame() { guest_020e0cfc(&world.ctx, world.mem); }
    // A slider's name goes before a screen's. Pages such as "skin tone" have no row in
    // menu_screens(), so their name can only come from the slider. An empty string means that
    // neither was set.
    const char* recognised() {
        MenuMouseState& s = menu_mouse_state();
        recognise_screen(world.mem);
        if (s.slider) return s.slider->name;
        return s.screen ? s.screen->name : "";
    }
    void SetUp() override { register_menu_mouse(pointer.make()); }
};

TEST_F(MenuFrame, RecognisesTheScreen) {
    MenuMouseState* s = &menu_mouse_state();
    struct Case {
        const char* what;
        std::function<void()> lay_out;
        const char* screen;
        uint32_t object;
    };
    // The word at kS + 656 is the key of the "character prompt" row, which wants the value 6. With
    // start state 14, key 6 therefore gives the prompt, while 5 falls through to the keyless
    // "character select" row.
    auto start = [this](uint32_t state, uint32_t key656) {
        set_game(true, 0);
        remember_start_menu(state);
        put_word(world.mem, kS + 656, key656);
    };
    // Stamps the creation object with the current menu frame so that it counts as fresh. A case
    // that needs an old stamp must set creation_frame after this call, or the call overwrites it.
    auto creation = [&](uint32_t c, uint32_t f, uint32_t sub) {
        s->creation_object = kT;
        s->creation_frame = s->menu_frame.load();
        put_word(world.mem, kT + 2152, c);
        put_word(world.mem, kT + 2164, f);
        put_word(world.mem, kT + 2180, sub);
    };
    // Several cases come in pairs around an age limit: with the clock at 1000, a stamp of 998
    // still counts and one of 997 does not. An object of 0 beside a screen name means that
    // screen_object is not compared for that case.
    const Case cases[] = {
        {"start state 7", [&] { start(7, 0); }, "main menu", kS},
        {"state 14 with key", [&] { start(14, 6); }, "character prompt", kS},
        {"state 14 without key", [&] { start(14, 5); }, "character select", kS},
        {"key row even in a yes/no dialog",
         [&] {
             start(14, 6);
             s->yes_no_frame = s->menu_frame.load();
         },
         "character prompt", kS},
        {"yes/no dialog hides the keyless row",
         [&] {
             // The same dialog stamp as in the case before, but with key 5. The dialog suppresses
             // only the row without a key, so nothing is recognised here.
             start(14, 5);
             s->yes_no_frame = s->menu_frame.load();
         },
         "", 0},
        {"message box",
         [&] {
             start(7, 0);
             s->message_frame = s->menu_frame.load() - 2;
         },
         "message box", 0},
        {"message box over",
         [&] {
             start(7, 0);
             s->message_frame = s->menu_frame.load() - 3;
         },
         "main menu", kS},
        {"unknown start state", [&] { start(99, 0); }, "", 0},
        {"options page",
         [&] {
             set_game(true, 1);
             s->options_frame = s->menu_frame.load() - 2;
             s->options_page_no = 18;
             s->options_object = kObjects + 0x100;
         },
         "sound", kObjects + 0x100},
        {"options page too old",
         [&] {
             set_game(true, 1);
             s->options_frame = s->menu_frame.load() - 3;
             s->options_page_no = 18;
         },
         "", 0},
        {"field menu",
         [&] {
             set_game(true, 1);
             set_menu(true, 1, 0);
         },
         "field menu", kM},
        {"field submenu",
         [&] {
             set_game(true, 1);
             set_menu(true, 1, 1, 0, 2);
         },
         "swap to", kM},
        {"field submenu first of two",
         [&] {
             set_game(true, 1);
             set_menu(true, 1, 1, 4, 0);
         },
         "field options", kM},
        {"menu mode 2",
         [&] {
             // An open menu in mode 2 has no row, and it also keeps the fresh options page from
             // being used. The next case closes the menu with the same page 8, and then "game
             // options" is found.
             set_game(true, 1);
             set_menu(true, 1, 2);
             s->options_frame = s->menu_frame.load();
             s->options_page_no = 8;
         },
         "", 0},
        {"menu closed falls to options",
         [&] {
             set_game(true, 1);
             set_menu(true, 0, 0);
             s->options_frame = s->menu_frame.load();
             s->options_page_no = 8;
         },
         "game options", 0},
        {"tracked menu",
         [&] {
             set_game(true, 1);
             s->tracked_menu_object = kObjects + 0x3000;
             s->tracked_menu_frame = s->menu_frame.load() - 2;
         },
         "guild card list", kObjects + 0x3000},
        {"tracked menu busy",
         [&] {
             // Same object as the case before, with a newer stamp. The non-zero byte at offset 978
             // alone turns the result from "guild card list" into nothing.
             set_game(true, 1);
             s->tracked_menu_object = kObjects + 0x3000;
             s->tracked_menu_frame = s->menu_frame.load();
             put_byte(world.mem, kObjects + 0x3000 + 978, 1);
         },
         "", 0},
        {"creation list", [&] { creation(0, 2, 4); }, "character creation", kT},
        {"creation list sub-state 12", [&] { creation(0, 2, 12); }, "", 0},
        {"creation page", [&] { creation(6, 2, 0); }, "face", kT},
        {"creation prompt", [&] { creation(0, 3, 0); }, "creation prompt", kT},
        {"f 3 c 3", [&] { creation(3, 3, 0); }, "", 0},
        {"skin tone", [&] { creation(3, 2, 0); }, "skin tone", kT},
        {"hair gradient", [&] { creation(9, 3, 0); }, "hair gradient", kT},
        {"clothing gradient", [&] { creation(5, 3, 0); }, "clothing gradient", kT},
        {"creation by start state 10",
         [&] {
             // In start state 10 the creation object is used however its stamp looks: here it is
             // 100 frames old. In start state 7 a stamp 3 frames old is already ignored, as the
             // next case shows.
             start(10, 0);
             creation(8, 2, 0);
             s->creation_frame = s->menu_frame.load() - 100;
         },
         "hairstyle", kT},
        {"old creation is not looked at",
         [&] {
             start(7, 0);
             creation(8, 2, 0);
             s->creation_frame = s->menu_frame.load() - 3;
         },
         "main menu", kS},
    };
    for (const Case& c : cases) {
        reset_menu_state();
        s = &menu_mouse_state();  // the renewed record
        // The reset drops the registered pointer, and without its press function no screen is
        // recognised, so every case would give an empty name.
        menu_mouse_state().pointer = pointer.make();
        // High enough that a stamp 100 frames back is 900 and does not wrap below zero.
        s->menu_frame = 1000;
        // Guest memory outlives reset_menu_state, so the flags and object words set by one case
        // are cleared here, or they would decide the next one.
        for (uint32_t a : {kG + 0x48, kM + 0x4C, kObjects + 0x3000 + 978}) put_byte(world.mem, a, 0);
        put_word(world.mem, kGameObjectWord, 0);
        put_word(world.mem, kMenuObjectWord, 0);
        c.lay_out();
        EXPECT_STREQ(recognised(), c.screen) << c.what;
        if (c.screen[0] != '\0') {
            // Recognising a screen sets the pointer hold to 3 frames. An unrecognised layout must
            // leave it at the 0 given by the reset.
            EXPECT_EQ(s->pointer_active.load(), 3) << c.what;
            if (c.object != 0) {
                EXPECT_EQ(s->screen_object, c.object) << c.what;
            }
        } else {
            EXPECT_EQ(s->pointer_active.load(), 0) << c.what;
        }
    }
}

// The layout is the one that gives "main menu" above, so the missing press function is the only
// cause of the empty result. The pointer is not asked for either.
TEST_F(MenuFrame, NothingIsRecognisedWithoutPresses) {
    set_game(true, 0);
    remember_start_menu(7);
    menu_mouse_state().pointer.press_buttons = nullptr;
    EXPECT_STREQ(recognised(), "");
    EXPECT_EQ(menu_mouse_state().pointer_active.load(), 0);
}

TEST_F(MenuFrame, PointerStaysWantedSevenFramesAfterTheLastReason) {
    // Game value 1 with no open menu gives no reason of its own for the pointer, so the flag
    // raised below is the only one.
    set_game(true, 1);
    menu_mouse_state().probe = true;
    testing::internal::CaptureStdout();
    menu_mouse_state().pointer_screen_seen = true;
    frame();
    for (int i = 0; i < 10; ++i) frame();
    const std::string out = testing::internal::GetCapturedStdout();
    // Frame 1 uses up the flag and frames 2 to 8 are the seven held ones, which makes eight times
    // true. Frames 9 to 11 are false.
    const std::vector<bool> expected = {true, true, true, true, true, true, true, true, false, false, false};
    EXPECT_EQ(pointer.wanted, expected);
    EXPECT_NE(out.find("menu probe: frame 1 pointer on\n"), std::string::npos) << out;
    EXPECT_NE(out.find("menu probe: frame 9 pointer off\n"), std::string::npos) << out;
    // The search starts one character past the match, so it cannot find the same line again. It
    // proves that the probe tells changes only, not each frame without the pointer.
    EXPECT_EQ(out.find("pointer", out.find("pointer off") + 1), std::string::npos) << out;
    // Reasons: no game object, the start menu, an open menu.
    pointer.wanted.clear();
    set_game(false, 1);
    frame();
    set_game(true, 0);
    frame();
    EXPECT_EQ(pointer.wanted, (std::vector<bool>{true, true}));
}

TEST_F(MenuFrame, ClicksConfirmOnlyWithoutAPointerScreen) {
    set_game(true, 1);
    pointer.clicks = 3;
    frame();  // no handler asked for the pointer: three clicks are one confirm
    ASSERT_EQ(pointer.presses.size(), 1u);
    EXPECT_EQ(pointer.presses[0], std::make_pair(1u, 0x8000u));
    float x, y;
    menu_pointer_xy(x, y);  // a handler wants the pointer: clicks are held
    pointer.clicks = 2;
    frame();
    EXPECT_EQ(pointer.presses.size(), 1u);
    EXPECT_EQ(menu_mouse_state().pending_clicks.load(), 2);
    frame();
    frame();
    EXPECT_EQ(menu_mouse_state().pending_clicks.load(), 2);
    // The hold of 3 covers the frame that took the clicks and the two after it. This fourth frame
    // clears them, and the unchanged press count shows that they were not turned into a confirm.
    frame();  // three frames later the held clicks are dropped
    EXPECT_EQ(menu_mouse_state().pending_clicks.load(), 0);
    EXPECT_EQ(pointer.presses.size(), 1u);
}

TEST_F(MenuFrame, ScriptedClickWalksTheStartMenuCursor) {
    // The script is read during registration, so the variable must be set before registering again
    // over the pointer from SetUp. It is removed at once to keep it from later tests.
    setenv("TNRX_POINTER_SCRIPT", "30:960,380,click", 1);
    register_menu_mouse(pointer.make());
    unsetenv("TNRX_POINTER_SCRIPT");
    set_game(true, 0);
    remember_start_menu(7);
    put_word(world.mem, kS + 684, 0);
    // The game: presses of one frame reach its pad reads in the next.
    std::vector<uint32_t> applied;
    // Index of the first press not yet applied, so each press moves the cursor once even though
    // this body runs every frame.
    size_t seen = 0;
    program(0x020E0CFC, [&](GuestContext*, uint8_t* m) {
        for (; seen < pointer.presses.size(); ++seen) {
            const uint32_t b = pointer.presses[seen].second;
            const uint32_t cursor = word(m, kS + 684);
            // Keeps the cursor within 0 to 4, the five entries of the main menu.
            if (b == 0x0100) put_word(m, kS + 684, std::min(cursor + 1, 4u));
            if (b == 0x0200 && cursor > 0) put_word(m, kS + 684, cursor - 1);
            applied.push_back(b);
        }
    });
    for (int i = 0; i < 90; ++i) frame();
    EXPECT_EQ(calls(0x020E0CFC), 90);
    ASSERT_EQ(pointer.presses.size(), 2u);
    // The point 960,380 lies on entry 1 and the cursor starts at 0, so one 0x0100 step is needed
    // before the 0x8000 confirm.
    EXPECT_EQ(pointer.presses[0].second, 0x0100u);
    EXPECT_EQ(pointer.presses[1].second, 0x8000u);
    EXPECT_EQ(pointer.presses[0].first, 30u);
    // The confirm must not follow the step at once: the game moves its cursor only a frame after
    // the press, and an early confirm would choose the old entry.
    EXPECT_GE(pointer.presses[1].first - pointer.presses[0].first, 6u);
    EXPECT_EQ(word(world.mem, kS + 684), 1u);
    EXPECT_EQ(applied.size(), 2u);
}

}  // namespace
