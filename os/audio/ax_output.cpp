#include "os/audio/ax_output.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "os/audio/ax_handlers.h"
#include "os/audio/ax_mix.h"
#include "os/audio/ax_voice.h"
#include "os/audio/ax_voice_log.h"
#include "os/thread/guest_exit.h"
#include "platform/sound_library_quiet.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/hle/hle_state.h"
#include "platform/env_vars.h"
#include "platform/text_format.h"

namespace tnrx::os {

namespace {

void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put_le16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// The sizes of a WAV whose end is not known: a target that cannot seek keeps its first
// header, and readers of a stream take these as "until the end".
constexpr uint32_t kStreamingSize = 0xFFFFFFFF;

std::array<uint8_t, 44> wav_header(uint32_t data_bytes) {
    std::array<uint8_t, 44> header{};
    uint8_t* h = header.data();
    std::memcpy(h, "RIFF", 4);
    put_le32(h + 4, data_bytes == kStreamingSize ? kStreamingSize : data_bytes + 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_le32(h + 16, 16);
    put_le16(h + 20, 1);
    put_le16(h + 22, 2);
    put_le32(h + 24, 32000);
    put_le32(h + 28, 128000);
    put_le16(h + 32, 4);
    put_le16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put_le32(h + 40, data_bytes);
    return header;
}

void open_wav_capture() {
    const char* wav = tnrx::env::value(tnrx::env::Var::audio_wav);
    const std::string path = wav ? wav : "";
    if (path.empty()) return;
    auto file = std::make_unique<tnrx::platform::StreamFile>();
    // The first failure, at the open or later on the audio thread, is the one told.
    file->on_failure = [](const tnrx::platform::WriteError& failure) {
        std::fprintf(stderr, "audio: %s\n",
                     tnrx::platform::escaped_for_report(tnrx::platform::cannot_write_line(failure)).c_str());
    };
    // The folder is the user's to make: a path in a missing one is told, not made.
    if (file->open(path)) return;
    // Handed over at once: a run killed before its first frames leaves a WAV, not 0 bytes.
    const std::array<uint8_t, 44> header = wav_header(file->seekable() ? 0 : kStreamingSize);
    file->write(header.data(), header.size());
    file->flush();
    ax_output().ax_wav_file = std::move(file);
}

void open_sdl_output() {
    tnrx::platform::quiet_sound_library_errors();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "audio: SDL_InitSubSystem: %s (running silent)\n", SDL_GetError());
        return;
    }
    AxOutputState& out = ax_output();
    out.ax_stream = open_game_audio_device();
    if (out.ax_stream == 0) {
        std::fprintf(stderr, "audio: no output device: %s (running silent)\n", SDL_GetError());
        return;
    }
    SDL_PauseAudioDevice(out.ax_stream, 0);
}

}  // namespace

void set_audio_device_yield(bool (*yield)()) { ax_output().device_yield = yield; }

SDL_AudioDeviceID open_game_audio_device() {
    SDL_AudioSpec want{};
    want.freq = 32000;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 512;
    want.callback = nullptr;  // queued: the audio thread pushes frames
    // No changes allowed: SDL converts to the device's format itself.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    // A back end with a single device may have given it to the launcher's sounds: the
    // game's sound comes first.
    bool (*yield)() = ax_output().device_yield;
    if (device == 0 && yield && yield()) device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    return device;
}

void init_ax_audio(HleOsState* os, bool windowed) {
    AxVoiceState& voices = ax_voice_state();
    voices.ax_voice_block = os->memory->alloc_hle_object(kAxVoiceBlockSize, 32);
    std::memset(os->memory->base + voices.ax_voice_block, 0, kAxVoiceBlockSize);
    open_wav_capture();
    if (ax_output().ax_wav_file) add_process_end_hook(ax_finish_wav);
    if (windowed && tnrx::env::on(tnrx::env::Var::audio)) open_sdl_output();
    ax_output().ax_log_enabled = tnrx::env::on(tnrx::env::Var::ax_log);
    register_ax_handlers();
}

void ax_output_frame(const uint8_t* bytes) {
    AxOutputState& out = ax_output();
    if (out.ax_stream != 0) SDL_QueueAudio(out.ax_stream, bytes, kAxFrameBytes);
    if (!out.ax_wav_file) return;
    std::lock_guard lock(out.wav_mutex);
    if (out.wav_finished || !out.ax_wav_file->write(bytes, kAxFrameBytes)) return;
    out.ax_wav_bytes += kAxFrameBytes;
    if ((out.ax_wav_bytes / kAxFrameBytes) % 64 != 0) return;
    // The samples first, then the header that counts them: a run killed in between leaves
    // a header that counts fewer bytes than the file holds, never more.
    if (!out.ax_wav_file->flush() || !out.ax_wav_file->seekable()) return;
    const std::array<uint8_t, 44> header = wav_header(out.ax_wav_bytes);
    out.ax_wav_file->write_at(0, header.data(), header.size());
}

uint32_t ax_queued_bytes() {
    const SDL_AudioDeviceID stream = ax_output().ax_stream;
    return stream != 0 ? SDL_GetQueuedAudioSize(stream) : 0;
}

void ax_finish_wav() {
    AxOutputState& out = ax_output();
    if (!out.ax_wav_file) return;
    std::unique_lock lock(out.wav_mutex, std::chrono::milliseconds(500));
    if (!lock.owns_lock()) return;
    if (out.wav_finished) return;
    out.wav_finished = true;
    tnrx::platform::StreamFile& file = *out.ax_wav_file;
    file.flush();  // a failure is told by the stream; the header then counts what got through
    if (file.seekable()) {
        // What reached the file, in whole sample frames: after a full disk, less than
        // was mixed.
        const uint64_t reached = file.reached() > 44 ? file.reached() - 44 : 0;
        const uint32_t data = std::min<uint64_t>(out.ax_wav_bytes, reached) & ~uint64_t(3);
        const std::array<uint8_t, 44> header = wav_header(data);
        file.write_at(0, header.data(), header.size());
    }
    // A failure here has been told by the stream; the file keeps what it got.
    out.ax_wav_file->close();
}

}  // namespace tnrx::os
