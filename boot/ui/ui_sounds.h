// The six synthesised interface sounds (mono float at 48000 Hz, built once) and their
// playback through one SDL queued-audio device; a new sound cuts the one still queued.
// Host main thread. Without a device every play does nothing.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace tnrx::boot::ui {

struct ToneNote {
    float frequency;  // Hz
    float duration;   // seconds
};

enum class UiSound { tick, open, back, switch_page, confirm, key };

inline constexpr int kUiSoundRate = 48000;

// Appends the notes one after another, each with its own decaying envelope.
void synth_ui_sounds(std::vector<float>& out, std::span<const ToneNote> notes, float gain);

// Opens the device and fills the six buffers; prints "launcher: no sound (...)" and stays
// silent when audio is unavailable. Returns whether sound is available.
bool open_ui_sounds();
void play_ui_sound(UiSound sound);
// Samples queued and not yet taken by the device (0 without one).
size_t ui_sound_queued_samples();
// Closes the device; later plays do nothing. The buffers stay.
void close_ui_sounds();
// Closes the device for the game's sound, which cannot open while it is held (a back end
// with one device); later sounds are skipped. True when a device was held.
bool yield_ui_sounds();
// The samples of one sound (empty before open_ui_sounds or without audio).
const std::vector<float>& ui_sound_samples(UiSound sound);
// The notes and gain of one sound, as the table gives them.
std::span<const ToneNote> ui_sound_notes(UiSound sound);
float ui_sound_gain(UiSound sound);

}  // namespace tnrx::boot::ui
