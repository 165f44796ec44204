// The snd_core handlers: voice acquisition, the setters and their limits, the guest
// voice record, the voice lock and the snd_user names.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "os/audio/ax_handlers.h"
#include "tests/fixtures/fixture_tables.h"
#include "tests/os/audio_fixture/ax_env.h"

using namespace tnrx;

namespace {

using namespace tnrx::test;
using tnrx::os::ax_voice_state;

// Checks the sound handlers by calling them by name, as the guest would, and then looking at both
// sides of the result: the host's voice state and the big-endian bytes in guest memory. A typical
// test acquires a voice, writes an argument record at kRecords, calls one setter and compares the
// fields it filled. The voice table, its lock and guest memory are shared by the tests, so the
// fixture renews the voices before each one. The later tests cover the names that have handlers,
// the lock between two threads, and records that run past the end of the address space.
class AxVoices : public ::testing::Test {
protected:
    // The tests count on a table with no voice in use: the first acquire is expected to return the
    // first record of the block.
    void SetUp() override { fresh_ax_voices(); }
};

TEST_F(AxVoices, AcquireTakesTheLowestFreeVoiceAndFillsItsGuestRecord) {
    std::vector<uint32_t> voices;
    for (int i = 0; i < 96; ++i) voices.push_back(acquire_voice());
    EXPECT_EQ(voices[0], ax_voice_state().ax_voice_block);
    // Records are 88 bytes apart, so the last of the 96 starts at 95 * 88 = 8360.
    EXPECT_EQ(voices[95], ax_voice_state().ax_voice_block + 95 * 88);
    EXPECT_EQ(acquire_voice(), 0u) << "all 96 in use";

    put_be32(voices[5] + 0x30, 0xDEADBEEF);  // stale bytes of the record are cleared
    call_r3("snd_core.AXFreeVoice", voices[5]);
    // Voice 5 is the only free one here, so it must come back, at 5 * 88 = 440. The record then
    // holds the index at 0 and the three arguments from 0x1C on.
    EXPECT_EQ(call_r3("snd_core.AXAcquireVoice", 7, 8, 9), ax_voice_state().ax_voice_block + 440);
    EXPECT_EQ(get_be32(ax_voice_state().ax_voice_block + 440), 5u);
    EXPECT_EQ(get_be32(ax_voice_state().ax_voice_block + 440 + 0x1C), 7u);
    EXPECT_EQ(get_be32(ax_voice_state().ax_voice_block + 440 + 0x20), 8u);
    EXPECT_EQ(get_be32(ax_voice_state().ax_voice_block + 440 + 0x24), 9u);
    EXPECT_EQ(get_be32(ax_voice_state().ax_voice_block + 440 + 0x30), 0u);
}

TEST_F(AxVoices, SrcRatioIsLimitedAndNaNGivesZero) {
    const uint32_t v = acquire_voice();
    const struct {
        double ratio;
        // The ratio is stored as 16.16 fixed point: 0.5 * 65536 = 0x8000, and the upper limit 8.0
        // is 0x80000.
        uint32_t stored;
    } cases[] = {{9.0, 0x80000},
                 {-1.0, 0},
                 {0.5, 0x8000},
                 {1.0, 0x10000},
                 {std::numeric_limits<double>::quiet_NaN(), 0},
                 {8.0, 0x80000},
                 {std::numeric_limits<double>::infinity(), 0x80000}};
    for (const auto& c : cases) {
        // A value that no case expects, so the rows that give 0 pass only if the handler stored
        // it.
        host_voice(v).ratio = 0x1234;
        GuestContext ctx{};
        ctx.r[3] = v;
        // The ratio is a floating-point argument and travels in f1, so the context is filled by
        // hand.
        ctx.f[1].ps0 = c.ratio;
        call_hle("snd_core.AXSetVoiceSrcRatio", ctx);
        EXPECT_EQ(host_voice(v).ratio, c.stored) << c.ratio;
        EXPECT_EQ(ctx.r[3], 0u);
    }
    // 96 * 88 = 8448 is the first address after the last record.
    EXPECT_EQ(call_r3("snd_core.AXSetVoiceSrcRatio", ax_voice_state().ax_voice_block + 8448), 0u)
        << "not a voice";

    // The record form holds a 32-bit ratio and then a 16-bit phase; 0x90000 is 9.0 and meets the
    // same limit of 8.0.
    put_be32(kRecords, 0x90000);
    put_be16(kRecords + 4, 0x4000);
    call_r3("snd_core.AXSetVoiceSrc", v, kRecords);
    EXPECT_EQ(host_voice(v).ratio, 0x80000u);
    EXPECT_EQ(host_voice(v).phase, 0x4000u);
}

TEST_F(AxVoices, DeviceMixTakesOnlyTvOrGamePadWithDeviceIdZero) {
    const uint32_t v = acquire_voice();
    // 96 bytes are 24 entries of volume and delta, six channels of four buses. Channel 5 bus 3 is
    // entry 5 * 4 + 3 = 23, at byte 92.
    for (uint32_t k = 0; k < 96; k += 4) {
        put_be16(kRecords + k, 16384);
        put_be16(kRecords + k + 2, uint16_t(-64));
    }
    // A refused device or id also returns 0, so only the untouched mix shows that the call was
    // ignored.
    EXPECT_EQ(call_r3("snd_core.AXSetVoiceDeviceMix", v, 2, 0, kRecords), 0u);
    EXPECT_EQ(call_r3("snd_core.AXSetVoiceDeviceMix", v, 0, 1, kRecords), 0u);
    EXPECT_EQ(host_voice(v).tv_mix[3][2].volume, 0.0f);
    EXPECT_EQ(host_voice(v).drc_mix[0].volume, 0.0f);

    EXPECT_EQ(call_r3("snd_core.AXSetVoiceDeviceMix", v, 0, 0, kRecords), 0u);
    EXPECT_EQ(host_voice(v).tv_mix[3][2].volume, 0.5f);
    EXPECT_EQ(host_voice(v).tv_mix[5][3].delta, -64.0f / 32768);
    EXPECT_EQ(host_voice(v).drc_mix[0].volume, 0.0f);
    call_r3("snd_core.AXSetVoiceDeviceMix", v, 1, 0, kRecords);
    EXPECT_EQ(host_voice(v).drc_mix[1].volume, 0.5f);
}

TEST_F(AxVoices, OffsetsRoundTripAndMirrorIntoTheGuestRecord) {
    const uint32_t v = acquire_voice();
    put_be16(kRecords, 10);
    // The low byte of this flag is zero: a handler that kept only eight bits would lose the loop.
    put_be16(kRecords + 2, 0x0100);
    put_be32(kRecords + 4, 11);
    put_be32(kRecords + 8, 12);
    put_be32(kRecords + 12, 13);
    put_be32(kRecords + 16, 0x12345678);
    call_r3("snd_core.AXSetVoiceOffsets", v, kRecords);
    EXPECT_EQ(host_voice(v).loop, 1);
    // The mirror at 0x34 has the same 20-byte layout as the argument record.
    EXPECT_EQ(get_be16(v + 0x34), 10);
    EXPECT_EQ(get_be16(v + 0x36), 1);
    EXPECT_EQ(get_be32(v + 0x38), 11u);
    EXPECT_EQ(get_be32(v + 0x3C), 12u);
    EXPECT_EQ(get_be32(v + 0x40), 13u);
    EXPECT_EQ(get_be32(v + 0x44), 0x12345678u);

    call_r3("snd_core.AXGetVoiceOffsets", v, kRecords + 0x40);
    EXPECT_EQ(get_be16(kRecords + 0x42), 1) << "loop flag written as 1";
    EXPECT_EQ(get_be32(kRecords + 0x50), 0x12345678u);
    // This address is no voice. The earlier call left data in these bytes, so the zeros must have
    // been written by this one.
    call_r3("snd_core.AXGetVoiceOffsets", 0x1234, kRecords + 0x40);
    for (uint32_t k = 0; k < 20; ++k) EXPECT_EQ(gmem()[kRecords + 0x40 + k], 0) << k;
}

TEST_F(AxVoices, StartingAPlayingVoiceKeepsItsCounters) {
    const uint32_t v = acquire_voice();
    call_r3("snd_core.AXSetVoiceState", v, 1);
    EXPECT_EQ(get_be32(v + 4), 1u);
    // A marker: starting a voice that already plays must leave it, while a start after a stop sets
    // it back to 0.
    host_voice(v).frames = 9;
    call_r3("snd_core.AXSetVoiceState", v, 0x10001);  // low half 1
    EXPECT_EQ(host_voice(v).frames, 9u);
    call_r3("snd_core.AXSetVoiceState", v, 0x10000);  // low half 0 stops
    EXPECT_EQ(get_be32(v + 4), 0u);
    call_r3("snd_core.AXSetVoiceState", v, 1);
    EXPECT_EQ(host_voice(v).frames, 0u);
}

TEST_F(AxVoices, SettersReadTheirGuestRecords) {
    const uint32_t v = acquire_voice();
    for (int k = 0; k < 16; ++k) put_be16(kRecords + 2 * k, uint16_t(int16_t(-100 * k)));
    put_be16(kRecords + 0x22, 0x35);
    put_be16(kRecords + 0x24, uint16_t(-7));
    put_be16(kRecords + 0x26, 8);
    call_r3("snd_core.AXSetVoiceAdpcm", v, kRecords);
    EXPECT_EQ(host_voice(v).adpcm_coefs[15], -1500);
    EXPECT_EQ(host_voice(v).pred_scale, 0x35);
    EXPECT_EQ(host_voice(v).history1, -7);
    EXPECT_EQ(host_voice(v).history2, 8);

    put_be16(kRecords, 0x21);
    put_be16(kRecords + 2, uint16_t(-300));
    put_be16(kRecords + 4, 400);
    call_r3("snd_core.AXSetVoiceAdpcmLoop", v, kRecords);
    EXPECT_EQ(host_voice(v).loop_pred_scale, 0x21);
    EXPECT_EQ(host_voice(v).loop_history1, -300);
    EXPECT_EQ(host_voice(v).loop_history2, 400);

    // The volume is unsigned: 49152 / 32768 = 1.5, where a signed reading would give -0.5. The
    // delta after it is signed.
    put_be16(kRecords, 49152);
    put_be16(kRecords + 2, uint16_t(-16));
    call_r3("snd_core.AXSetVoiceVe", v, kRecords);
    EXPECT_EQ(host_voice(v).volume, 1.5f);
    EXPECT_EQ(host_voice(v).volume_delta, -16.0f / 32768);

    put_be16(kRecords, 2);
    put_be16(kRecords + 2, uint16_t(-5));
    // Filter coefficients are divided by 32767, not 32768, so these two give exactly 1 and -1.
    put_be16(kRecords + 4, 32767);
    put_be16(kRecords + 6, uint16_t(-32767));
    call_r3("snd_core.AXSetVoiceLpf", v, kRecords);
    EXPECT_EQ(host_voice(v).lpf_on, 1);
    EXPECT_EQ(host_voice(v).lpf_history, -5.0f);
    EXPECT_EQ(host_voice(v).lpf_a0, 1.0f);
    EXPECT_EQ(host_voice(v).lpf_b0, -1.0f);
    call_r3("snd_core.AXSetVoiceLpfCoefs", v, 0xFFFF0000u, 0x00017FFF);  // low halves 0, 32767
    EXPECT_EQ(host_voice(v).lpf_a0, 0.0f);
    EXPECT_EQ(host_voice(v).lpf_b0, 1.0f);
    EXPECT_EQ(host_voice(v).lpf_on, 1) << "coefficients leave the switch alone";

    // The low half is zero here and the switch still goes on, unlike AXSetVoiceState, which looks
    // at the low half only.
    call_r3("snd_core.AXSetVoiceSrcType", v, 0x10000);
    EXPECT_EQ(host_voice(v).src_on, 1) << "whole word";
    call_r3("snd_core.AXSetVoiceSrcType", v, 0);
    EXPECT_EQ(host_voice(v).src_on, 0);
    call_r3("snd_core.AXSetVoiceType", v, 0x10001);
    EXPECT_EQ(host_voice(v).type, 1);
}

TEST_F(AxVoices, LpfCoefficientsForKnownCutoffs) {
    const struct {
        uint32_t cutoff;
        // In each row a0 and b0 add up to 32767 in 16 bits: 27145 + 5622, and 0xFFFF + 0x8000
        // wraps to 0x7FFF. The third row shows that the cutoff's upper half is ignored.
        uint16_t a0, b0;
    } cases[] = {{16000, 27145, 5622}, {0, 0xFFFF, 0x8000}, {0x10000 + 16000, 27145, 5622}};
    for (const auto& c : cases) {
        // Clears both results, so a row cannot pass on what the row before it left.
        put_be32(kRecords, 0);
        EXPECT_EQ(call_r3("snd_core.AXComputeLpfCoefs", c.cutoff, kRecords, kRecords + 2), c.cutoff);
        EXPECT_EQ(get_be16(kRecords), c.a0) << c.cutoff;
        EXPECT_EQ(get_be16(kRecords + 2), c.b0) << c.cutoff;
    }
    call_r3("snd_core.AXComputeLpfCoefs", 100, 0, 0);  // null destinations are skipped
}

TEST_F(AxVoices, FrameCallbackRegistrationReturnsThePreviousOne) {
    EXPECT_EQ(call_r3("snd_core.AXRegisterFrameCallback", 0x02000000), 0u);
    EXPECT_EQ(call_r3("snd_core.AXRegisterFrameCallback", 0), 0x02000000u);
}

TEST_F(AxVoices, OutPointerQueriesStoreZero) {
    put_be32(kRecords, 5);
    put_be32(kRecords + 4, 6);
    put_be32(kRecords + 8, 7);
    EXPECT_EQ(call_r3("snd_core.AXGetAuxCallback", 9, 9, 9, kRecords), 0u);
    EXPECT_EQ(get_be32(kRecords), 0u);
    GuestContext ctx{};
    // The query has two out pointers, in r6 and r7. The call above covers r6; this one sets r7
    // alone.
    ctx.r[7] = kRecords + 4;
    call_hle("snd_core.AXGetAuxCallback", ctx);
    EXPECT_EQ(get_be32(kRecords + 4), 0u);
    EXPECT_EQ(call_r3("snd_core.AXGetDeviceMode", 0, kRecords + 8), 0u);
    EXPECT_EQ(get_be32(kRecords + 8), 0u);
}

TEST_F(AxVoices, SndUserEffectNames) {
    const std::vector<std::string> names = tnrx::os::snd_user_effect_names();
    ASSERT_EQ(names.size(), 46u);
    EXPECT_EQ(names.front(), "snd_user.AXFXMultiChReverbInit");
    EXPECT_EQ(names.back(), "snd_user.AXFXSetHooks");
    // Init and SettingsUpdate answer 1, while Callback and Shutdown leave the argument in r3.
    EXPECT_EQ(call_r3("snd_user.AXFXReverbStdExpInitDpl2", 77), 1u);
    EXPECT_EQ(call_r3("snd_user.AXFXReverbStdExpCallbackDpl2", 77), 77u);
    EXPECT_EQ(call_r3("snd_user.AXFXMultiChReverbSettingsUpdate", 77), 1u);
    EXPECT_EQ(call_r3("snd_user.AXFXReverbHiExpShutdown", 77), 77u);
    EXPECT_EQ(find_hle("snd_user.AXFXReverbHiDpl2Init"), nullptr);
}

TEST_F(AxVoices, EverySoundImportOfTheGameHasAHandler) {
    int sound_imports = 0;
    for (const tnrx::fixture::FixtureImport& row : tnrx::fixture::fixture_imports) {
        const std::string name = row.name;
        if (name.rfind("snd_core.", 0) != 0 && name.rfind("snd_user.", 0) != 0) continue;
        ++sound_imports;
        EXPECT_NE(find_hle(row.name), nullptr) << name;
    }
    // The count keeps the loop from passing without having checked anything, should the prefixes
    // match no row.
    EXPECT_EQ(sound_imports, 74);
}

// AXUserEnd without AXUserBegin on the calling thread must not release the lock that
// another thread holds through AXUserBegin.
TEST_F(AxVoices, UnpairedUserEndLeavesAnotherThreadsLockHeld) {
    // Orders the two threads: 1 means the holder has the lock, 2 that this thread has done its
    // checks, 3 that the lock is released.
    std::atomic<int> step{0};
    std::thread holder([&] {
        EXPECT_EQ(call_r3("snd_core.AXUserBegin"), 1u);
        step = 1;
        while (step != 2) std::this_thread::yield();
        EXPECT_EQ(call_r3("snd_core.AXUserEnd"), 0u);
        step = 3;
    });
    while (step != 1) std::this_thread::yield();
    EXPECT_EQ(call_r3("snd_core.AXUserEnd", 5), 0u);
    // Tried from this thread, which does not own the lock, so it fails as long as the holder still
    // has it.
    EXPECT_FALSE(tnrx::os::ax_voice_state().ax_voice_mutex.try_lock());
    step = 2;
    holder.join();
    // After the join nobody should hold the lock. It is released again at once, so the next test
    // does not find it taken.
    ASSERT_TRUE(tnrx::os::ax_voice_state().ax_voice_mutex.try_lock());
    tnrx::os::ax_voice_state().ax_voice_mutex.unlock();
}

using AxVoicesDeathTest = AxVoices;

TEST_F(AxVoicesDeathTest, GuestRecordsPastTheAddressSpaceAreGuestMemoryFaults) {
    // In this style the child process runs the test again from its start, so it acquires its own
    // voice before the faulting call.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const uint32_t v = acquire_voice();
    // Only 16 bytes remain from this address, and the record needs 20: its last word lies past the
    // end.
    EXPECT_EXIT(call_r3("snd_core.AXSetVoiceOffsets", v, 0xFFFFFFF0u), ::testing::ExitedWithCode(3),
                "guest memory fault: AXSetVoiceOffsets");
    // The 32 bytes left hold just the 16 coefficients; the fields from 0x22 on lie past the end.
    EXPECT_EXIT(call_r3("snd_core.AXSetVoiceAdpcm", v, 0xFFFFFFE0u), ::testing::ExitedWithCode(3),
                "guest memory fault: AXSetVoiceAdpcm");
}

}  // namespace
