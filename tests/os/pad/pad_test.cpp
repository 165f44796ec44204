// vpad and padscore: the three controller set-ups, the scripted presses on the frame
// clock, the sample records, motors and the queued pad callbacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input/input_state.h"
#include "os/pad/pad_input.h"
#include "os/pad/pad_script.h"
#include "runtime/calls/guest_call.h"
#include "runtime/hle/hle_state.h"
#include "tests/os/fixtures_coreinit1/guest_env.h"
#include "tests/fixtures/hle_call.h"

using namespace tnrx;

namespace {

using namespace tnrx::test;
using tnrx::os::ScriptEntry;

// Handlers are called by name and their results read back from big-endian guest memory. set_up
// restarts the pad module from environment variables, and the frame count, which a test can set by
// hand, decides which scripted presses are active. Callbacks handed to padscore calls are queued,
// run inside a later read and leave an entry in ran. The module, the rumble request and ran are
// shared by the tests, so a test that calls handlers has to begin with set_up.
constexpr uint32_t kRecord = kScratch + 0x1000;
constexpr uint32_t kError = kScratch + 0x2000;
constexpr uint32_t kType = kScratch + 0x2004;
constexpr uint32_t kInfo = kScratch + 0x2100;
constexpr uint32_t kPattern = kScratch + 0x2200;

uint32_t call(const char* name, uint32_t r3 = 0, uint32_t r4 = 0, uint32_t r5 = 0, uint32_t r6 = 0,
              uint32_t r1 = kStacks + 0x8008) {
    return tnrx::test::HleCall{.r1 = r1}(name, r3, r4, r5, r6);
}

float get_f32(uint32_t address) {
    const uint32_t bits = get_be32(address);
    float v;
    // get_be32 has already put the bits in host order; memcpy turns them into a float without
    // breaking the aliasing rules.
    std::memcpy(&v, &bits, 4);
    return v;
}

// What a guest callback saw on entry. The target tells apart two thunks that lead to the same host
// function.
struct Callback {
    uint32_t target, r1, r3, r4;
};
std::vector<Callback> ran;
void recording_callback(GuestContext* ctx, uint8_t*) {
    ran.push_back({last_guest_call, ctx->r[1], ctx->r[3], ctx->r[4]});
}

// Starts the pad module over with the given environment (null = unset).
std::string set_up(const char* controller, const char* script = nullptr) {
    guest_env();
    auto put = [](const char* name, const char* value) {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    };
    // The variables have to be in place before register_pad_input, whose set-up depends on them.
    put("TNRX_CONTROLLER", controller);
    put("TNRX_INPUT_SCRIPT", script);
    // Keeps a value from the surrounding shell out of the tests.
    unsetenv("TNRX_INPUT_CLOCK");
    // Script times are frame numbers, so a count left by an earlier test would shift the presses.
    hle_state()->frame_count = 0;
    ran.clear();
    {
        // The input state is guarded by this mutex. Clearing the flag keeps an earlier test's
        // rumble from being taken for a new one.
        tnrx::input::InputLock lock(tnrx::input::input_mutex());
        tnrx::input::input_state().rumble_pending = false;
    }
    testing::internal::CaptureStdout();
    tnrx::os::register_pad_input();
    return testing::internal::GetCapturedStdout();
}

TEST(PadSetUp, DefaultIsAProControllerWithoutGamePad) {
    EXPECT_EQ(set_up(nullptr), "input: the game sees a Pro Controller (WPAD channel 0), no GamePad\n");
    // The 7 makes sure that the error checked below was written by this call.
    put_be32(kError, 7);
    EXPECT_EQ(call("vpad.VPADRead", 0, kRecord, 1, kError), 0u);
    EXPECT_EQ(get_be32(kError), 0xFFFFFFFEu);
    EXPECT_EQ(call("padscore.WPADProbe", 0, kType), 0u);
    EXPECT_EQ(get_be32(kType), 31u);
    // A missing channel answers -1, yet the type is still stored, as 253.
    EXPECT_EQ(call("padscore.WPADProbe", 1, kType), 0xFFFFFFFFu);
    EXPECT_EQ(get_be32(kType), 253u);

    // Filling all 240 bytes with 0xAA makes the zeros at the first word and at 0xEF, the last
    // byte, proof that the read wrote them.
    std::memset(gmem() + kRecord, 0xAA, 240);
    EXPECT_EQ(call("padscore.KPADReadEx", 0, kRecord, 1, kError), 1u);
    EXPECT_EQ(get_be32(kError), 0u);
    EXPECT_EQ(gmem()[kRecord + 0x5C], 31);
    EXPECT_EQ(gmem()[kRecord + 0x5F], 22);
    EXPECT_EQ(get_be32(kRecord + 0x80), 1u);
    EXPECT_EQ(get_be32(kRecord), 0u);
    EXPECT_EQ(gmem()[kRecord + 0xEF], 0);
    // The two failures differ: a zero count stores -1, a channel without a controller -2.
    EXPECT_EQ(call("padscore.KPADReadEx", 0, kRecord, 0, kError), 0u);
    EXPECT_EQ(get_be32(kError), 0xFFFFFFFFu);
    EXPECT_EQ(call("padscore.KPADReadEx", 1, kRecord, 1, kError), 0u);
    EXPECT_EQ(get_be32(kError), 0xFFFFFFFEu);
}

TEST(PadSetUp, GamePadReadsAndRunsQueuedCallbacksWhileKpadFails) {
    EXPECT_EQ(set_up("gamepad"), "input: the game sees the GamePad\n");
    const uint32_t cb = make_guest_thunk(recording_callback);
    // There is no Pro Controller here, so the request fails with -1, but its callback is queued
    // all the same and later gets that -1 in r4.
    EXPECT_EQ(call("padscore.WPADGetInfoAsync", 0, kInfo, cb), 0xFFFFFFFFu);
    EXPECT_EQ(call("padscore.KPADReadEx", 0, kRecord, 1, kError), 0u);
    EXPECT_EQ(get_be32(kError), 0xFFFFFFFEu);
    // The failed KPADReadEx must leave the queue alone; the VPADRead below runs it.
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(call("vpad.VPADRead", 0, kRecord, 1, kError, kStacks + 0x801C), 1u);
    EXPECT_EQ(get_be32(kError), 0u);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].target, cb);
    // The reader's r1 ends in 0x801C. It is rounded down to 16 bytes, 0x8010, and the callback
    // starts 512 bytes below that, clear of the caller's frame.
    EXPECT_EQ(ran[0].r1, kStacks + 0x8010 - 512);
    EXPECT_EQ(ran[0].r3, 0u);
    EXPECT_EQ(ran[0].r4, 0xFFFFFFFFu);
    EXPECT_EQ(gmem()[kRecord + 0xA1], 6);
    // A channel the set-up lacks and a zero count fail without touching the record.
    EXPECT_EQ(call("vpad.VPADRead", 1, kRecord, 1, kError), 0u);
    EXPECT_EQ(call("vpad.VPADRead", 0, kRecord, 0, kError), 0u);
    EXPECT_EQ(get_be32(kError), 0xFFFFFFFEu);
}

TEST(PadSetUp, ProSetUpGivesAnEmptyGamePadSample) {
    EXPECT_EQ(set_up("pro", "0:A"),
              "input: script with 1 presses\n"
              "input: the game sees a Pro Controller (WPAD channel 0) + GamePad touch screen\n");
    std::memset(gmem() + kRecord, 0xAA, 172);
    EXPECT_EQ(call("vpad.VPADRead", 0, kRecord, 1, kError), 1u);
    for (uint32_t i = 0; i < 172; ++i) {
        // 0xA1 is the one byte not expected to be zero; the GamePad test finds 6 there. The
        // scripted A must not show up in this sample.
        if (i != 0xA1) {
            EXPECT_EQ(gmem()[kRecord + i], 0) << "offset " << i;
        }
    }
    EXPECT_EQ(call("padscore.KPADReadEx", 0, kRecord, 1, kError), 1u);
    EXPECT_EQ(get_be32(kRecord + 0x60), 0x10u);  // the scripted A as the Pro Controller's A
    // The value is matched by case, so "Gamepad" falls back to the default set-up.
    EXPECT_EQ(set_up("Gamepad"), "input: the game sees a Pro Controller (WPAD channel 0), no GamePad\n");
}

TEST(PadScript, SixteenFramesOfTheGamePad) {
    // Without a duration a press lasts 6 frames, so A covers 10 to 15, and B with the stick covers
    // 12 to 14. Where they overlap, hold is 0x8000 | 0x4000 = 0xC000.
    EXPECT_EQ(set_up("gamepad", "10:A;12+3:LSTICK_LEFT|B"),
              "input: script with 2 presses\ninput: the game sees the GamePad\n");
    struct Frame {
        uint32_t hold, trigger, release;
        float left_x;
    };
    std::vector<Frame> frames;
    // Goes one frame past the last press to catch its release. Each frame is read just once,
    // because trigger and release are changes since the previous read.
    for (uint32_t f = 0; f < 17; ++f) {
        hle_state()->frame_count = f;
        ASSERT_EQ(call("vpad.VPADRead", 0, kRecord, 1, kError), 1u);
        frames.push_back(
            {get_be32(kRecord), get_be32(kRecord + 4), get_be32(kRecord + 8), get_f32(kRecord + 0x0C)});
        EXPECT_EQ(get_f32(kRecord + 0x10), 0.0f);
    }
    for (uint32_t f = 0; f < 10; ++f) EXPECT_EQ(frames[f].hold, 0u) << f;
    for (uint32_t f : {10u, 11u, 15u}) {
        EXPECT_EQ(frames[f].hold, 0x8000u) << f;
        EXPECT_EQ(frames[f].left_x, 0.0f) << f;
    }
    for (uint32_t f : {12u, 13u, 14u}) {
        EXPECT_EQ(frames[f].hold, 0xC000u) << f;  // no stick-direction bit from the script
        EXPECT_EQ(frames[f].left_x, -1.0f) << f;
    }
    EXPECT_EQ(frames[16].hold, 0u);
    EXPECT_EQ(frames[10].trigger, 0x8000u);
    EXPECT_EQ(frames[11].trigger, 0u);
    // A was already down, so only B counts as newly pressed.
    EXPECT_EQ(frames[12].trigger, 0x4000u);
    EXPECT_EQ(frames[15].release, 0x4000u);
    EXPECT_EQ(frames[16].release, 0x8000u);
    EXPECT_EQ(frames[11].release, 0u);
}

TEST(PadScript, Grammar) {
    struct Case {
        const char* text;
        std::vector<ScriptEntry> expected;
    };
    // Expected values run start, duration, bits, left x and y, right x and y. An item without a
    // colon is dropped, a start that is no number counts as 0, and an empty button list still
    // makes an entry. Unknown names are skipped, case does not matter, and "3x" reads as 3. LEFT
    // followed by RIGHT ends at 1 and not at a sum of 0.
    const Case cases[] = {
        {"5+2;x:A;;7:", {{0, 6, 0x8000}, {7, 6, 0}}},
        {"300+30:lstick_up|b|nonsense", {{300, 30, 0x4000, 0, 1}}},
        {"1:LSTICK_LEFT|LSTICK_RIGHT|RSTICK_DOWN", {{1, 6, 0, 1, 0, 0, -1}}},
        {"2+3x:zl|ZR|plus|MINUS|up|DOWN|LEFT|RIGHT|HOME|X|Y|L|R",
         {{2, 3, 0x80 | 0x40 | 0x8 | 0x4 | 0xF00 | 0x2 | 0x3000 | 0x30}}},
    };
    for (const Case& c : cases) {
        const std::vector<ScriptEntry> got = tnrx::os::parse_input_script(c.text);
        // Stops the test on a wrong count, since the loop below indexes both lists by the size of
        // got.
        ASSERT_EQ(got.size(), c.expected.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            const ScriptEntry &g = got[i], &e = c.expected[i];
            EXPECT_EQ(g.start, e.start) << c.text;
            EXPECT_EQ(g.duration, e.duration) << c.text;
            EXPECT_EQ(g.bits, e.bits) << c.text;
            EXPECT_EQ(g.left_x, e.left_x) << c.text;
            EXPECT_EQ(g.left_y, e.left_y) << c.text;
            EXPECT_EQ(g.right_x, e.right_x) << c.text;
            EXPECT_EQ(g.right_y, e.right_y) << c.text;
        }
    }
}

TEST(PadScript, AnEntryReachingPastTheLastFrameDoesNotWrap) {
    const std::vector<ScriptEntry> script = tnrx::os::parse_input_script("4294967290+100:A");
    ASSERT_EQ(script.size(), 1u);
    // Unsigned 0 - 4294967290 is 6, which is less than 100, so a check by difference alone would
    // call frame 0 active.
    EXPECT_FALSE(script[0].active(0));
    EXPECT_FALSE(script[0].active(10));
    // The end, 4294967390, does not fit 32 bits. Cut down it would be 94, and the entry would
    // never be active.
    EXPECT_TRUE(script[0].active(4294967290u));
    EXPECT_TRUE(script[0].active(4294967295u));
}

TEST(PadScript, ProControllerBits) {
    // The bits are moved one by one and not shifted as a group: A goes from 0x8000 down to 0x10,
    // while 0x40000 becomes 0x20000.
    EXPECT_EQ(tnrx::os::pro_controller_bits(0x0200 | 0x8000 | 0x0002 | 0x40000),
              0x0001u | 0x0010 | 0x0800 | 0x20000);
    // TV (0x10000) and the stick-direction bits have no Pro Controller bit.
    EXPECT_EQ(tnrx::os::pro_controller_bits(0x10000 | 0x0F000000), 0u);
}

TEST(PadMotor, PatternsBecomeOneRumbleOfTheirLength) {
    set_up("gamepad");
    // Takes the request and clears its flag under the lock, so each check sees only what was asked
    // for since the previous one.
    auto pending = [] {
        tnrx::input::InputLock lock(tnrx::input::input_mutex());
        auto& s = tnrx::input::input_state();
        struct R {
            bool pending;
            float strength;
            uint32_t ms;
        };
        R r{s.rumble_pending, s.rumble_strength, s.rumble_duration};
        s.rumble_pending = false;
        return r;
    };
    // A pattern without a set bit asks for no rumble, though the call still answers 0.
    put_be32(kPattern, 0);
    EXPECT_EQ(call("vpad.VPADControlMotor", 0, kPattern, 16), 0u);
    EXPECT_FALSE(pending().pending);
    // Bits count from the top of the first byte, so this is index 15. Each bit of length lasts 8
    // ms, which makes 16 * 8 = 128 ms.
    gmem()[kPattern + 1] = 0x01;  // the 16th bit
    call("vpad.VPADControlMotor", 0, kPattern, 16);
    auto r = pending();
    EXPECT_TRUE(r.pending);
    EXPECT_FLOAT_EQ(r.strength, 0.6f);
    EXPECT_EQ(r.ms, 128u);
    call("vpad.VPADControlMotor", 0, kPattern, 15);  // the set bit lies past the length
    EXPECT_FALSE(pending().pending);
    std::memset(gmem() + kPattern, 0, 16);
    gmem()[kPattern + 14] = 0x80;                       // bit 112, inside the 120-bit cap
    // Only the low byte of 0x1C8 counts, 0xC8 = 200. It is capped at 120 bits, which gives 120 * 8
    // = 960 ms.
    call("vpad.VPADControlMotor", 0, kPattern, 0x1C8);  // a length byte of 200
    EXPECT_EQ(pending().ms, 960u);
    call("vpad.VPADStopMotor", 0);
    r = pending();
    // A stop is itself a request, with strength 0, so that a running rumble gets replaced.
    EXPECT_TRUE(r.pending);
    EXPECT_EQ(r.strength, 0.0f);
    call("padscore.WPADControlMotor", 0, 1);  // no Pro Controller in this set-up
    EXPECT_FALSE(pending().pending);
    set_up(nullptr);
    // This call takes an on/off value and no pattern, and asks for a fixed 1000 ms.
    call("padscore.WPADControlMotor", 0, 1);
    r = pending();
    EXPECT_FLOAT_EQ(r.strength, 0.6f);
    EXPECT_EQ(r.ms, 1000u);
}

TEST(PadCallbacks, ConnectThenExtensionInOneRead) {
    set_up(nullptr);
    // Both thunks lead to the same function but have different addresses, which is how the order
    // of the calls is checked below.
    const uint32_t cb = make_guest_thunk(recording_callback);
    const uint32_t ext = make_guest_thunk(recording_callback);
    EXPECT_EQ(call("padscore.KPADSetConnectCallback", 0, cb), 0u);
    EXPECT_EQ(call("padscore.WPADSetExtensionCallback", 0, ext), 0u);
    // A callback is accepted for a channel without a controller, but it must not run: the read
    // below adds just two entries.
    EXPECT_EQ(call("padscore.WPADSetExtensionCallback", 1, 0x1234), 0u);
    EXPECT_TRUE(ran.empty());
    // The error pointer may be 0. This one read runs both callbacks, connect first.
    EXPECT_EQ(call("padscore.KPADReadEx", 0, kRecord, 1, 0), 1u);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0].target, cb);
    EXPECT_EQ(ran[0].r3, 0u);
    EXPECT_EQ(ran[0].r4, 0u);
    EXPECT_EQ(ran[1].target, ext);
    // The extension callback gets the same type, 31, that WPADProbe reports.
    EXPECT_EQ(ran[1].r4, 31u);
    call("padscore.KPADReadEx", 0, kRecord, 1, 0);
    EXPECT_EQ(ran.size(), 2u);  // the queue is empty again
    // Setting a callback returns the one it replaces, and 0 removes it.
    EXPECT_EQ(call("padscore.KPADSetConnectCallback", 0, 0), cb);
    EXPECT_EQ(call("padscore.WPADSetExtensionCallback", 0, 0), ext);
    // Info for the present controller, and a callback that a failing VPADRead runs when
    // there is no GamePad.
    EXPECT_EQ(call("padscore.WPADGetInfoAsync", 0, kInfo, cb), 0u);
    EXPECT_EQ(gmem()[kInfo + 0x14], 4);
    EXPECT_EQ(gmem()[kInfo + 0x15], 1);
    EXPECT_EQ(call("vpad.VPADRead", 0, kRecord, 1, 0), 0u);
    ASSERT_EQ(ran.size(), 3u);
    // The request succeeded this time, so r4 is 0 and not the -1 seen without a Pro Controller.
    EXPECT_EQ(ran[2].r4, 0u);
}

TEST(PadMisc, TouchPointLcdModeAndTheFullHandlerSet) {
    set_up("gamepad");
    put_be32(kRecord, 0x01020304);
    put_be32(kRecord + 4, 0x05060708);
    put_be32(kRecord + 8, 0);
    // r4 is the target and r5 the source; both words arrive unchanged.
    call("vpad.VPADGetTPCalibratedPoint", 0, kRecord + 8, kRecord);
    EXPECT_EQ(get_be32(kRecord + 8), 0x01020304u);
    EXPECT_EQ(get_be32(kRecord + 12), 0x05060708u);
    EXPECT_EQ(call("vpad.VPADGetLcdMode", 0, kType), 0u);
    EXPECT_EQ(get_be32(kType), 1u);
    for (const char* name : {"vpad.VPADInit", "vpad.VPADSetGyroZeroPlayParam", "padscore.KPADInitEx",
                             "padscore.KPADSetMplsZeroPlayParam", "padscore.WPADEnableURCC"}) {
        // Only looks the handlers up, without calling them.
        EXPECT_NE(find_hle(name), nullptr) << name;
    }
    EXPECT_EQ(call("padscore.KPADEnableDPD", 5), 0u);
}

}  // namespace
