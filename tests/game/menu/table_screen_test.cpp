// Driving what the menu frame recognised: bar levels and taps, moves by rows and columns
// one press per 6 frames, disabled entries, the creation sliders written into the object,
// and the two-button choice.
#include <gtest/gtest.h>

#include <string>

#include "game/menu/menu_screens.h"
#include "game/menu/table_screen.h"
#include "tests/game/menu_fixture.h"

using namespace tnrx::menu_fixture;

namespace {

constexpr uint32_t kO = kObjects + 0x10000;  // the recognised screen's object

struct TableScreen : testing::Test, MenuWorld {
    MenuMouseState* s = &menu_mouse_state();
    void on(int row, uint32_t object = kO) {
        s->screen = &menu_screens()[static_cast<size_t>(row)];
        s->screen_object = object;
    }
    void click_at(float x, float y) {
        pointer.at = {{x, y}};
        s->pending_clicks = 1;
        drive_table_screen(world.mem);
    }
};

TEST_F(TableScreen, SoundBarClickSetsTheLevel) {
    struct Case {
        float x;
        int level;
        uint32_t press;  // from level 5
    };
    const Case cases[] = {{1057, 3, 0x0800},     {800, 0, 0x0800}, {1540, 7, 0x0400},
                          {921 - 68, 0, 0x0800}, {921, 1, 0x0800}, {989, 2, 0x0800}};
    for (const Case& c : cases) {
        reset_menu_state();
        s = &menu_mouse_state();  // the renewed record
        s->pointer = pointer.make();
        pointer.presses.clear();
        on(6);
        put_word(world.mem, kO + 872, 0);
        put_word(world.mem, kO + 864, 5);
        click_at(c.x, 400);
        EXPECT_EQ(s->level_target, c.level) << c.x;
        EXPECT_FALSE(s->confirm_pending) << c.x;  // the sound page does not confirm on click
        ASSERT_EQ(pointer.presses.size(), 1u) << c.x;
        EXPECT_EQ(pointer.presses[0].second, c.press) << c.x;
        EXPECT_EQ(s->cooldown, 5);
    }
    // Reaching the level drops it.
    put_word(world.mem, kO + 864, 2);
    s->cooldown = 0;
    drive_table_screen(world.mem);
    EXPECT_EQ(s->level_target, -1);
}

TEST_F(TableScreen, BarWithoutLevelsTapsLeftOrRight) {
    s->probe = true;
    s->menu_frame = 40;
    on(9);
    testing::internal::CaptureStdout();
    click_at(1500, 480);
    s->cooldown = 0;
    click_at(500, 480);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(pointer.presses.size(), 2u);
    EXPECT_EQ(pointer.presses[0].second, 0x0400u);
    EXPECT_EQ(pointer.presses[1].second, 0x0800u);
    EXPECT_NE(out.find("menu probe: frame 40 screen monitor cursor 0 sub 0 mode 0\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("menu probe: frame 40 monitor tap 400 (cursor 0, target 0)\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("menu probe: frame 40 monitor tap 800 (cursor 0, target 0)\n"), std::string::npos)
        << out;
}

TEST_F(TableScreen, GridMovesByRowsFirstOnePressPerSixFrames) {
    on(27, kT);                                       // "face": 5 rows of 4
    put_word(world.mem, kT + 2192, 3);                // row 0, column 3
    pointer.at = {{186 + 225 + 104, 360 + 76 + 32}};  // entry 5: row 1, column 1
    size_t applied = 0;
    for (int f = 0; f < 40; ++f) {
        s->menu_frame = static_cast<uint32_t>(f);
        for (; applied < pointer.presses.size(); ++applied) {
            const uint32_t cursor = word(world.mem, kT + 2192);
            const uint32_t b = pointer.presses[applied].second;
            put_word(world.mem, kT + 2192, cursor + (b == 0x100 ? 4 : b == 0x200 ? -4 : b == 0x400 ? 1 : -1));
        }
        drive_table_screen(world.mem);
    }
    ASSERT_EQ(pointer.presses.size(), 3u);
    EXPECT_EQ(pointer.presses[0].second, 0x0100u);
    EXPECT_EQ(pointer.presses[1].second, 0x0800u);
    EXPECT_EQ(pointer.presses[2].second, 0x0800u);
    EXPECT_EQ(pointer.presses[1].first - pointer.presses[0].first, 6u);
    EXPECT_EQ(pointer.presses[2].first - pointer.presses[1].first, 6u);
    EXPECT_EQ(word(world.mem, kT + 2192), 5u);
    EXPECT_EQ(s->target, -1);
}

TEST_F(TableScreen, MoveThatDoesNotMoveTheCursorIsGivenUp) {
    on(0, kS);
    put_word(world.mem, kS + 684, 0);
    pointer.at = {{960, 650}};  // entry 3
    for (int f = 0; f < 30; ++f) drive_table_screen(world.mem);
    ASSERT_EQ(pointer.presses.size(), 1u);  // the game never moved: one press, then given up
    EXPECT_EQ(s->target, -1);
}

TEST_F(TableScreen, HoverOnTheCurrentEntryPressesNothing) {
    on(0, kS);
    put_word(world.mem, kS + 684, 2);
    pointer.at = {{960, 500}};
    drive_table_screen(world.mem);
    drive_table_screen(world.mem);
    EXPECT_TRUE(pointer.presses.empty());
    EXPECT_EQ(s->target, -1);
}

TEST_F(TableScreen, DisabledEntryIsNeitherHoveredNorClicked) {
    on(24);                            // "guild card list": flags per page at +988, page at +984
    put_byte(world.mem, kO + 980, 8);  // page 1, entry 0
    put_half(world.mem, kO + 984, 1);
    put_byte(world.mem, kO + 988 + 8 + 2, 0x80);
    s->cooldown = 100;          // watch the targets only
    pointer.at = {{500, 400}};  // entry 2
    drive_table_screen(world.mem);
    EXPECT_EQ(s->target, -1);
    click_at(500, 401);
    EXPECT_EQ(s->target, -1);
    EXPECT_FALSE(s->confirm_pending);
    EXPECT_EQ(s->pending_clicks.load(), 0);
    pointer.at = {{500, 470}};  // entry 3 is enabled
    drive_table_screen(world.mem);
    EXPECT_EQ(s->target, 3);
}

TEST_F(TableScreen, NothingRecognisedDropsTheTargets) {
    s->target = 2;
    s->level_target = 3;
    s->tab_target = 1;
    s->step_count = 4;
    s->confirm_pending = true;
    s->cooldown = 3;
    drive_table_screen(world.mem);
    EXPECT_EQ(s->target, -1);
    EXPECT_EQ(s->level_target, -1);
    EXPECT_EQ(s->tab_target, -1);
    EXPECT_EQ(s->step_count, 0);
    EXPECT_FALSE(s->confirm_pending);
    EXPECT_EQ(s->cooldown, 3);
}

TEST_F(TableScreen, SkinToneSliderStoresTheRoundedValue) {
    s->slider = &kSliders[0];
    s->screen_object = kT;
    uint32_t seen_r3 = 0, seen_r1 = 0;
    program(0x027518E8, [&](GuestContext* c, uint8_t*) {
        seen_r3 = c->r[3];
        seen_r1 = c->r[1];
        c->r[3] = 0x99;
    });
    const uint32_t r1 = world.ctx.r[1];
    // Just left of the middle is 49; at the middle (about 593.91 as the pointer reports it)
    // 99 times 0.5 is 49.5, rounded away from 0.
    pointer.at = {{593.8f, 528}};
    drive_slider(&world.ctx, world.mem);
    EXPECT_EQ(word(world.mem, kT + 2228), 49u);
    pointer.at = {{593.92f, 528}};
    drive_slider(&world.ctx, world.mem);
    EXPECT_EQ(word(world.mem, kT + 2228), 50u);
    EXPECT_EQ(calls(0x027518E8), 2);
    EXPECT_EQ(seen_r3, kT);
    EXPECT_EQ(seen_r1, r1 - 64);
    EXPECT_EQ(world.ctx.r[1], r1);
    EXPECT_NE(world.ctx.r[3], 0x99u);
    EXPECT_EQ(s->pointer_active.load(), 3);
    // Still there: nothing changes; a click confirms without another update.
    drive_slider(&world.ctx, world.mem);
    s->pending_clicks = 1;
    drive_slider(&world.ctx, world.mem);
    EXPECT_EQ(calls(0x027518E8), 2);
    ASSERT_EQ(pointer.presses.size(), 1u);
    EXPECT_EQ(pointer.presses[0].second, 0x8000u);
    // Far to the right the value clamps; outside the grab area nothing is written.
    pointer.at = {{288 + 611.82f + 20, 530}};
    drive_slider(&world.ctx, world.mem);
    EXPECT_EQ(word(world.mem, kT + 2228), 99u);
    pointer.at = {{500, 528 + 29}};
    drive_slider(&world.ctx, world.mem);
    EXPECT_EQ(word(world.mem, kT + 2228), 99u);
}

TEST_F(TableScreen, GradientSliderWritesTwoFloats) {
    s->slider = &kSliders[1];
    s->screen_object = kT;
    pointer.at = {{400, 668}};
    drive_slider(&world.ctx, world.mem);
    EXPECT_EQ(single(world.mem, kT + 2220), 88.0f);  // 87.5 rounds away from 0
    EXPECT_EQ(single(world.mem, kT + 2224), 25.0f);
    EXPECT_EQ(calls(0x02752470), 1);
    // Without a position (the pointer on the letterbox bars) the clicks are dropped: kept,
    // they would confirm wherever the pointer went next.
    pointer.at.reset();
    s->pending_clicks = 2;
    drive_slider(&world.ctx, world.mem);
    EXPECT_EQ(s->pending_clicks.load(), 0);
    EXPECT_EQ(calls(0x02752470), 1);
}

TEST_F(TableScreen, TwoButtonChoice) {
    set_game(true, 1);
    set_menu(true, 1, 1, 5, 0);
    put_word(world.mem, kM + 0x204, 0);
    pointer.at = {{1111, 666}};
    drive_two_button_choice(&world.ctx, world.mem);
    EXPECT_EQ(word(world.mem, kM + 0x204), 1u);
    EXPECT_EQ(calls(0x020BFC74), 1);
    drive_two_button_choice(&world.ctx, world.mem);
    EXPECT_EQ(calls(0x020BFC74), 1);
    EXPECT_TRUE(pointer.presses.empty());
    s->pending_clicks = 1;
    drive_two_button_choice(&world.ctx, world.mem);
    ASSERT_EQ(pointer.presses.size(), 1u);
    EXPECT_EQ(pointer.presses[0].second, 0x8000u);
    EXPECT_EQ(calls(0x020BFC74), 1);
    // Another sub-menu is left alone.
    set_menu(true, 1, 1, 4, 0);
    pointer.at = {{810, 666}};
    drive_two_button_choice(&world.ctx, world.mem);
    EXPECT_EQ(word(world.mem, kM + 0x204), 1u);
}

}  // namespace
