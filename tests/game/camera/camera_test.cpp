// Frame-rate-correct camera: the ease, delta, turn and mode-3 turn rescaling, the position
// step, and a null player state object.
#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <thread>

#include "game/camera/camera_fixes.h"
#include "game/guest_data.h"
#include "runtime/guest_tables.h"
#include "tests/game/game_fixture.h"

using namespace tnrx::game;
using namespace tnrx::game_fixture;

namespace {

constexpr uint32_t kCamera = kObjects;              // r3: camera object
constexpr uint32_t kCompanion = kObjects + 0x1000;  // C = word at camera + 0x8E0
constexpr uint32_t kTurn = kObjects + 0x2000;       // r4: turn input object
constexpr uint32_t kOwner = kObjects + 0x3000;      // r5: word at + 0xE30 = I
constexpr uint32_t kState = kObjects + 0x4000;      // I: player state object

TEST(CameraEase, CasesOfTheFactorAndTheShift) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float stored;
        uint32_t k;
        int16_t diff;
        int32_t expected;
    };
    const Case cases[] = {
        {2.0f, 1, 100, 75},   {0.5f, 2, -8, -1},    {1.00005f, 3, 100, 12},   {1.00005f, 3, -100, -13},
        {2.0f, 16, 100, 0},   {2.0f, 16, -100, -1}, {2.0f, 40, -5, -1},       {2.0f, 40, 5, 0},
        {100.0f, 1, 100, 50}, {-2.0f, 1, 100, 50},  {nan, 1, 100, 50},        {inf, 1, 100, 50},
        {0.0f, 2, 100, 25},   {3.0f, 0, 321, 321},  {99.0f, 1, -1000, -1000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(camera_ease(c.diff, c.k, frame_time_factor(c.stored)), c.expected)
            << c.stored << " k " << c.k << " diff " << c.diff;
    }
}

struct Camera : testing::Test {
    GuestWorld world;
    void SetUp() override {
        reset();
        install_camera_fixes();
        install_position_step_fix();
        put_word(world.mem, kCamera + 0x8E0, kCompanion);
        put_word(world.mem, kOwner + 0xE30, kState);
        factor(1.0f);
    }
    void factor(float t) { put_single(world.mem, kCamera + 0x8E4, t); }
    void args() {
        world.ctx.r[3] = kCamera;
        world.ctx.r[4] = kTurn;
        world.ctx.r[5] = kOwner;
    }
};

TEST_F(Camera, EaseOverrideUsesTheLow16BitsOfTheDifference) {
    factor(2.0f);
    world.ctx.r[3] = kCamera;
    world.ctx.r[4] = 0x10064;  // 100 in the low half
    world.ctx.r[5] = 0;
    world.ctx.r[6] = 65;  // k = 1
    guest_0227ffc0(&world.ctx, world.mem);
    EXPECT_EQ(world.ctx.r[3], 75u);
    world.ctx.r[3] = kCamera;
    world.ctx.r[4] = 0;
    world.ctx.r[5] = 8;
    world.ctx.r[6] = 2;
    factor(0.5f);
    guest_0227ffc0(&world.ctx, world.mem);
    EXPECT_EQ(world.ctx.r[3], 0xFFFFFFFFu);
    EXPECT_EQ(calls(0x0227FFC0), 0);
}

TEST_F(Camera, DeltaIsScaledAndRoundedInSixteenBits) {
    struct Case {
        float t;
        uint32_t body;
        uint32_t expected;
    };
    const Case cases[] = {
        {2.0f, 100, 200},
        {1.5f, 0xFFFFFFFD, 0xFFFFFFFB},  // -3 * 1.5 = -4.5 -> -5
        {1.00005f, 0x12345, 0x12345},    // neutral: the body's r3 stands
        {3.0f, 0x6000, 0x2000},          // 0x12000 keeps its low 16 bits
    };
    for (const Case& c : cases) {
        factor(c.t);
        program(0x02286DE8, [&](GuestContext* ctx, uint8_t*) { ctx->r[3] = c.body; });
        args();
        guest_02286de8(&world.ctx, world.mem);
        EXPECT_EQ(world.ctx.r[3], c.expected) << c.t;
    }
}

TEST_F(Camera, OrdinaryTurnStepIsRescaledWhenTheGameAppliedExactlyItsStep) {
    const uint32_t y0 = 1000;
    put_word(world.mem, kState + 0x1C8, 0x240);
    put_single(world.mem, kTurn + 0xE4, 20.6f * 5.0f / 1035.0f);  // L close to 20.6
    factor(2.0f);
    struct Case {
        int applied;  // what the body adds to the yaw word
        uint32_t expected;
    };
    for (const Case& c : {Case{20, y0 + 41}, Case{21, y0 + 21}, Case{0, y0}}) {
        put_word(world.mem, kTurn + 0x94, y0);
        program(0x02286F18, [&](GuestContext*, uint8_t* m) { put_word(m, kTurn + 0x94, y0 + c.applied); });
        args();
        guest_02286f18(&world.ctx, world.mem);
        EXPECT_EQ(word(world.mem, kTurn + 0x94), c.expected) << c.applied;
    }
    // Reversed turns (bit 0 of C + 0x697) and a clear 0x40 bit: the step is minus
    // (-20 modulo 65536), in 32-bit arithmetic.
    put_byte(world.mem, kCompanion + 0x697, 1);
    put_word(world.mem, kState + 0x1C8, 0x300);
    put_word(world.mem, kTurn + 0x94, y0);
    program(0x02286F18, [&](GuestContext*, uint8_t* m) { put_word(m, kTurn + 0x94, y0 - 65516); });
    args();
    guest_02286f18(&world.ctx, world.mem);
    EXPECT_EQ(word(world.mem, kTurn + 0x94), y0 - (65536 - 41));
    // Neither 0x100 nor 0x40: no rescale.
    put_word(world.mem, kState + 0x1C8, 0x200);
    put_word(world.mem, kTurn + 0x94, y0);
    args();
    guest_02286f18(&world.ctx, world.mem);
    EXPECT_EQ(word(world.mem, kTurn + 0x94), y0 - 65516);
}

TEST_F(Camera, ModeThreeTurnIsHeldAtTheLimit) {
    EXPECT_EQ(clamp_yaw_step(12.0f, 100.0f, 1, 16000, 1.0f), 16020u);
    EXPECT_EQ(clamp_yaw_step(12.0f, 100.0f, 1, 16000, 2.0f), 16020u);
    EXPECT_EQ(clamp_yaw_step(12.0f, 100.0f, 1, 100, 2.0f), 300u);
    EXPECT_EQ(clamp_yaw_step(12.0f, 100.0f, -1, 0xFFFFC1D0, 1.0f), 0xFFFFC16Cu);  // -16048 below the limit
    EXPECT_EQ(clamp_yaw_step(12.0f, 100.0f, -1, 50, 1.0f), 0xFFFFFFCEu);

    put_byte(world.mem, kState + 0x3D, 3);
    put_byte(world.mem, kTurn + 0x110, 1);
    put_single(world.mem, kTurn + 0x114, 30.0f);
    put_word(world.mem, kState + 0x1C8, 0x04);  // d = +1
    put_single(world.mem, kTurn + 0xD8, 12.0f * 100.0f / 560.0f);
    factor(2.0f);
    put_word(world.mem, kTurn + 0x90, 16000);
    program(0x02286890, [&](GuestContext*, uint8_t* m) { put_word(m, kTurn + 0x90, 16020); });
    args();
    guest_02286890(&world.ctx, world.mem);
    EXPECT_EQ(word(world.mem, kTurn + 0x90), 16020u);
    // Away from the limit the rescaled step doubles.
    put_word(world.mem, kTurn + 0x90, 500);
    const uint32_t game_step = clamp_yaw_step(single(world.mem, kTurn + 0xD8), 560.0f, 1, 500, 1.0f);
    program(0x02286890, [&](GuestContext*, uint8_t* m) { put_word(m, kTurn + 0x90, game_step); });
    args();
    guest_02286890(&world.ctx, world.mem);
    EXPECT_EQ(word(world.mem, kTurn + 0x90),
              clamp_yaw_step(single(world.mem, kTurn + 0xD8), 560.0f, 1, 500, 2.0f));
    EXPECT_GT(word(world.mem, kTurn + 0x90), game_step);
    // Swapped direction bits: 0x04 now counts as negative, so the game's +step is not ours.
    put_byte(world.mem, kCompanion + 0x697, 2);
    put_word(world.mem, kTurn + 0x90, 500);
    args();
    guest_02286890(&world.ctx, world.mem);
    EXPECT_EQ(word(world.mem, kTurn + 0x90), game_step);
}

TEST_F(Camera, NullPlayerStateDoesNotFault) {
    put_word(world.mem, kOwner + 0xE30, 0);
    factor(2.0f);
    program(0x02286F18, [&](GuestContext*, uint8_t* m) { put_word(m, kTurn + 0x94, 7); });
    program(0x02286890, [&](GuestContext*, uint8_t* m) { put_word(m, kTurn + 0x90, 9); });
    args();
    guest_02286f18(&world.ctx, world.mem);
    args();
    guest_02286890(&world.ctx, world.mem);
    EXPECT_EQ(word(world.mem, kTurn + 0x94), 7u);
    EXPECT_EQ(word(world.mem, kTurn + 0x90), 9u);
    EXPECT_EQ(calls(0x02286F18) + calls(0x02286890), 2);
}

TEST_F(Camera, PositionStepScalesTheTwoHorizontalFloats) {
    const uint32_t object = kObjects + 0x8000, r = kObjects + 0x9000;
    put_word(world.mem, object + 0xE30, r);
    put_byte(world.mem, r + 0x7, 1);
    struct Case {
        float stored;  // x = stored * 0.5
        float a, b;    // results for A and B after moving 10, 4 (and E4 by 1)
    };
    const Case cases[] = {{4.0f, 20.0f, 8.0f},
                          {2.0f, 10.0f, 4.0f},
                          {120.0f, 10.0f, 4.0f},
                          {-2.0f, 10.0f, 4.0f},
                          {1.0f, 5.0f, 2.0f}};
    for (const Case& c : cases) {
        put_single(world.mem, object + 0x1C, c.stored);
        put_single(world.mem, r + 0xE0, 0.0f);
        put_single(world.mem, r + 0xE4, 0.0f);
        put_single(world.mem, r + 0xE8, 0.0f);
        program(0x028ABC3C, [&](GuestContext*, uint8_t* m) {
            put_single(m, r + 0xE0, 10.0f);
            put_single(m, r + 0xE4, 1.0f);
            put_single(m, r + 0xE8, 4.0f);
        });
        world.ctx.r[3] = object;
        guest_028abc3c(&world.ctx, world.mem);
        EXPECT_EQ(single(world.mem, r + 0xE0), c.a) << c.stored;
        EXPECT_EQ(single(world.mem, r + 0xE8), c.b) << c.stored;
        EXPECT_EQ(single(world.mem, r + 0xE4), 1.0f);
    }
    put_word(world.mem, object + 0xE30, 0);  // no state object: the body only
    world.ctx.r[3] = object;
    guest_028abc3c(&world.ctx, world.mem);
    EXPECT_EQ(calls(0x028ABC3C), 6);
}

void factor_neutral(GuestWorld& world) { put_single(world.mem, kCamera + 0x8E4, 1.0f); }

// The statistics line comes one second after the first ease call, only with "1"; its
// counts run from the first ease call of a fresh camera state.
TEST(CameraLog, OnlyTheValueOneSwitchesTheLineOn) {
    GuestWorld world;
    reset();
    renew_camera_state();
    put_word(world.mem, kCamera + 0x8E0, kCompanion);
    put_half(world.mem, kCompanion + 0x96, 0x1234);
    put_half(world.mem, kCompanion + 0x9E, 0xABCD);
    put_single(world.mem, kCamera + 0x8E4, 2.0f);
    auto ease_twice_a_second_apart = [&] {
        testing::internal::CaptureStdout();
        for (int i = 0; i < 2; ++i) {
            if (i == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1010));
            world.ctx.r[3] = kCamera;
            guest_0227ffc0(&world.ctx, world.mem);
        }
        return testing::internal::GetCapturedStdout();
    };
    setenv("TNRX_CAMERA_LOG", "true", 1);
    install_camera_fixes();
    EXPECT_EQ(ease_twice_a_second_apart(), "");
    setenv("TNRX_CAMERA_LOG", "1", 1);
    install_camera_fixes();
    world.ctx.r[3] = kCamera;
    world.ctx.r[4] = kTurn;
    world.ctx.r[5] = kOwner;
    factor_neutral(world);
    guest_02286f18(&world.ctx, world.mem);  // one turn input
    put_single(world.mem, kCamera + 0x8E4, 2.0f);
    EXPECT_EQ(ease_twice_a_second_apart(),
              "camera: 4 eases/s, 1 turn inputs/s, frame time 2.000, yaw target 1234 now ABCD\n");
    unsetenv("TNRX_CAMERA_LOG");
}

}  // namespace
