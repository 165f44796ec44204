// Where mixed audio goes: the host audio device (SDL, queued) and the WAV capture file
// (TNRX_AUDIO_WAV). init_ax_audio prepares both once at start-up; the audio thread is
// the only writer afterwards, and the end of the process rewrites the WAV header.
#pragma once

#include <SDL2/SDL_audio.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace tnrx {
struct HleOsState;
}  // namespace tnrx

namespace tnrx::os {

extern SDL_AudioDeviceID ax_stream;  // 0 when running silent
extern FILE* ax_wav_file;            // null when no capture
extern uint32_t ax_wav_bytes;        // sample bytes in the WAV file so far

// Start-up, once, after the GX2 set-up: the guest voice block, the WAV capture, the SDL
// output (windowed and TNRX_AUDIO not exactly "0"), the voice log switch, then the
// snd_core and snd_user handlers. A missing device or an unwritable WAV path only
// makes the run silent or uncaptured.
void init_ax_audio(HleOsState* os, bool windowed);

// Who else may hold the host's only audio device (the launcher's interface sounds):
// asked to give it up, and true when it did, when the game's output cannot be opened.
void set_audio_device_yield(bool (*yield)());
// The game's output device (32 kHz stereo, 16-bit, queued), opened with the audio
// subsystem up; after one refusal a holder set above is asked to yield and the open is
// tried again. 0 when there is none.
SDL_AudioDeviceID open_game_audio_device();

// Audio thread: queues the 384 bytes of one frame on the device and appends them to the
// WAV file (header rewritten every 64 frames).
void ax_output_frame(const uint8_t* bytes);
// Bytes queued on the device and not yet played; 0 without a device.
uint32_t ax_queued_bytes();

// Writes the WAV header for the bytes written so far and flushes the file; further frames
// are not written. Runs at every end of the process; any thread.
void ax_finish_wav();

}  // namespace tnrx::os
