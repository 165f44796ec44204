// Audio output: the WAV capture at its path and its header on every end of the run, the SDL device
// path (SDL's disk driver stands in for a device), TNRX_AUDIO, the voice log, and the
// audio thread with the game's frame callback. Each test sets the environment that
// init_ax_audio reads and runs in its own process: the device, the capture file and the
// header written at the end of the process belong to the process, opened once per run.
#include <gtest/gtest.h>
#include <signal.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "os/audio/ax_thread.h"
#include "os/thread/guest_exit.h"
#include "runtime/hle/hle_registry.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/write_faults.h"
#include "tests/os/audio_fixture/ax_env.h"

using namespace tnrx;

namespace {

using namespace tnrx::test;
namespace stdfs = std::filesystem;

// One folder per test process, removed at its end; a death test's child (a new process
// running the same test) finds the parent's folder in the environment.
std::string temp_path(const std::string& name) {
    static std::optional<TempFolder> own;
    static const stdfs::path dir = [] {
        if (const char* inherited = std::getenv("TNRX_AX_TEST_DIR")) return stdfs::path(inherited);
        own.emplace();
        setenv("TNRX_AX_TEST_DIR", own->path().c_str(), 1);
        return own->path();
    }();
    return (dir / name).string();
}

// A looping 1 kHz PCM16 sine on TV channels 0 and 1.
uint32_t start_tone(double ratio = 1.0) {
    put_pcm16_sine(kSamples, 32 * 100, 32.0, 12000);
    const uint32_t v = acquire_voice();
    set_offsets(v, 10, true, 0, 32 * 100 - 1, 0, kSamples);
    set_ratio(v, ratio);
    set_tv_mix(v, {{0, 32768}, {1, 32768}});
    call_r3("snd_core.AXSetVoiceState", v, 1);
    return v;
}

bool wait_for(const std::function<bool()>& done, int ms = 20000) {
    for (int i = 0; i < ms && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

std::vector<int16_t> wav_samples(const std::string& file) {
    std::vector<int16_t> out;
    for (size_t i = 44; i + 1 < file.size(); i += 2)
        out.push_back(int16_t(uint8_t(file[i]) | uint8_t(file[i + 1]) << 8));
    return out;
}

TEST(AxOutput, WavCaptureOf64FramesOfA1kHzTone) {
    if (!alone_in_process()) return;
    const std::string path = temp_path("tone.wav");
    setenv("TNRX_AUDIO_WAV", path.c_str(), 1);
    ax_env();
    start_tone();
    for (int f = 0; f < 64; ++f) tnrx::os::ax_mix_pass(gmem());
    // At its path, the header counting the frames, before the run ends.
    const std::string file = read_file(path);
    ASSERT_EQ(file.size(), 44u + 24576u);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(file, 4), 24612u);
    EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(file, 16), 16u);
    EXPECT_EQ(le32(file, 20), 1u | 2u << 16) << "PCM, two channels";
    EXPECT_EQ(le32(file, 24), 32000u);
    EXPECT_EQ(le32(file, 28), 128000u);
    EXPECT_EQ(le32(file, 32), 4u | 16u << 16) << "block align 4, 16 bits";
    EXPECT_EQ(file.substr(36, 4), "data");
    EXPECT_EQ(le32(file, 40), 24576u);
    const std::vector<int16_t> samples = wav_samples(file);
    EXPECT_NEAR(measured_frequency(samples, 0), 1000.0, 2.0);
    EXPECT_NEAR(measured_frequency(samples, 1), 1000.0, 2.0);

    // Frames after the last 64th wait for the next one, or for the end of the run.
    for (int f = 0; f < 36; ++f) tnrx::os::ax_mix_pass(gmem());
    EXPECT_EQ(read_file(path), file);
    tnrx::os::ax_finish_wav();
    const std::string ended = read_file(path);
    ASSERT_EQ(ended.size(), 44u + 100u * 384u);
    EXPECT_EQ(le32(ended, 4), 100u * 384u + 36u);
    EXPECT_EQ(le32(ended, 40), 100u * 384u);
    EXPECT_EQ(ended.substr(44, 24576), file.substr(44));
}

TEST(AxOutput, UnwritableWavPathRunsWithoutCapture) {
    if (!alone_in_process()) return;
    setenv("TNRX_AUDIO_WAV", "/nonexistent-folder/x.wav", 1);
    ax_env();
    EXPECT_EQ(tnrx::os::ax_output().ax_wav_file, nullptr);
    start_tone();
    tnrx::os::ax_mix_pass(gmem());
}

// A capture into a full, read-only or missing folder, or below a plain file: one line with
// the path and the reason (the folder is not made), the run goes on, and the folder keeps
// what it held, no temporary. On a full disk the capture has replaced the older one and
// holds what fitted.
class WavFaults : public testing::TestWithParam<WriteFaultCase> {};

TEST_P(WavFaults, ACaptureThatCannotBeWrittenIsToldOnceAndLeavesNothing) {
    if (!alone_in_process()) return;
    TempFolder tmp;
    WriteFaultFolder f;
    if (!f.prepare(GetParam().fault, tmp.path(), {{"sound.wav", "an older capture"}}))
        GTEST_SKIP() << "no mount namespace here";
    setenv("TNRX_AUDIO_WAV", f.target("sound.wav").c_str(), 1);
    testing::internal::CaptureStderr();
    ax_env();
    start_tone();
    for (int frame = 0; frame < 200; ++frame) tnrx::os::ax_mix_pass(gmem());
    tnrx::os::ax_finish_wav();
    tnrx::os::ax_finish_wav();  // the end of the process may come again
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "audio: cannot write " + f.reason("sound.wav", false) + "\n");
    if (GetParam().fault == WriteFault::full_disk) {
        const std::string kept = read_file((f.folder() / "sound.wav").string());
        EXPECT_EQ(kept.substr(0, 4), "RIFF");
        // Put back, so that the check below covers the rest of the folder.
        std::ofstream(f.folder() / "sound.wav") << "an older capture";
    }
    EXPECT_TRUE(f.untouched()) << f.listing();
}
INSTANTIATE_TEST_SUITE_P(Faults, WavFaults, testing::ValuesIn(kWriteFaults), write_fault_name);

// The header must describe the data whatever ends the run, not only every 64th frame.
TEST(AxOutputDeathTest, WavHeaderIsRewrittenWhenTheProcessEnds) {
    if (!alone_in_process()) return;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = temp_path("end.wav");
    EXPECT_EXIT(
        {
            setenv("TNRX_AUDIO_WAV", path.c_str(), 1);
            ax_env();
            start_tone();
            for (int f = 0; f < 10; ++f) tnrx::os::ax_mix_pass(gmem());
            tnrx::os::end_process(0);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string file = read_file(path);
    ASSERT_EQ(file.size(), 44u + 3840u);
    EXPECT_EQ(le32(file, 4), 3840u + 36u);
    EXPECT_EQ(le32(file, 40), 3840u);
}

// A run killed outright (no end hooks) leaves the capture at its path up to its last 64th
// frame, its header counting exactly those bytes.
TEST(AxOutputDeathTest, AKilledRunLeavesAWavWhoseHeaderMatchesItsLength) {
    if (!alone_in_process()) return;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = temp_path("killed.wav");
    EXPECT_EXIT(
        {
            setenv("TNRX_AUDIO_WAV", path.c_str(), 1);
            ax_env();
            start_tone();
            for (int f = 0; f < 150; ++f) tnrx::os::ax_mix_pass(gmem());
            ::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    const std::string file = read_file(path);
    ASSERT_EQ(file.size(), 44u + 128u * 384u);
    EXPECT_EQ(le32(file, 4), 128u * 384u + 36u);
    EXPECT_EQ(le32(file, 40), 128u * 384u);
    EXPECT_NEAR(measured_frequency(wav_samples(file), 0), 1000.0, 2.0);
}

void callback_exits(GuestContext*, uint8_t*) { throw tnrx::os::GuestExit{5}; }

// A guest exit in the frame callback, on the audio thread, ends the run with the guest's
// code as on a guest thread, and the capture is completed.
TEST(AxOutputDeathTest, GuestExitInTheFrameCallbackEndsTheRun) {
    if (!alone_in_process()) return;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = temp_path("exit.wav");
    EXPECT_EXIT(
        {
            setenv("TNRX_AUDIO_WAV", path.c_str(), 1);
            ax_env();
            start_tone();
            call_r3("snd_core.AXRegisterFrameCallback", make_guest_thunk(callback_exits));
            call_r3("snd_core.AXInit");
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::exit(9);
        },
        ::testing::ExitedWithCode(5), "guest thread [0-9A-F]{8} called exit\\(5\\)");
    const std::string file = read_file(path);
    ASSERT_EQ(file.size(), 44u + 384u);
    EXPECT_EQ(le32(file, 40), 384u);
}

std::atomic<int> callbacks{0};
std::atomic<int> active{0};
std::atomic<int> most_active{0};
std::atomic<uint32_t> callback_r1{0};
std::atomic<uint32_t> callback_r3{1};

void counting_callback(GuestContext* ctx, uint8_t*) {
    callback_r1 = ctx->r[1];
    callback_r3 = ctx->r[3];
    const int now = ++active;
    int seen = most_active.load();
    while (now > seen && !most_active.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    --active;
    ++callbacks;
}

void callback_exits_thread(GuestContext*, uint8_t*) {
    ++callbacks;
    tnrx::os::exit_guest_thread(1);
}

TEST(AxOutput, AudioThreadCallsTheFrameCallbackOnAFreshContext) {
    if (!alone_in_process()) return;
    ax_env();
    call_r3("snd_core.AXRegisterFrameCallback", make_guest_thunk(counting_callback));
    call_r3("snd_core.AXInit");
    ASSERT_TRUE(wait_for([] { return callbacks >= 20; }));
    EXPECT_EQ(callback_r1.load(), 0x63FEFFE0u);
    EXPECT_EQ(callback_r3.load(), 0u);
    call_r3("snd_core.AXQuit");
}

TEST(AxOutput, OSExitThreadInTheCallbackEndsOnlyThatCall) {
    if (!alone_in_process()) return;
    ax_env();
    call_r3("snd_core.AXRegisterFrameCallback", make_guest_thunk(callback_exits_thread));
    call_r3("snd_core.AXInit");
    EXPECT_TRUE(wait_for([] { return callbacks >= 5; })) << "the audio thread goes on";
    call_r3("snd_core.AXQuit");
}

TEST(AxOutput, InitSoonAfterQuitNeverRunsTwoMixers) {
    if (!alone_in_process()) return;
    ax_env();
    call_r3("snd_core.AXRegisterFrameCallback", make_guest_thunk(counting_callback));
    for (int i = 0; i < 40; ++i) {
        call_r3("snd_core.AXInit");
        call_r3("snd_core.AXInit");  // already running: nothing more
        std::this_thread::sleep_for(std::chrono::microseconds(1500));
        call_r3("snd_core.AXQuit");
    }
    call_r3("snd_core.AXInit");
    ASSERT_TRUE(wait_for([] { return callbacks >= 60; }));
    call_r3("snd_core.AXQuit");
    EXPECT_EQ(most_active.load(), 1);
}

// Guest threads change voices while the audio thread mixes them (the ThreadSanitizer
// build of this program checks that every shared access is ordered by the voice lock).
TEST(AxOutput, HandlersAndTheMixerShareTheVoicesUnderTheLock) {
    if (!alone_in_process()) return;
    ax_env();
    put_pcm16_sine(kSamples, 3200, 32.0, 8000);
    call_r3("snd_core.AXRegisterFrameCallback", make_guest_thunk(counting_callback));
    call_r3("snd_core.AXInit");
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 300; ++i) {
                const uint32_t v = acquire_voice();
                if (v == 0) continue;
                const uint32_t record = kRecords + 0x800 + 0x40 * t;
                put_be16(record, 10);
                put_be16(record + 2, 1);
                put_be32(record + 4, 0);
                put_be32(record + 8, 3199);
                put_be32(record + 12, uint32_t(i));
                put_be32(record + 16, kSamples);
                call_r3("snd_core.AXUserBegin");
                call_r3("snd_core.AXSetVoiceOffsets", v, record);
                GuestContext ctx{};
                ctx.r[3] = v;
                ctx.f[1].ps0 = 0.5 + 0.01 * i;
                call_hle("snd_core.AXSetVoiceSrcRatio", ctx);
                call_r3("snd_core.AXSetVoiceState", v, 1);
                call_r3("snd_core.AXUserEnd");
                if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                call_r3("snd_core.AXGetVoiceOffsets", v, record + 0x20);
                call_r3("snd_core.AXFreeVoice", v);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_TRUE(wait_for([] { return callbacks >= 5; }));
    call_r3("snd_core.AXQuit");
}

TEST(AxOutput, VoiceLogReportsEndedStoppedAndFreedVoices) {
    if (!alone_in_process()) return;
    setenv("TNRX_AX_LOG", "1", 1);
    ax_env();
    for (int i = 0; i < 4; ++i) put_be16(kSamples + 2 * i, uint16_t(i == 2 ? -1000 : 500));
    const uint32_t v = acquire_voice();
    set_offsets(v, 10, false, 0, 3, 0, kSamples);
    call_r3("snd_core.AXSetVoiceSrcType", v, 0);
    set_tv_mix(v, {{0, 32768}});
    put_be16(kRecords + 0x100 + 4, 16384);  // channel 0 bus 1
    call_r3("snd_core.AXSetVoiceDeviceMix", v, 0, 0, kRecords + 0x100);
    const uint32_t w = acquire_voice();
    call_r3("snd_core.AXSetVoiceState", w, 1);  // never mixed: no line
    call_r3("snd_core.AXSetVoiceState", w, 0);
    call_r3("snd_core.AXSetVoiceState", v, 1);
    testing::internal::CaptureStdout();
    float channels[6][tnrx::os::kAxFrameSamples];
    tnrx::os::ax_mix_voices(gmem(), channels, true);  // plays 4 samples and ends
    set_offsets(v, 10, true, 0, 3, 0, kSamples);
    call_r3("snd_core.AXSetVoiceState", v, 1);
    tnrx::os::ax_mix_voices(gmem(), channels, true);
    call_r3("snd_core.AXSetVoiceState", v, 0);
    call_r3("snd_core.AXSetVoiceState", v, 1);
    tnrx::os::ax_mix_voices(gmem(), channels, true);
    tnrx::os::ax_mix_voices(gmem(), channels, true);
    call_r3("snd_core.AXFreeVoice", v);
    const std::string out = testing::internal::GetCapturedStdout();
    std::string expected;
    for (const char* line : {"ended after 1", "stopped after 1", "freed after 2"}) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "ax: voice  0 %s frames: data %08X type 10 ve 1.000+0.00000 tv0 "
                      "1.000+0.00000 aux1.0 0.500 peak 1000\n",
                      line, kSamples);
        expected += text;
    }
    EXPECT_EQ(out, expected);
}

// SDL's disk driver writes what the device plays into a file: the same bytes as the
// capture, between the silence before the first frame and after the last.
TEST(AxOutput, SdlDevicePlaysTheSameSamplesAsTheCapture) {
    if (!alone_in_process()) return;
    const std::string wav = temp_path("sdl.wav");
    const std::string raw = temp_path("sdl.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    setenv("TNRX_AUDIO_WAV", wav.c_str(), 1);
    ax_env(true);
    ASSERT_NE(tnrx::os::ax_output().ax_stream, 0u);
    start_tone(0.75);
    // The device waits until all 64 frames are queued: mixed slower than it plays (a
    // loaded machine, the sanitizer build), it would play silence in the middle of them.
    SDL_PauseAudioDevice(tnrx::os::ax_output().ax_stream, 1);
    for (int f = 0; f < 64; ++f) tnrx::os::ax_mix_pass(gmem());
    SDL_PauseAudioDevice(tnrx::os::ax_output().ax_stream, 0);
    ASSERT_TRUE(wait_for([] { return tnrx::os::ax_queued_bytes() == 0; }));
    SDL_CloseAudioDevice(tnrx::os::ax_output().ax_stream);  // flushes the driver's file
    tnrx::os::ax_finish_wav();
    const std::string captured = read_file(wav).substr(44);
    const std::string played = read_file(raw);
    ASSERT_EQ(captured.size(), 24576u);
    EXPECT_NE(played.find(captured), std::string::npos)
        << "played " << played.size() << " bytes without the captured run in them";
}

class AxAudioSwitch : public ::testing::TestWithParam<const char*> {};

TEST_P(AxAudioSwitch, OnlyExactlyZeroSilencesTheDevice) {
    if (!alone_in_process()) return;
    const std::string raw = temp_path("switch.raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    setenv("TNRX_AUDIO", GetParam(), 1);
    ax_env(true);
    const bool silent = std::string(GetParam()) == "0";
    EXPECT_EQ(tnrx::os::ax_output().ax_stream == 0, silent);
    EXPECT_EQ(stdfs::exists(raw), !silent);
}
INSTANTIATE_TEST_SUITE_P(Values, AxAudioSwitch, ::testing::Values("0", "00", "1"));

SDL_AudioDeviceID g_held = 0;  // the device another part of the program holds

// SDL's dummy driver has one device, as some real back ends do: when another part of the
// program holds it, the game's output asks it to give the device up and then opens.
TEST(AxOutput, TheHolderOfTheOnlyDeviceGivesItUpForTheGame) {
    // An earlier test of this process may have audio up on another driver.
    if (tnrx::os::ax_output().ax_stream != 0) {
        SDL_CloseAudioDevice(tnrx::os::ax_output().ax_stream);
        tnrx::os::ax_output().ax_stream = 0;
    }
    while (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    SDL_AudioSpec wanted{};
    wanted.freq = 48000;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = 1024;
    g_held = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    ASSERT_NE(g_held, 0u) << SDL_GetError();
    tnrx::os::set_audio_device_yield(nullptr);
    EXPECT_EQ(tnrx::os::open_game_audio_device(), 0u) << "the driver has more than one device";
    tnrx::os::set_audio_device_yield([] {
        SDL_CloseAudioDevice(g_held);
        g_held = 0;
        return true;
    });
    const SDL_AudioDeviceID game = tnrx::os::open_game_audio_device();
    EXPECT_NE(game, 0u) << SDL_GetError();
    EXPECT_EQ(g_held, 0u);
    tnrx::os::set_audio_device_yield(nullptr);
    if (game != 0) SDL_CloseAudioDevice(game);
    if (g_held != 0) SDL_CloseAudioDevice(g_held);
}

TEST(AxOutput, HeadlessRunHasNoDevice) {
    if (!alone_in_process()) return;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", temp_path("headless.raw").c_str(), 1);
    ax_env(false);
    EXPECT_EQ(tnrx::os::ax_output().ax_stream, 0u);
}

}  // namespace
