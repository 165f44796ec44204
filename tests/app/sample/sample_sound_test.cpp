// The sample title's sound feature: a PCM16 tone (1 kHz, 3200 samples) on the left and
// a looping DSP-ADPCM voice (4 periods of 56 samples) on the right, played through AX in a
// headless run and captured with TNRX_AUDIO_WAV.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/fixtures/fifo_reader.h"
#include "tests/fixtures/full_folder.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/temp_folder.h"

namespace {

uint32_t le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

// One channel of the capture (0 left, 1 right).
std::vector<int16_t> channel(const std::string& wav, int c) {
    std::vector<int16_t> out;
    for (size_t i = 44 + 2 * size_t(c); i + 1 < wav.size(); i += 4) {
        out.push_back(int16_t(uint8_t(wav[i]) | uint8_t(wav[i + 1]) << 8));
    }
    return out;
}

struct Span {
    size_t first = 0, last = 0;  // first and last nonzero sample
};
Span sounding(const std::vector<int16_t>& s) {
    Span span;
    bool any = false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == 0) continue;
        if (!any) span.first = i;
        span.last = i;
        any = true;
    }
    return span;
}

// Frequency from the rising zero crossings inside the span, at 32000 Hz.
double frequency(const std::vector<int16_t>& s, Span span) {
    size_t first = 0, last = 0;
    int crossings = -1;
    for (size_t i = span.first + 1; i <= span.last; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (crossings < 0) first = i;
            last = i;
            ++crossings;
        }
    }
    return crossings > 0 ? 32000.0 * crossings / double(last - first) : 0.0;
}

TEST(SampleSound, ToneAndLoopingAdpcmVoiceAreCapturedWithTheirPitch) {
    TempFolder tmp;
    RunOptions options;
    options.env["TNRX_AUDIO_WAV"] = (tmp / "sound.wav").string();
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    expect_in_order(r.out, {"[OSReport] sample: sound tone playing 0, adpcm playing 1\n",
                            "[OSReport] sample: sound stopped, adpcm playing 0\n",
                            "[OSReport] sample: exiting with 7\n"});

    const std::string wav = tmp.read("sound.wav");
    ASSERT_GT(wav.size(), 44u);
    const uint32_t data = uint32_t(wav.size() - 44);
    EXPECT_EQ(le32(wav, 40), data) << "the header is rewritten at the end of the run";
    EXPECT_EQ(le32(wav, 4), data + 36);
    EXPECT_EQ(le32(wav, 24), 32000u);
    EXPECT_EQ(data % 384, 0u) << "whole 3 ms frames";
    // The entry waits for 140 frame callbacks after the tone starts; AXInit comes a
    // little before that and AXQuit a little after.
    EXPECT_GE(data / 384, 140u);
    EXPECT_LE(data / 384, 400u);

    const std::vector<int16_t> left = channel(wav, 0), right = channel(wav, 1);
    const Span tone = sounding(left), loop = sounding(right);
    EXPECT_NEAR(double(tone.last - tone.first), 3200.0, 4.0) << "the tone plays once";
    EXPECT_NEAR(frequency(left, tone), 1000.0, 5.0);
    EXPECT_GT(tone.last, size_t(0));
    EXPECT_GT(loop.first, tone.last) << "the loop starts after the tone's frames";
    EXPECT_GE(loop.last - loop.first, size_t(40 * 224)) << "the 224-sample loop repeats";
    EXPECT_NEAR(frequency(right, loop), 32000.0 / 56, 3.0);
}

// The header of a WAV that a reader can trust, however the run ended: its sizes count no
// more than the file holds, in whole sample frames.
void expect_valid_wav(const std::string& wav) {
    ASSERT_GE(wav.size(), 44u) << "the header is there from the start";
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(wav.substr(36, 4), "data");
    const uint32_t data = le32(wav, 40);
    EXPECT_EQ(le32(wav, 4), data + 36);
    EXPECT_LE(44 + uint64_t(data), wav.size());
    EXPECT_EQ(data % 4, 0u);
}

// TNRX_AUDIO_WAV as each kind of path: a dangling link (the link stays and its target
// gets the capture), a FIFO with a reader (it stays a FIFO; its reader gets every frame
// as the run goes, under the streaming sizes, as it cannot be rewound), and a descriptor
// the run inherited that is a plain file (a shell's "3>file"), which is rewound like
// any file for the header's real sizes.
TEST(SampleSound, TheCaptureGoesToEachKindOfPath) {
    TempFolder tmp;
    tmp.make_dir("captures");
    std::filesystem::create_symlink("captures/sound.wav", tmp / "link.wav");
    ASSERT_EQ(::mkfifo((tmp / "fifo.wav").c_str(), 0600), 0);
    struct Row {
        const char* name;
        std::string path;     // TNRX_AUDIO_WAV
        std::string written;  // where the capture is read back, in tmp; empty: the FIFO's reader
        bool descriptor;      // the run inherits a descriptor of `written`
    };
    const Row rows[] = {
        {"dangling link", (tmp / "link.wav").string(), "captures/sound.wav", false},
        {"FIFO", (tmp / "fifo.wav").string(), "", false},
        {"/dev/fd of a plain file", "/dev/fd/", "fd.wav", true},
        {"/proc/self/fd of a plain file", "/proc/self/fd/", "fd.wav", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<FifoReader> reader;
        if (row.written.empty()) reader.emplace(tmp / "fifo.wav");
        std::string path = row.path;
        int inherited = -1;
        if (row.descriptor) {
            // Without O_CLOEXEC: the run gets it, as a shell's redirection hands it over.
            inherited = ::open((tmp / row.written).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(inherited, 0);
            path += std::to_string(inherited);
        }
        RunOptions options;
        options.env["TNRX_AUDIO_WAV"] = path;
        const RunResult r = run(
            TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
        if (inherited >= 0) ::close(inherited);
        const std::string got = reader ? reader->finish() : std::string();
        EXPECT_FALSE(reader && reader->timed_out());
        EXPECT_EQ(r.code, 7) << r.out << r.err;
        EXPECT_EQ(r.err.find("audio:"), std::string::npos) << r.err;
        const std::string wav = reader ? got : tmp.read(row.written);
        ASSERT_GT(wav.size(), 44u);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        const uint32_t data = uint32_t(wav.size() - 44);
        EXPECT_EQ(data % 384, 0u) << "whole 3 ms frames";
        EXPECT_GE(data / 384, 140u);
        EXPECT_EQ(le32(wav, 40), reader ? 0xFFFFFFFFu : data);
        EXPECT_EQ(le32(wav, 4), reader ? 0xFFFFFFFFu : data + 36);
        EXPECT_NEAR(frequency(channel(wav, 0), sounding(channel(wav, 0))), 1000.0, 5.0);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(tmp / "link.wav"));
    EXPECT_TRUE(std::filesystem::is_fifo(tmp / "fifo.wav"));
}

// A run killed (SIGKILL, no end hooks) as soon as the game starts, before the first 64
// frames were handed over, still leaves a WAV: the header was written at the open.
TEST(SampleSound, AKillAtTheStartLeavesAValidWav) {
    TempFolder tmp;
    RunOptions options;
    options.env["TNRX_AUDIO_WAV"] = (tmp / "sound.wav").string();
    options.end_signal = SIGKILL;
    options.signal_when = [&] { return tmp.read("stdout.txt").find("[OSReport]") != std::string::npos; };
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(r.code, 128 + SIGKILL) << r.out << r.err;
    expect_valid_wav(tmp.read("sound.wav"));
}

// A full disk stops the capture part-way: told once, the run goes on to its end, and the
// header counts the sample bytes that reached the file.
TEST(SampleSound, OnAFullDiskTheHeaderCountsWhatReachedTheFile) {
    if (!alone_in_process()) return;
    TempFolder tmp;
    tmp.make_dir("full");
    FullFolder full;
    if (!full.mount_over(tmp / "full") || !full.fill()) GTEST_SKIP() << "no mount namespace here";
    // Two pages of room: the header and the first 8,148 sample bytes.
    const std::filesystem::path filler = tmp / "full/.filler";
    std::filesystem::resize_file(filler, std::filesystem::file_size(filler) - 8192);
    RunOptions options;
    options.env["TNRX_AUDIO_WAV"] = (tmp / "full/sound.wav").string();
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    EXPECT_NE(r.err.find("audio: cannot write " + (tmp / "full/sound.wav").string() + ": " +
                         std::strerror(ENOSPC) + "\n"),
              std::string::npos)
        << r.err;
    const std::string wav = tmp.read("full/sound.wav");
    expect_valid_wav(wav);
    ASSERT_GT(wav.size(), 44u);
    EXPECT_LT(wav.size(), 44u + 140 * 384) << "the disk stopped it";
    EXPECT_EQ(le32(wav, 40), uint32_t(wav.size() - 44) & ~3u);
}

}  // namespace
