// The six interface sounds: sample counts, envelopes and note boundaries as a table, and
// playback through SDL's disk audio driver, where a new sound cuts the one still queued.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "boot/ui/ui_sounds.h"
#include "tests/fixtures/temp_folder.h"

using namespace tnrx::boot::ui;

namespace {

struct SoundCase {
    UiSound sound;
    std::vector<size_t> note_samples;  // samples of each note
    float gain;
};

const SoundCase kCases[] = {
    {UiSound::tick, {1680}, 0.10f},
    {UiSound::open, {2400, 4320}, 0.16f},
    {UiSound::back, {2400, 4320}, 0.16f},
    {UiSound::switch_page, {1920}, 0.12f},
    {UiSound::confirm, {2880, 2880, 6720}, 0.16f},
    {UiSound::key, {1200}, 0.08f},
};

TEST(UiSounds, SampleCountsEnvelopesAndNoteBoundaries) {
    for (const SoundCase& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.sound));
        std::vector<float> samples;
        synth_ui_sounds(samples, ui_sound_notes(c.sound), ui_sound_gain(c.sound));
        EXPECT_FLOAT_EQ(ui_sound_gain(c.sound), c.gain);
        size_t total = 0;
        for (size_t n : c.note_samples) total += n;
        ASSERT_EQ(samples.size(), total);
        size_t start = 0;
        for (size_t k = 0; k < c.note_samples.size(); ++k) {
            const ToneNote note = ui_sound_notes(c.sound)[k];
            // Each note starts its own envelope at silence.
            EXPECT_EQ(samples[start], 0.0f);
            // 2.5 ms in, the attack is over: the envelope is the decay times the gain.
            const float t = 120.0f / 48000.0f;
            const float wave = std::sin(2.0f * 3.14159265f * note.frequency * t) +
                               0.25f * std::sin(4.0f * 3.14159265f * note.frequency * t);
            EXPECT_NEAR(samples[start + 120], std::exp(-5.0f * t / note.duration) * c.gain * wave, 1e-4f);
            // Halfway through the attack the envelope is half as strong.
            const float th = 60.0f / 48000.0f;
            const float wave_h = std::sin(2.0f * 3.14159265f * note.frequency * th) +
                                 0.25f * std::sin(4.0f * 3.14159265f * note.frequency * th);
            EXPECT_NEAR(samples[start + 60], std::exp(-5.0f * th / note.duration) * 0.5f * c.gain * wave_h,
                        1e-4f);
            // Never louder than the gain allows (1.25 x gain).
            for (size_t i = start; i < start + c.note_samples[k]; ++i)
                ASSERT_LE(std::fabs(samples[i]), 1.25f * c.gain);
            start += c.note_samples[k];
        }
    }
    // A note too short for one sample adds nothing; appending keeps what was there.
    std::vector<float> samples = {1.0f};
    const ToneNote none[] = {{1000.0f, 0.00001f}, {1000.0f, 0.0f}};
    synth_ui_sounds(samples, none, 0.5f);
    EXPECT_EQ(samples.size(), 1u);
}

std::vector<float> read_floats(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// Index of the first occurrence of needle in hay, or npos.
size_t find_run(const std::vector<float>& hay, const std::vector<float>& needle) {
    if (needle.empty() || hay.size() < needle.size()) return std::string::npos;
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i)
        if (std::equal(needle.begin(), needle.end(), hay.begin() + std::ptrdiff_t(i))) return i;
    return std::string::npos;
}

TEST(UiSounds, DiskDriverPlaysTheSamplesAndANewSoundCutsTheOld) {
    TempFolder dir;
    const std::filesystem::path file = dir / "out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    ASSERT_TRUE(open_ui_sounds());
    const std::vector<float>& confirm = ui_sound_samples(UiSound::confirm);
    const std::vector<float>& tick = ui_sound_samples(UiSound::tick);
    ASSERT_EQ(confirm.size(), 12480u);
    ASSERT_EQ(tick.size(), 1680u);
    play_ui_sound(UiSound::confirm);
    // Cut it once the device has taken its first samples (it lasts 260 ms).
    for (int i = 0; i < 400 && ui_sound_queued_samples() + 2048 > confirm.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_LT(ui_sound_queued_samples(), confirm.size());
    play_ui_sound(UiSound::tick);
    for (int i = 0; i < 400 && ui_sound_queued_samples() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the device's last buffer
    close_ui_sounds();
    play_ui_sound(UiSound::tick);  // closed: nothing happens

    const std::vector<float> written = read_floats(file);
    const size_t at = find_run(written, tick);
    ASSERT_NE(at, std::string::npos) << "the tick was not written whole";
    // The confirm began (its first notes were written) but was cut: never written whole.
    const std::vector<float> confirm_start(confirm.begin(), confirm.begin() + 1024);
    const size_t confirm_at = find_run(written, confirm_start);
    ASSERT_NE(confirm_at, std::string::npos);
    EXPECT_LT(confirm_at, at);
    EXPECT_EQ(find_run(written, confirm), std::string::npos);
    // After the tick only silence.
    for (size_t i = at + tick.size(); i < written.size(); ++i) ASSERT_EQ(written[i], 0.0f) << i;
}

// Yielding the device to the game: once, with a line saying so; sounds are skipped after.
TEST(UiSounds, TheDeviceIsYieldedOnceAndLaterSoundsAreSkipped) {
    TempFolder dir;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str(), 1);
    ASSERT_TRUE(open_ui_sounds());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(yield_ui_sounds());
    EXPECT_FALSE(yield_ui_sounds());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "launcher: sound device given to the game (interface sounds off)\n");
    play_ui_sound(UiSound::confirm);
    EXPECT_EQ(ui_sound_queued_samples(), 0u);
    close_ui_sounds();
}

TEST(UiSounds, WithoutAudioOneLineIsPrintedAndPlayingDoesNothing) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(open_ui_sounds());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("launcher: no sound (", 0), 0u) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_TRUE(ui_sound_samples(UiSound::tick).empty());
    play_ui_sound(UiSound::confirm);
}

}  // namespace

namespace {

TEST(UiSounds, OpeningAgainAfterCloseKeepsEachSoundOnce) {
    TempFolder dir;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str(), 1);
    ASSERT_TRUE(open_ui_sounds());
    close_ui_sounds();
    ASSERT_TRUE(open_ui_sounds());
    EXPECT_EQ(ui_sound_samples(UiSound::tick).size(), 1680u);
    EXPECT_EQ(ui_sound_samples(UiSound::confirm).size(), 12480u);
    close_ui_sounds();
}

}  // namespace
