// The frame boundary: frame counting and the exit request, pacing, frame dumps and the
// BMP writer, and the renderer's calls at the swap (all under the GX2 lock).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "gfx/gx2/frame_boundary.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/write_fault_link.h"
#include "tests/gfx/gx2_fixture.h"
#include "tests/fixtures/text_count.h"

using namespace tnrx;

namespace {

using namespace tnrx::test;
using tnrx::gfx::gx2;
namespace stdfs = std::filesystem;

std::string read_file(const stdfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Frames : public Gx2World {
protected:
    void swap() { call("GX2SwapScanBuffers", ctx()); }
};

TEST_F(Frames, ExitAfterFramesCountsSwaps) {
    setenv("TNRX_FPS", "max", 1);
    setup_gx2(false);
    hle_state()->exit_after_frames = 3;
    swap();
    swap();
    EXPECT_FALSE(hle_state()->exit_requested.load());
    EXPECT_EQ(hle_state()->frame_count.load(), 2u);
    swap();
    EXPECT_TRUE(hle_state()->exit_requested.load());
    EXPECT_EQ(gx2().swap_count.load(), 3u);
    EXPECT_EQ(gx2().timestamp.load(), 3u);
}

TEST_F(Frames, NoLimitNeverRequestsExit) {
    setenv("TNRX_FPS", "max", 1);
    setup_gx2(false);
    for (int i = 0; i < 5; ++i) swap();
    EXPECT_FALSE(hle_state()->exit_requested.load());
}

TEST_F(Frames, FiftyFpsPacesAtTwentyMilliseconds) {
    setenv("TNRX_FPS", "50", 1);
    testing::internal::CaptureStdout();
    setup_gx2(false);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("frame pacing: 50 FPS (TNRX_FPS)"),
              std::string::npos);
    swap();  // the first swap starts the deadline one period ahead
    const auto start = std::chrono::steady_clock::now();
    constexpr int kFrames = 10;
    for (int i = 0; i < kFrames; ++i) swap();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Ten periods of 20 ms; a loaded machine may only add time, and late frames do not
    // catch up, so the upper bound is loose.
    EXPECT_GE(ms, kFrames * 20.0 - 20.0);
    EXPECT_LT(ms, kFrames * 20.0 + 400.0);
}

TEST(FramePacing, PeriodByMode) {
    EXPECT_EQ(tnrx::gfx::pacing_period_ns(50, 1), 20000000);
    EXPECT_EQ(tnrx::gfx::pacing_period_ns(60, 1), 16666666);
    EXPECT_EQ(tnrx::gfx::pacing_period_ns(0, 0), 16667000);
    EXPECT_EQ(tnrx::gfx::pacing_period_ns(0, 1), 16667000);
    EXPECT_EQ(tnrx::gfx::pacing_period_ns(0, 2), 33334000);
    EXPECT_EQ(tnrx::gfx::pacing_period_ns(1e-10, 1), 86400000000000);
}

TEST(FramePacing, LateFrameIsPacedFromItsEnd) {
    tnrx::gfx::gx2().frame_pacing = 50;
    tnrx::gfx::pace_frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // a slow frame
    const auto start = std::chrono::steady_clock::now();
    tnrx::gfx::pace_frame();  // late: no wait
    tnrx::gfx::pace_frame();  // one full period from the late frame
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 19.0);
}

TEST(FrameDump, WriteBmpOfThreeByTwo) {
    const stdfs::path dir = stdfs::path(::testing::TempDir()) / "gx2_bmp";
    stdfs::create_directories(dir);
    const std::vector<uint8_t> rgba = {1,  2,  3,  255, 4,  5,  6,  255, 7,  8,  9,  255,
                                       10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255};
    tnrx::gfx::write_bmp((dir / "a.bmp").string(), rgba, 3, 2);
    const std::string b = read_file(dir / "a.bmp");
    ASSERT_EQ(b.size(), 78u);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(uint8_t(b[2]), 78);
    EXPECT_EQ(uint8_t(b[10]), 54);
    EXPECT_EQ(uint8_t(b[28]), 24);
    // Bottom row first, blue green red, padded to 12 bytes.
    EXPECT_EQ(uint8_t(b[54]), 12);
    EXPECT_EQ(uint8_t(b[55]), 11);
    EXPECT_EQ(uint8_t(b[56]), 10);
    EXPECT_EQ(uint8_t(b[63]), 0);
    EXPECT_EQ(uint8_t(b[66]), 3);
    tnrx::gfx::write_bmp((dir / "missing" / "b.bmp").string(), rgba, 3, 2);  // silently skipped
    EXPECT_FALSE(stdfs::exists(dir / "missing"));
}

class FrameDumpRun : public Frames {
protected:
    stdfs::path dir;
    stdfs::path old_cwd;
    void SetUp() override {
        Frames::SetUp();
        dir = stdfs::path(::testing::TempDir()) / ("gx2_dump_" + std::to_string(getpid()));
        // Fresh for each test: one leaves a file where build/ would be.
        stdfs::remove_all(dir);
        stdfs::create_directories(dir / "build");
        old_cwd = stdfs::current_path();
        stdfs::current_path(dir);
        setenv("TNRX_FPS", "max", 1);
    }
    void TearDown() override { stdfs::current_path(old_cwd); }
};

TEST_F(FrameDumpRun, DumpFrameWritesItsFilesAndAsksForDrawDescriptions) {
    setenv("TNRX_DUMP_FRAME", "2,x", 1);
    setup_gx2();
    renderer->output.image = reinterpret_cast<VkImage>(uintptr_t(0x1234));
    renderer->draw_dump_text = "described draws\n";
    swap();
    call("GX2SetVertexShader", ctx({0}));
    call("GX2DrawEx", ctx({4, 6, 0, 2}));
    testing::internal::CaptureStdout();
    swap();
    const std::string out = testing::internal::GetCapturedStdout();
    swap();
    EXPECT_NE(out.find("dumped build/frame_2.bmp and build/frame_2_draws.txt"), std::string::npos) << out;
    EXPECT_FALSE(stdfs::exists(dir / "build/frame_1_draws.txt"));
    EXPECT_EQ(read_file(dir / "build/frame_2.bmp").size(), 54u + 8u);  // 2x1 picture read back
    const std::string text = read_file(dir / "build/frame_2_draws.txt");
    EXPECT_EQ(text.rfind("frame 2: 1 draws, TV image 2x1\ndraw 0\ndescribed draws\n#  mode count", 0), 0u)
        << text;
    EXPECT_NE(text.find("\n0      4     6     0    2   0  00000000"), std::string::npos) << text;
    // The first swap turns the draw dump on for frame 2, the second off again.
    ASSERT_EQ(renderer->draw_dump_flags.size(), 3u);
    EXPECT_TRUE(renderer->draw_dump_flags[0]);
    EXPECT_FALSE(renderer->draw_dump_flags[1]);
    EXPECT_FALSE(renderer->unlocked_call);
}

// Started from a folder without build/, the dump makes it.
TEST_F(FrameDumpRun, DumpMakesTheBuildFolderWhenItIsMissing) {
    setenv("TNRX_DUMP_FRAME", "1", 1);
    stdfs::remove_all(dir / "build");
    setup_gx2();
    renderer->output.image = reinterpret_cast<VkImage>(uintptr_t(0x1234));
    testing::internal::CaptureStdout();
    swap();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("dumped build/frame_1.bmp and build/frame_1_draws.txt"), std::string::npos) << out;
    EXPECT_EQ(read_file(dir / "build/frame_1.bmp").size(), 54u + 8u);
    EXPECT_EQ(read_file(dir / "build/frame_1_draws.txt").rfind("frame 1: ", 0), 0u);
}

// A file named build stands where the folder would be made.
TEST_F(FrameDumpRun, UnwritableTextIsReportedAndTheFrameGoesOn) {
    setenv("TNRX_DUMP_FRAME", "1", 1);
    stdfs::remove_all(dir / "build");
    std::ofstream(dir / "build") << "a file";
    setup_gx2(false);
    hle_state()->exit_after_frames = 1;
    testing::internal::CaptureStderr();
    swap();
    const std::string err = testing::internal::GetCapturedStderr();
    // The folder that could not be made is named, with the reason, as the other write
    // failures give it.
    EXPECT_NE(err.find("frame dump: cannot write build: Not a directory\n"), std::string::npos) << err;
    EXPECT_TRUE(hle_state()->exit_requested.load());
}

// build/ full, read-only, not makeable or a plain file: one line names the file (or the
// folder that could not be made) and the reason, nothing says "dumped", the folder keeps
// what it held and the run goes on.
class FrameDumpFaults : public Frames, public testing::WithParamInterface<WriteFaultCase> {};

TEST_P(FrameDumpFaults, AFrameThatCannotBeDumpedIsToldOnceAndLeavesNothing) {
    if (!alone_in_process()) return;
    const WriteFault fault = GetParam().fault;
    TempFolder tmp;
    WriteFaultFolder f;
    if (!f.prepare(fault, tmp / "fault",
                   {{"frame_1.bmp", "old picture"}, {"frame_1_draws.txt", "old draws"}}))
        GTEST_SKIP() << "no mount namespace here";
    ASSERT_TRUE(link_write_fault(f, fault, tmp / "cwd" / "build"));
    const stdfs::path old_cwd = stdfs::current_path();
    stdfs::current_path(tmp / "cwd");
    setenv("TNRX_FPS", "max", 1);
    setenv("TNRX_DUMP_FRAME", "1", 1);
    setup_gx2();
    renderer->output.image = reinterpret_cast<VkImage>(uintptr_t(0x1234));
    hle_state()->exit_after_frames = 1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    swap();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    stdfs::current_path(old_cwd);
    const std::string line =
        "frame dump: cannot write " + write_fault_reason_at(f, fault, "build", "frame_1.bmp") + "\n";
    EXPECT_EQ(count_of(err, line), 1u) << err;
    EXPECT_EQ(count_of(err, "frame dump: "), 1u) << err;
    EXPECT_EQ(out.find("dumped"), std::string::npos) << out;
    EXPECT_TRUE(f.untouched()) << f.listing();
    EXPECT_TRUE(hle_state()->exit_requested.load());
}
INSTANTIATE_TEST_SUITE_P(Faults, FrameDumpFaults, testing::ValuesIn(kWriteFaults), write_fault_name);

TEST_F(Frames, SwapCallsTheRendererInOrderAndSavesThePipelineCacheEvery1800Frames) {
    setenv("TNRX_FPS", "max", 1);
    setup_gx2();
    hle_state()->frame_count = 1798;
    swap();
    EXPECT_EQ(renderer->calls, (std::vector<std::string>{"set_gamepad_view", "end_frame", "set_draw_dump"}));
    renderer->calls.clear();
    swap();
    EXPECT_EQ(renderer->calls, (std::vector<std::string>{"set_gamepad_view", "end_frame",
                                                         "save_pipeline_cache", "set_draw_dump"}));
    EXPECT_FALSE(renderer->unlocked_call);
}

TEST_F(Frames, DumpNextFrameSchedulesTheFrameAfterTheCurrentOne) {
    setenv("TNRX_FPS", "max", 1);
    setup_gx2(false);
    hle_state()->frame_count = 4;  // during the frame that the fifth swap ends
    tnrx::gfx::gx2_dump_next_frame();
    tnrx::gfx::gx2_schedule_frame_dumps(3, 4);
    EXPECT_EQ(gx2().frame_dump_set, (std::set<uint32_t>{6, 10, 14}));
}

}  // namespace
