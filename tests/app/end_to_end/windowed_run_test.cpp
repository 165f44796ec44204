// The program in a window (private Xvfb, lavapipe, validation layer) over the sample
// title: the frame limit ends it with the headless run's code, --play with the settings
// page toggled over the running game, and without a game the title screen until the
// window is closed. TNRX_SHOT pictures are copied to the build's test-captures folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/fixtures/run_program.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/xvfb_display.h"
#include "tests/gfx/stdout_capture.h"

namespace fs = std::filesystem;

namespace {

// Keeps a shot for a look and says whether it is a whole 1280 x 720 picture.
bool keep_shot(const fs::path& shot, const std::string& name) {
    std::error_code ec;
    const auto size = fs::file_size(shot, ec);
    if (ec) return false;
    fs::create_directories(TNRX_TEST_CAPTURE_DIR);
    fs::copy_file(shot, fs::path(TNRX_TEST_CAPTURE_DIR) / (name + ".bmp"),
                  fs::copy_options::overwrite_existing, ec);
    return size == 54 + 1280u * 720u * 4u;
}

class WindowedRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start"; }
    XvfbDisplay xvfb{"1280x720x24"};
    TempFolder tmp;
};

TEST_F(WindowedRun, FrameLimitEndsTheWindowedRunWithTheHeadlessCode) {
    RunOptions options;
    options.env = {{"TNRX_EXIT_AFTER_FRAMES", "30"}, {"TNRX_FPS", "10"}};
    const RunResult headless =
        run(TNRX_VANTEO, {"--headless", "--data-dir", (tmp / "H").string(), TNRX_SAMPLE_DUMP}, tmp, options);
    options.env["TNRX_SHOT"] = "1.5";
    const RunResult windowed =
        run(TNRX_VANTEO, {"--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(windowed.code, headless.code) << windowed.out << windowed.err;
    EXPECT_EQ(windowed.code, 0);
    expect_in_order(windowed.out, {"Vulkan device: llvmpipe", "game: base ", "calling __rpx_start",
                                   "TNRX_EXIT_AFTER_FRAMES reached after "});
    // The host loop looks every 5 ms; a loaded machine may let the guest present once more.
    const size_t at = windowed.out.find("TNRX_EXIT_AFTER_FRAMES reached after ");
    ASSERT_NE(at, std::string::npos);
    const unsigned long frames = std::strtoul(windowed.out.c_str() + at + 37, nullptr, 10);
    EXPECT_GE(frames, 30u);
    EXPECT_LE(frames, 32u);
    EXPECT_EQ(count_of(windowed.out + windowed.err, "Validation Error"), 0u);
    EXPECT_TRUE(keep_shot(tmp / "D" / "shot_1.bmp", "windowed-run-title-over-game"));
    // The launcher saved the settings when it handed the game over.
    EXPECT_TRUE(fs::exists(tmp / "D" / "config.ini"));
}

TEST_F(WindowedRun, PlayClosesTheLauncherAndSettingsOpenAndCloseOverTheGame) {
    RunOptions options;
    options.env = {{"TNRX_FPS", "10"}, {"TNRX_SETTINGS_AT", "1.2,2.6"}, {"TNRX_SHOT", "2.1,3.5"}};
    const RunResult r =
        run(TNRX_VANTEO, {"--play", "--data-dir", (tmp / "D").string(), TNRX_SAMPLE_DUMP}, tmp, options);
    EXPECT_EQ(r.code, 7) << r.out << r.err;
    expect_in_order(r.out,
                    {"calling __rpx_start", "[OSReport] sample: exiting with 7\n", "guest called exit(7)\n"});
    EXPECT_EQ(count_of(r.out + r.err, "Validation Error"), 0u);
    EXPECT_TRUE(keep_shot(tmp / "D" / "shot_2.bmp", "windowed-run-settings-over-game"));
    EXPECT_TRUE(keep_shot(tmp / "D" / "shot_3.bmp", "windowed-run-settings-closed"));
}

TEST_F(WindowedRun, WithoutAGameTheTitleWaitsAndClosingTheWindowEndsWithZero) {
    RunOptions options;
    options.env = {{"TNRX_SHOT", "1"}};
    // SIGTERM once the picture is written reaches the program as SDL's quit event, as
    // closing the window does.
    options.term_when_written = (tmp / "D" / "shot_1.bmp").string();
    const RunResult r = run(TNRX_VANTEO, {"--data-dir", (tmp / "D").string()}, tmp, options);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("calling __rpx_start"), std::string::npos);
    EXPECT_EQ(count_of(r.out + r.err, "Validation Error"), 0u);
    EXPECT_TRUE(keep_shot(tmp / "D" / "shot_1.bmp", "windowed-run-no-game"));
}

// The title screen shows why the path is no game; the terminal it was started from is told
// the same, with the path examined.
TEST_F(WindowedRun, APathThatIsNoGameIsRefusedOnTheTerminalToo) {
    tmp.write("notes/readme.txt", "not a game");
    RunOptions options;
    options.env = {{"TNRX_SHOT", "1"}};
    options.term_when_written = (tmp / "D" / "shot_1.bmp").string();
    const RunResult r =
        run(TNRX_VANTEO, {"--data-dir", (tmp / "D").string(), (tmp / "notes").string()}, tmp, options);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("looked for a game in \"" + (tmp / "notes").string() +
                         "\"\nNo console game was found there. Choose a .wua file or a game folder (code, "
                         "content, meta).\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find("calling __rpx_start"), std::string::npos);
    EXPECT_TRUE(keep_shot(tmp / "D" / "shot_1.bmp", "windowed-run-not-a-game"));
}

}  // namespace
