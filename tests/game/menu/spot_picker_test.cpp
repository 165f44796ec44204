// The spot picker: the nearest listed spot within 70 pixels, only in the one mapped room,
// the game's selection calls, and the calibration walk over the listed spots.
#include <gtest/gtest.h>

#include <string>

#include "game/menu/debug/frame_capture.h"
#include "game/menu/spot_picker.h"
#include "tests/game/menu_fixture.h"

using namespace tnrx::menu_fixture;

namespace {

// Calls spot_picker on a picker laid out by hand in guest memory and checks the index it leaves
// there. SetUp writes the room, the list and an empty selection; pick moves the fake pointer and
// makes one call. The selection stays in guest memory between picks, so within a test the order of
// the picks matters.
constexpr uint32_t kOwner = kObjects + 0x20000;
constexpr uint32_t kPicker = kObjects + 0x40000;

struct SpotPicker : testing::Test, MenuWorld {
    // Runs after MenuWorld's constructor has reset the world, so these writes last. The list holds
    // ids 2, 0, 0, which keeps index and id apart; 0xFFFF reads back as -1, nothing selected.
    void SetUp() override {
        put_byte(world.mem, kOwner + 21585, 26);
        put_byte(world.mem, kOwner + 21586, 1);
        put_byte(world.mem, kPicker + 2, 1);
        put_half(world.mem, kPicker + 196, 3);
        put_half(world.mem, kPicker + 202, 0xFFFF);
        for (uint32_t k = 0; k < 3; ++k) put_byte(world.mem, kPicker + 179 + k, k == 0 ? 2 : 0);
        put_word(world.mem, 0x103A02D0, kObjects + 0x500);
    }
    int16_t pick(float x, float y) {
        pointer.at = {{x, y}};
        world.ctx.r[3] = kOwner;
        world.ctx.r[4] = kPicker;
        spot_picker(&world.ctx, world.mem);
        EXPECT_EQ(world.ctx.r[3], kOwner);
        EXPECT_EQ(world.ctx.r[4], kPicker);
        return static_cast<int16_t>(half(world.mem, kPicker + 202));
    }
};

TEST_F(SpotPicker, NearestListedSpotWithinReach) {
    uint32_t follow_r3 = 0, follow_r4 = 0;
    program(0x0222B34C, [&](GuestContext* c, uint8_t*) {
        follow_r3 = c->r[3];
        follow_r4 = c->r[4];
    });
    EXPECT_EQ(pick(480, 650), 1);  // id 0 listed twice: the lower index
    EXPECT_EQ(calls(0x021C3C5C), 1);
    EXPECT_EQ(follow_r3, kObjects + 0x500u);
    EXPECT_EQ(follow_r4, 0u);
    EXPECT_EQ(calls(0x020BFC74), 1);
    // Entry 0 holds id 2: the stored selection is the index 0, while 0x0222B34C gets the id 2 in
    // r4.
    EXPECT_EQ(pick(1415, 738), 0);
    EXPECT_EQ(follow_r4, 2u);
    // Out of reach, the old index stays and no selection call is made, so the count remains 2.
    EXPECT_EQ(pick(700, 600), 0);  // farther than 70 from every spot
    EXPECT_EQ(calls(0x021C3C5C), 2);
    EXPECT_TRUE(pointer.presses.empty());
    menu_mouse_state().pending_clicks = 1;
    pick(1415, 738);
    ASSERT_EQ(pointer.presses.size(), 1u);
    EXPECT_EQ(pointer.presses[0].second, 0x8000u);
}

TEST_F(SpotPicker, OtherRoomsHaveNoSpots) {
    put_byte(world.mem, kOwner + 21586, 2);
    menu_mouse_state().pending_clicks = 1;
    EXPECT_EQ(pick(475, 658), -1);
    EXPECT_EQ(menu_mouse_state().pending_clicks.load(), 0);
    EXPECT_TRUE(pointer.presses.empty());
    EXPECT_EQ(calls(0x021C3C5C), 0);
    put_byte(world.mem, kPicker + 2, 0);  // inactive picker: nothing at all
    menu_mouse_state().pointer_screen_seen = false;
    pick(475, 658);
    EXPECT_FALSE(menu_mouse_state().pointer_screen_seen.load());
}

TEST_F(SpotPicker, CalibrationWalksTheSpots) {
    MenuMouseState& s = menu_mouse_state();
    s.picker_cal = true;
    std::vector<std::pair<uint32_t, int>> selected;
    // Reads the index inside the call, so it must be stored before the game function runs.
    program(0x021C3C5C, [&](GuestContext*, uint8_t* m) {
        selected.emplace_back(s.menu_frame.load(), static_cast<int16_t>(half(m, kPicker + 202)));
    });
    std::vector<uint32_t> captures;
    set_capture_callback([&] { captures.push_back(s.menu_frame.load()); });
    testing::internal::CaptureStdout();
    for (uint32_t f = 1000; f <= 1310; ++f) {
        s.menu_frame = f;
        pick(0, 0);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // The next spot follows after 60 frames, and each capture comes 45 frames after its selection:
    // 1000 gives 1045. The walk starts over at 1301; the loop ends at 1310, too early for a fourth
    // capture.
    const std::vector<std::pair<uint32_t, int>> expected = {{1000, 0}, {1060, 1}, {1120, 2}, {1301, 0}};
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(out,
              "picker cal: area 26 room 1 spot 2 (0 of 3) frame 1045\n"
              "picker cal: area 26 room 1 spot 0 (1 of 3) frame 1105\n"
              "picker cal: area 26 room 1 spot 0 (2 of 3) frame 1165\n");
    EXPECT_EQ(s.pending_clicks.load(), 0);
    EXPECT_EQ(captures, (std::vector<uint32_t>{1045, 1105, 1165}));
    // The callback refers to locals of this test, so it has to be removed before they go.
    set_capture_callback(nullptr);
}

}  // namespace
