// The program in a window (private Xvfb, lavapipe, validation layer) with the settings
// page opened at start on each of its tabs over the title: a TNRX_SHOT picture of each,
// copied to the build's test-captures folder, shows the panel and the tab's rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/fixtures/bmp_reader.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/xvfb_display.h"
#include "tests/gfx/stdout_capture.h"

namespace fs = std::filesystem;

namespace {

class LauncherTabs : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start"; }
    XvfbDisplay xvfb{"1280x720x24"};
    TempFolder tmp;
};

TEST_P(LauncherTabs, TheSettingsTabIsPicturedOverTheTitle) {
    const std::string tab = GetParam();
    RunOptions options;
    options.env = {{"TNRX_LAUNCHER_OPEN", "settings-" + tab}, {"TNRX_SHOT", "1.5"}};
    // SIGTERM once the picture is written reaches the program as SDL's quit event, as
    // closing the window does.
    options.term_when_written = (tmp / "D" / "shot_1.bmp").string();
    const RunResult r = run(TNRX_VANTEO, {"--data-dir", (tmp / "D").string()}, tmp, options);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(count_of(r.out + r.err, "Validation Error"), 0u);
    const fs::path shot = tmp / "D" / "shot_1.bmp";
    const Bmp b = read_bmp(shot);
    ASSERT_EQ(b.width, 1280u);
    ASSERT_EQ(b.height, 720u);
    fs::create_directories(TNRX_TEST_CAPTURE_DIR);
    fs::copy_file(shot, fs::path(TNRX_TEST_CAPTURE_DIR) / ("launcher-tab-" + tab + ".bmp"),
                  fs::copy_options::overwrite_existing);
    // The panel's own dark brown left of the tab strip, and light row labels in the rows area.
    const uint8_t* panel = b.at(200, 60);
    EXPECT_NEAR(panel[2], 24, 6);
    EXPECT_NEAR(panel[1], 21, 6);
    int light = 0;
    for (uint32_t y = 160; y < 360; ++y)
        for (uint32_t x = 70; x < 300; ++x) light += b.at(x, y)[1] > 180;
    EXPECT_GT(light, 100);
}

INSTANTIATE_TEST_SUITE_P(Tabs, LauncherTabs, ::testing::Values("general", "video", "input"));

}  // namespace
