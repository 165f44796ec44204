// A run that captures the sample's sound (TNRX_AUDIO_WAV) and keeps a play log
// (TNRX_PLAY_LOG) in a folder of its own, to be signalled mid-capture, and the checks of
// what such a run leaves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>

#include "tests/fixtures/run_program.h"
#include "tests/fixtures/temp_folder.h"

namespace signal_capture {

namespace fs = std::filesystem;

constexpr uint32_t kFrameBytes = 384;               // one 3 ms audio frame
constexpr uint32_t kFlushBytes = 64 * kFrameBytes;  // the WAV is flushed every 64 frames

inline uint32_t le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

inline std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
    return names;
}

struct Capture {
    fs::path folder, wav, log;
    explicit Capture(const TempFolder& tmp, const std::string& name)
        : folder(tmp / name), wav(folder / "sound.wav"), log(folder / "play.log") {
        fs::create_directories(folder);
    }
    // The capture's variables; the frames after the sound come slowly, so the run is still
    // going when a signal sent after the first flush lands.
    std::map<std::string, std::string> env() const {
        return {{"TNRX_AUDIO_WAV", wav.string()}, {"TNRX_PLAY_LOG", log.string()}, {"TNRX_FPS", "5"}};
    }
    // The first flush has put this run's sound at the path.
    bool flushed() const {
        std::error_code ec;
        const auto size = fs::file_size(wav, ec);
        return !ec && size >= 44 + kFlushBytes;
    }
    // The signal goes once the first flush has put this run's sound at the path, while the
    // sample is still playing it (the tone lasts 140 frames past the first flush's 64).
    void signal_mid_capture(RunOptions& options, int signo) const {
        for (const auto& [k, v] : env()) options.env[k] = v;
        options.end_signal = signo;
        options.signal_when = [this] { return flushed(); };
    }
};

// The header of a WAV closed whole: both sizes agree with the file's length.
inline void expect_whole_wav(const std::string& wav, const std::string& where) {
    ASSERT_GE(wav.size(), 44u + kFlushBytes) << where << ": the sound before the signal is there";
    const uint32_t data = uint32_t(wav.size() - 44);
    EXPECT_EQ(wav.substr(0, 4), "RIFF") << where;
    EXPECT_EQ(le32(wav, 40), data) << where;
    EXPECT_EQ(le32(wav, 4), data + 36) << where;
    EXPECT_EQ(data % kFrameBytes, 0u) << where << ": whole frames";
}

}  // namespace signal_capture
