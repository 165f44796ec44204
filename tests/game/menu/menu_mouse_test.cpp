// Menu mouse support: the pointer script and hunt list texts, the scripted pointer on the
// menu-frame clock, the switches and hooks of the registration, and click consumption.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <thread>

#include "runtime/hle/hle_registry.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/game/menu_fixture.h"

using namespace tnrx;

using namespace tnrx::menu_fixture;

namespace {

TEST(PointerScript, TextGivesTheSteps) {
    struct Case {
        const char* text;
        std::vector<Step> steps;
    };
    // Parsing ends at the first malformed step and keeps those before it, so "x:2,2" also loses
    // the valid step behind it. A frame too large for 32 bits saturates: 99999999999 gives
    // 0xFFFFFFFF, where plain truncation would give 1215752191. Semicolon, space and comma all
    // work between steps.
    const Case cases[] = {
        {"", {}},
        {"30:960,540;45:960,540,click;90:1200,300",
         {{30, 960, 540, false}, {45, 960, 540, true}, {90, 1200, 300, false}}},
        {"10:100,200,click", {{10, 100, 200, true}}},
        {"5:1,1;x:2,2;9:3,3", {{5, 1, 1, false}}},
        {"5:1,1 6:2.5,3", {{5, 1, 1, false}, {6, 2.5f, 3, false}}},
        {"7 1,1", {}},                            // no ':' after the frame
        {"-1:4,4", {{0xFFFFFFFF, 4, 4, false}}},  // a sign wraps as strtoul does
        {"99999999999:1,2", {{0xFFFFFFFF, 1, 2, false}}},
        {"3:1,2,Click", {{3, 1, 2, false}}},  // ",click" exactly, else the next step is malformed
        {"4:1,2,click,5:3,4", {{4, 1, 2, true}, {5, 3, 4, false}}},
    };
    for (const Case& c : cases) {
        const std::vector<Step> got = parse_pointer_script(c.text);
        ASSERT_EQ(got.size(), c.steps.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].frame, c.steps[i].frame) << c.text;
            EXPECT_EQ(got[i].x, c.steps[i].x) << c.text;
            EXPECT_EQ(got[i].y, c.steps[i].y) << c.text;
            EXPECT_EQ(got[i].click, c.steps[i].click) << c.text;
        }
    }
}

TEST(PointerScript, ReadInTheCLocaleAndBounded) {
    // A locale whose decimal point is a comma must not change what the script means.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        const std::vector<Step> got = parse_pointer_script("1:2.5,3.5");
        // The locale belongs to the whole process, so it is put back before the first assertion
        // that could leave the test. If neither locale is installed, setlocale returns null and
        // this part is skipped.
        std::setlocale(LC_NUMERIC, "C");
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].x, 2.5f);
        EXPECT_EQ(got[0].y, 3.5f);
    }
    std::string huge;
    // Ten steps more than the limit. The surplus is dropped and the steps before it are kept.
    for (size_t i = 0; i < kMaxScriptSteps + 10; ++i) huge += "1:1,1;";
    EXPECT_EQ(parse_pointer_script(huge.c_str()).size(), kMaxScriptSteps);
}

TEST(HuntList, TextGivesTheEntries) {
    const std::vector<HuntEntry> got = parse_hunt_list("100,130,200,230;300,330");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].start, 100u);
    EXPECT_EQ(got[0].down, 230u);
    EXPECT_EQ(got[1].start, 300u);
    // The second entry gives only two of its four numbers, and the missing ones read as 0.
    EXPECT_EQ(got[1].mark, 330u);
    EXPECT_EQ(got[1].up, 0u);
    EXPECT_EQ(got[1].down, 0u);
    EXPECT_EQ(parse_hunt_list("abc").size(), 1u);  // a started entry counts, as zeros
    EXPECT_TRUE(parse_hunt_list("").empty());
}

// The helpers set the menu frame by hand and then call whatever pointer functions the registration
// installed, so a test can visit frames in any order without running any. TearDown removes the
// script variable even when an assertion ends a test early.
struct Registration : testing::Test, MenuWorld {
    void TearDown() override { unsetenv("TNRX_POINTER_SCRIPT"); }
    bool position_at(uint32_t frame, float& x, float& y) {
        menu_mouse_state().menu_frame = frame;
        return menu_mouse_state().pointer.position(x, y);
    }
    int clicks_at(uint32_t frame) {
        menu_mouse_state().menu_frame = frame;
        return menu_mouse_state().pointer.take_clicks();
    }
};

TEST_F(Registration, ScriptReplacesPositionAndClicksOnTheMenuClock) {
    // The steps are deliberately out of frame order. At frame 25 all four qualify and the last in
    // the text, 10:1,1, wins over 20:5,5.
    setenv("TNRX_POINTER_SCRIPT", "20:5,5;10:7,7;10:100,200,click;10:1,1,click", 1);
    register_menu_mouse(pointer.make());
    float x = -9, y = -9;
    // No step has been reached at frame 9, so the call returns false and leaves both coordinates
    // as they were.
    EXPECT_FALSE(position_at(9, x, y));
    EXPECT_EQ(x, -9);
    // The last qualifying step in script order, not the greatest frame.
    ASSERT_TRUE(position_at(25, x, y));
    // Script coordinates are pixels of a 1920 by 1080 screen, while the pointer function gives
    // fractions of it.
    EXPECT_FLOAT_EQ(x, 1 / 1920.0f);
    ASSERT_TRUE(position_at(15, x, y));
    EXPECT_FLOAT_EQ(y, 1 / 1080.0f);
    EXPECT_EQ(clicks_at(9), 0);
    // Two of the three steps at frame 10 carry a click. Clicks count only on the exact frame,
    // unlike positions, which last until another step takes over.
    EXPECT_EQ(clicks_at(10), 2);
    EXPECT_EQ(clicks_at(10), 2);  // the same frame always gives the same count
    EXPECT_EQ(clicks_at(11), 0);
    // The input layer's pointer mode and presses stay.
    menu_mouse_state().pointer.want_pointer(true);
    menu_mouse_state().pointer.press_buttons(0x100);
    EXPECT_EQ(pointer.wanted, std::vector<bool>{true});
    EXPECT_EQ(pointer.presses.size(), 1u);
}

// A variable that is set but empty counts as a script without steps. The mouse's own position is
// hidden, and its 3 clicks are still there at the end because nothing took them.
TEST_F(Registration, EmptyScriptStillReplacesTheMouse) {
    setenv("TNRX_POINTER_SCRIPT", "", 1);
    pointer.at = {{100, 100}};
    pointer.clicks = 3;
    register_menu_mouse(pointer.make());
    float x = 0, y = 0;
    EXPECT_FALSE(position_at(50, x, y));
    EXPECT_EQ(clicks_at(50), 0);
    EXPECT_EQ(pointer.clicks, 3);
}

TEST_F(Registration, SwitchesAndHooks) {
    TempFolder tmp;
    const std::string snap = (tmp.path() / "snap.bin").string();
    setenv("TNRX_MENU_PROBE", "", 1);
    setenv("TNRX_MENU_HUNT", "1,2,3,4", 1);
    setenv("TNRX_MENU_SNAP", snap.c_str(), 1);
    // Clears the hooks that earlier registrations in this process may have left, so the checks
    // below see only what this one installs.
    for (uint32_t a : {0x020E0CFCu, 0x020431F8u, 0x020432BCu, 0x020432C8u}) set_hook(a, nullptr);
    register_menu_mouse(pointer.make());
    const MenuMouseState& s = menu_mouse_state();
    // The variable was set to an empty text: being present is enough to switch the probe on.
    EXPECT_TRUE(s.probe);
    EXPECT_FALSE(s.learn);
    ASSERT_EQ(s.hunt_entries.size(), 1u);
    EXPECT_EQ(s.hunt_entries[0].down, 4u);
    ASSERT_EQ(s.snap_path, snap);
    // The registration itself creates the file, before any snapshot is taken, so a bad path shows
    // up at the start.
    EXPECT_TRUE(std::filesystem::exists(snap));
    EXPECT_NE(hook_slot(0x020E0CFC)->load(), nullptr);
    // Without TNRX_MENU_LEARN the direction readers keep their recompiled bodies.
    for (uint32_t a : {0x020431F8u, 0x020432BCu, 0x020432C8u}) EXPECT_EQ(hook_slot(a)->load(), nullptr);
    unsetenv("TNRX_MENU_PROBE");
    unsetenv("TNRX_MENU_HUNT");
    unsetenv("TNRX_MENU_SNAP");
}

TEST_F(Registration, UnopenableSnapFileLeavesSnapshotsOff) {
    setenv("TNRX_MENU_SNAP", "/nonexistent-folder/snap.bin", 1);
    // Emptied first, so that an empty path at the end shows that the registration refused the file
    // and is no leftover from another test.
    menu_mouse_state().snap_path.clear();
    testing::internal::CaptureStderr();
    register_menu_mouse(pointer.make());
    // Told with the path and the reason, rather than a silence that looks like no menu.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "menu snapshots: cannot write /nonexistent-folder/snap.bin: No such file or directory\n");
    EXPECT_TRUE(menu_mouse_state().snap_path.empty());
    unsetenv("TNRX_MENU_SNAP");
}

TEST(MenuPointer, EmptyPointerGivesNothingButHoldsClicks) {
    reset_menu_state();
    float x = 5, y = 6;
    // After the reset the pointer has no functions to call. The request still raises the hold to
    // 3, so a handler keeps clicks from becoming confirms even while there is no position.
    EXPECT_FALSE(menu_pointer_xy(x, y));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(menu_mouse_state().pointer_active.load(), 3);
    press_confirm();  // nothing to call: no crash
    FakePointer fake;
    fake.at = {{960, 540}};
    menu_mouse_state().pointer = fake.make();
    ASSERT_TRUE(menu_pointer_xy(x, y));
    EXPECT_FLOAT_EQ(x, 960);
    EXPECT_FLOAT_EQ(y, 540);
    press_confirm();
    ASSERT_EQ(fake.presses.size(), 1u);
    EXPECT_EQ(fake.presses[0].second, 0x8000u);
}

TEST(MenuPointer, EachClickIsTakenOnce) {
    reset_menu_state();
    menu_mouse_state().pending_clicks = 2;
    EXPECT_TRUE(take_click());
    EXPECT_TRUE(take_click());
    EXPECT_FALSE(take_click());
    // Four threads compete for a single click, over many rounds to give a race the chance to show.
    // Exactly one may win, and the count must end at 0 and not fall below it.
    for (int round = 0; round < 200; ++round) {
        menu_mouse_state().pending_clicks = 1;
        std::atomic<int> taken{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) threads.emplace_back([&] { taken += take_click() ? 1 : 0; });
        for (auto& t : threads) t.join();
        ASSERT_EQ(taken.load(), 1);
        ASSERT_EQ(menu_mouse_state().pending_clicks.load(), 0);
    }
}

}  // namespace
