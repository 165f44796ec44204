// The program's end on a signal, sent while the sample title's sound is being captured
// (TNRX_AUDIO_WAV) with a play log open (TNRX_PLAY_LOG; the sample never calls the
// functions it follows, so the log stays empty). Ctrl+C, `timeout` and a closed terminal
// end a headless run through its end hooks with 128 + the signal; SIGKILL leaves what the
// last flush wrote; a windowed run takes all three as its window being closed. Each run
// leaves the capture folder holding the two files at their paths and nothing else.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "tests/app/end_to_end/signal_capture.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/xvfb_display.h"

namespace fs = std::filesystem;

namespace {

using namespace signal_capture;

TEST(EndSignals, AHeadlessRunEndsThroughItsEndHooksWith128PlusTheSignal) {
    TempFolder tmp;
    const struct {
        int signo;
        const char* name;
        int code;
    } cases[] = {{SIGINT, "SIGINT", 130}, {SIGTERM, "SIGTERM", 143}, {SIGHUP, "SIGHUP", 129}};
    for (const auto& c : cases) {
        const Capture capture(tmp, c.name);
        RunOptions options;
        capture.signal_mid_capture(options, c.signo);
        const RunResult r = run(
            TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
        EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.out << r.err;
        expect_in_order(
            r.out, {"play log: " + capture.log.string() + "\n", std::string(c.name) + " received after "});
        EXPECT_EQ(r.out.find("exiting with 7"), std::string::npos) << c.name << ": the signal came too late";
        expect_whole_wav(tmp.read(capture.wav.lexically_relative(tmp.path())), c.name);
        EXPECT_TRUE(fs::is_regular_file(capture.log)) << c.name;
        EXPECT_EQ(names_in(capture.folder), (std::set<std::string>{"play.log", "sound.wav"})) << c.name;
    }
}

// No end hook runs: the file at the path holds the sound up to the last flush, and its
// header says so.
TEST(EndSignals, AKilledRunLeavesTheSoundOfItsLastFlush) {
    TempFolder tmp;
    const Capture capture(tmp, "killed");
    RunOptions options;
    capture.signal_mid_capture(options, SIGKILL);
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(r.code, 128 + SIGKILL) << r.out << r.err;
    const std::string wav = tmp.read("killed/sound.wav");
    ASSERT_GE(wav.size(), 44u + kFlushBytes);
    const uint32_t data = le32(wav, 40);
    EXPECT_EQ(le32(wav, 4), data + 36);
    EXPECT_GE(data, kFlushBytes);
    EXPECT_EQ(data % kFlushBytes, 0u) << "the header of a flush";
    EXPECT_LE(44 + uint64_t(data), wav.size()) << "the header counts only bytes that are in the file";
    EXPECT_EQ(names_in(capture.folder), (std::set<std::string>{"play.log", "sound.wav"}));
}

// A signal before the game loop runs: the start waits to open a FIFO capture that nobody
// reads, so the signal surely lands there; the watching thread ends the run through the end
// hooks with the same code, and the FIFO stays a FIFO.
TEST(EndSignals, ASignalBeforeTheGameRunsEndsTheStartWith128PlusTheSignal) {
    TempFolder tmp;
    const fs::path fifo = tmp / "sound.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    RunOptions options;
    options.env["TNRX_AUDIO_WAV"] = fifo.string();
    options.end_signal = SIGINT;
    // The handlers are in place within milliseconds of the start; the open waits for ever.
    const auto start = std::chrono::steady_clock::now();
    options.signal_when = [start] {
        return std::chrono::steady_clock::now() - start > std::chrono::seconds(2);
    };
    const RunResult r =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(r.code, 130) << r.out << r.err;
    EXPECT_NE(r.out.find("SIGINT received before the game ran\n"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find("calling __rpx_start"), std::string::npos) << r.out;
    EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
    for (const std::string& name : names_in(tmp.path())) EXPECT_NE(name[0], '.') << name << " was left";
}

// SDL turns SIGINT and SIGTERM into its quit event; SIGHUP ends the run the same way.
TEST(EndSignals, AWindowedRunTakesEachSignalAsItsWindowClosing) {
    XvfbDisplay xvfb{"1280x720x24"};
    ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
    TempFolder tmp;
    for (const auto& [signo, name] :
         {std::pair{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}) {
        const Capture capture(tmp, name);
        RunOptions options;
        capture.signal_mid_capture(options, signo);
        const RunResult r =
            run(TNRX_VANTEO, {"--play", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
        EXPECT_EQ(r.code, 0) << name << "\n" << r.out << r.err;
        expect_in_order(r.out, {"calling __rpx_start", "window closed after "});
        expect_whole_wav(tmp.read(capture.wav.lexically_relative(tmp.path())), name);
        EXPECT_EQ(names_in(capture.folder), (std::set<std::string>{"play.log", "sound.wav"})) << name;
    }
}

}  // namespace
