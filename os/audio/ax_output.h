// Where mixed audio goes: the host audio device (SDL, queued) and the WAV capture file
// (TNRX_AUDIO_WAV). init_ax_audio prepares both once at start-up; the audio thread is
// the only writer afterwards. The WAV is written at its path as the run goes: its header
// is handed over at the open and kept up to date every 64 frames, so that a run killed at
// any time leaves a playable capture; the end of the process writes the last frames and
// the final header, which counts what reached the file. Into a target that cannot seek (a
// FIFO, a pipe, a device) the header holds the streaming sizes (0xFFFFFFFF) instead.
#pragma once

#include <SDL2/SDL_audio.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform/stream_file.h"
#include "runtime/hle/module_state.h"

namespace tnrx {
struct HleOsState;
}  // namespace tnrx

namespace tnrx::os {

struct AxOutputState {
    SDL_AudioDeviceID ax_stream = 0;                          // 0 when running silent
    std::unique_ptr<tnrx::platform::StreamFile> ax_wav_file;  // null when no capture
    uint32_t ax_wav_bytes = 0;                                // sample bytes in the WAV file so far
    bool ax_log_enabled = false;  // the voice log (TNRX_AX_LOG), set once by init_ax_audio
    // Guards the WAV file between the audio thread and the end of the process; once the
    // capture is finished it stays closed to further frames. Timed: the end of the process
    // waits for a frame being written, never for a stuck writer.
    std::timed_mutex wav_mutex;
    bool wav_finished = false;
    bool (*device_yield)() = nullptr;  // set_audio_device_yield
};

// Process-wide, never renewed: the process's one audio device and capture file, opened
// once by init_ax_audio and fed by the audio thread until the process ends.
extern constinit ModuleState<AxOutputState> ax_output_module;
inline AxOutputState& ax_output() { return ax_output_module.get(); }

// Start-up, once, after the GX2 set-up: the guest voice block, the WAV capture, the SDL
// output (windowed and TNRX_AUDIO not exactly "0"), the voice log switch, then the
// snd_core and snd_user handlers. A missing device or an unwritable WAV path only
// makes the run silent or uncaptured; a WAV that cannot be written (at the start or
// later) is told once on stderr, "audio: cannot write <path>: <reason>".
void init_ax_audio(HleOsState* os, bool windowed);

// Who else may hold the host's only audio device (the launcher's interface sounds):
// asked to give it up, and true when it did, when the game's output cannot be opened.
void set_audio_device_yield(bool (*yield)());
// The game's output device (32 kHz stereo, 16-bit, queued), opened with the audio
// subsystem up; after one refusal a holder set above is asked to yield and the open is
// tried again. 0 when there is none.
SDL_AudioDeviceID open_game_audio_device();

// Audio thread: queues the 384 bytes of one frame on the device and appends them to the
// WAV file. Every 64 frames (192 ms) the file gets the frames so far and then the header
// that counts them.
void ax_output_frame(const uint8_t* bytes);
// Bytes queued on the device and not yet played; 0 without a device.
uint32_t ax_queued_bytes();

// Writes the frames not yet handed over and the WAV header for all of them, and closes
// the file; further frames are not written. Runs at every end of the process that runs
// its end hooks (guest_exit.h); any thread, once or more.
void ax_finish_wav();

}  // namespace tnrx::os
