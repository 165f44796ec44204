/*
 * Turns a fixed table of notes into sample buffers and queues them on one SDL audio device.
 * Opening the device fills the buffers, playing replaces whatever is queued with one buffer, and
 * closing or yielding gives the device back. The device id and the buffers are shared by these
 * functions without a lock, so they belong on one thread.
 */
#include "boot/ui/ui_sounds.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>

#include "platform/sound_library_quiet.h"

namespace tnrx::boot::ui {

namespace {

// Only the first count entries of notes are used; the rest are zero.
struct SoundRow {
    ToneNote notes[3];
    int count;
    float gain;
};

// In UiSound order.
constexpr SoundRow kSounds[] = {
    {{{1760.0f, 0.035f}}, 1, 0.10f},                                   // tick
    {{{988.0f, 0.05f}, {1480.0f, 0.09f}}, 2, 0.16f},                   // open
    {{{740.0f, 0.05f}, {494.0f, 0.09f}}, 2, 0.16f},                    // back
    {{{1319.0f, 0.04f}}, 1, 0.12f},                                    // switch
    {{{784.0f, 0.06f}, {988.0f, 0.06f}, {1568.0f, 0.14f}}, 3, 0.16f},  // confirm
    {{{2349.0f, 0.025f}}, 1, 0.08f},                                   // key
};
// Must equal the number of kSounds rows and of UiSound values: the enum value indexes both kSounds
// and g_buffers with no range check.
constexpr int kSoundCount = 6;

std::vector<float> g_buffers[kSoundCount];
// Zero means no open device; playing, closing and yielding all test for it first.
SDL_AudioDeviceID g_device = 0;

}  // namespace

void synth_ui_sounds(std::vector<float>& out, std::span<const ToneNote> notes, float gain) {
    constexpr float kRate = static_cast<float>(kUiSoundRate);
    constexpr float kPi = 3.14159265358979f;
    for (const ToneNote& note : notes) {
        // A 0.05 s note gives 2400 samples; a note shorter than one sample is skipped.
        const int n = static_cast<int>(note.duration * kRate);
        if (n <= 0) continue;
        out.reserve(out.size() + static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / kRate;
            // The exponential falls to about 0.7 % by the end of the note whatever its length, and
            // the ramp reaches 1 after 2.5 ms (120 samples). Both keep the wave from starting or
            // stopping abruptly, which would be heard as a click.
            const float envelope = std::exp(-5.0f * t / note.duration) * std::fmin(400.0f * t, 1.0f) * gain;
            const float f = note.frequency;
            // The second sine is an overtone one octave up at a quarter of the strength, so a
            // sample's size stays below 1.25 x gain.
            out.push_back(envelope * (std::sin(2.0f * kPi * f * t) + 0.25f * std::sin(4.0f * kPi * f * t)));
        }
    }
}

std::span<const ToneNote> ui_sound_notes(UiSound sound) {
    const SoundRow& row = kSounds[static_cast<int>(sound)];
    return {row.notes, static_cast<size_t>(row.count)};
}

float ui_sound_gain(UiSound sound) { return kSounds[static_cast<int>(sound)].gain; }

const std::vector<float>& ui_sound_samples(UiSound sound) { return g_buffers[static_cast<int>(sound)]; }

bool open_ui_sounds() {
    if (g_device) return true;
    SDL_AudioSpec want{};
    want.freq = kUiSoundRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    SDL_AudioSpec have{};
    tnrx::platform::quiet_sound_library_errors();
    const bool audio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    // With no format changes allowed, SDL converts to what the hardware needs, so the buffers can
    // stay mono float at kUiSoundRate.
    if (!audio || (g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0)) == 0) {
        std::fprintf(stderr, "launcher: no sound (%s)\n", SDL_GetError());
        if (audio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // Without audio there are no sounds, also after an earlier open that had them.
        for (std::vector<float>& b : g_buffers) b.clear();
        return false;
    }
    // Refilled, not appended: a launcher built again after close_ui_sounds must not play each sound twice.
    for (int i = 0; i < kSoundCount; ++i) {
        g_buffers[i].clear();
        synth_ui_sounds(g_buffers[i], {kSounds[i].notes, static_cast<size_t>(kSounds[i].count)},
                        kSounds[i].gain);
    }
    // SDL opens a device paused; without this call queued sounds would never be heard.
    SDL_PauseAudioDevice(g_device, 0);
    return true;
}

void play_ui_sound(UiSound sound) {
    if (!g_device) return;
    const std::vector<float>& samples = g_buffers[static_cast<int>(sound)];
    SDL_ClearQueuedAudio(g_device);
    if (!samples.empty())
        SDL_QueueAudio(g_device, samples.data(), static_cast<Uint32>(samples.size() * sizeof(float)));
}

size_t ui_sound_queued_samples() { return g_device ? SDL_GetQueuedAudioSize(g_device) / sizeof(float) : 0; }

bool yield_ui_sounds() {
    if (!g_device) return false;
    SDL_CloseAudioDevice(g_device);
    g_device = 0;
    std::fprintf(stderr, "launcher: sound device given to the game (interface sounds off)\n");
    return true;
}

void close_ui_sounds() {
    if (!g_device) return;
    SDL_CloseAudioDevice(g_device);
    g_device = 0;
    // Balances the open's init, so that a later open starts the audio driver afresh.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace tnrx::boot::ui
