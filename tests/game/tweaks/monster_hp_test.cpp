// Monster HP: the lowered value, the conditions that keep the game's value, the log line,
// and a missing stat block.
#include <gtest/gtest.h>

#include "game/guest_data.h"
#include "game/tweaks/monster_hp.h"
#include "runtime/guest_tables.h"
#include "tests/game/game_fixture.h"

using namespace tnrx::game;
using namespace tnrx::game_fixture;

namespace {

constexpr uint32_t kSetup = kObjects;           // S
constexpr uint32_t kStats = kObjects + 0x4000;  // M
constexpr uint32_t kQuest = kObjects + 0x8000;  // word at 0x103147A0
constexpr uint32_t kG = kObjects + 0x10000;     // word at 0x1031537C
constexpr uint32_t kG2 = kObjects + 0x20000;
constexpr uint32_t kG3 = kObjects + 0x30000;
constexpr uint32_t kGame = kObjects + 0x40000;  // word at 0x101FDB9C

TEST(MonsterHp, LoweredValueInSinglePrecision) {
    struct Case {
        uint32_t hp, lowered;
    };
    for (const Case& c : {Case{1000, 650}, Case{3000, 1949}, Case{2, 1}, Case{1, 1}, Case{0, 1}, Case{4, 2}})
        EXPECT_EQ(lowered_hp(c.hp), c.lowered) << c.hp;
}

struct MonsterHpPatch : testing::Test {
    GuestWorld world;
    void SetUp() override {
        reset();
        install_monster_hp();
        uint8_t* m = world.mem;
        put_word(m, kSetup + 0x1BE0, kStats);
        put_byte(m, kSetup + 0xE33, 7);
        put_byte(m, kStats + 0x8E8, 3);
        put_word(m, 0x103147A0, kQuest);
        put_half(m, kQuest + 0x522C, 512);
        put_word(m, 0x1031537C, kG);
        put_word(m, kG + 0xB050, kG2);
        put_word(m, kG2 + 0x3C, kG3);
        put_byte(m, kG3 + 0x24F, 4);
        put_word(m, 0x101FDB9C, kGame);
    }
    // Runs the set-up with the body writing hp; returns the printed line.
    std::string set_up(uint32_t hp, uint32_t flags, uint8_t state) {
        put_word(world.mem, kG3 + 0x1E4, flags);
        put_byte(world.mem, kGame + 0x1B9, state);
        program(0x0259FB84, [hp](GuestContext* c, uint8_t* m) {
            put_word(m, kStats + 0x8BC, hp);
            c->r[4] = 0xDEAD;  // the body overwrites the argument registers
        });
        world.ctx.r[3] = kSetup;
        world.ctx.r[4] = 42;
        testing::internal::CaptureStdout();
        guest_0259fb84(&world.ctx, world.mem);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(MonsterHpPatch, LowersAndLogs) {
    EXPECT_EQ(set_up(3000, 0, 0),
              "monster hp: em007 base 42 -> 3000 -> 1949 (stat row 3; quest 512 rank 4 flags 00000000 "
              "sGame+1B9 0)\n");
    EXPECT_EQ(word(world.mem, kStats + 0x8BC), 1949u);
}

TEST_F(MonsterHpPatch, ConditionsThatKeepTheGamesValue) {
    struct Case {
        uint32_t flags;
        uint8_t state;
        const char* line_end;
    };
    const Case cases[] = {
        {0x00100000, 0, "1000 -> 1000 (stat row 3; quest 512 rank 4 flags 00100000 sGame+1B9 0)\n"},
        {0x00000010, 2, "1000 -> 1000 (stat row 3; quest 512 rank 4 flags 00000010 sGame+1B9 2)\n"},
        {0, 1, "1000 -> 1000 (stat row 3; quest 512 rank 4 flags 00000000 sGame+1B9 1)\n"},
        {0x00000020, 2, "1000 -> 650 (stat row 3; quest 512 rank 4 flags 00000020 sGame+1B9 2)\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set_up(1000, c.flags, c.state), std::string("monster hp: em007 base 42 -> ") + c.line_end);
    }
}

TEST_F(MonsterHpPatch, MissingObjectsReadAsTheirDefaults) {
    put_word(world.mem, 0x101FDB9C, 0);  // no game object: state byte 1, no change
    put_word(world.mem, kG2 + 0x3C, 0);  // no flags object: flags and rank 0
    put_word(world.mem, 0x103147A0, 0);  // no quest object: quest 0
    EXPECT_EQ(set_up(1000, 0, 0),
              "monster hp: em007 base 42 -> 1000 -> 1000 (stat row 3; quest 0 rank 0 flags 00000000 "
              "sGame+1B9 1)\n");
    put_word(world.mem, kSetup + 0x1BE0, 0);  // no stat block: no change, no line
    EXPECT_EQ(set_up(1000, 0, 0), "");
    EXPECT_EQ(calls(0x0259FB84), 2);
}

}  // namespace
