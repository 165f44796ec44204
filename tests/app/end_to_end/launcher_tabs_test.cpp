// The program in a window (private Xvfb, lavapipe, validation layer) with the settings
// page opened at start on each of its tabs over the title: a TNRX_SHOT picture of each,
// copied to the build's test-captures folder, shows the panel and the tab's rows; and the
// Video tab's rows greyed where a variable the user set holds them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

// Light pixels of the label of the Video tab's row `row` (1 is Display mode, 5 Frame rate
// limit, at 1280x720): none while the row is greyed.
int row_label_light(const Bmp& b, int row) {
    int light = 0;
    const uint32_t top = static_cast<uint32_t>(364 + (row - 5) * 48);
    for (uint32_t y = top; y < top + 24; ++y)
        for (uint32_t x = 70; x < 220; ++x) light += b.at(x, y)[1] > 180;
    return light;
}

// A variable the user set greys its row (TNRX_FPS=4 as the README runs the sample). The
// program's own exports of config.ini's settings through the same variables (a frame rate
// of 60, VSync, a render scale of 2) leave every row as it is.
class LauncherVideoTab : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start"; }
    XvfbDisplay xvfb{"1280x720x24"};
    TempFolder tmp;
};

TEST_F(LauncherVideoTab, RowsAreGreyedOnlyUnderTheUsersVariables) {
    const struct {
        const char* variable;  // null: none set
        const char* value;
        int row;
    } cases[] = {
        {nullptr, nullptr, 0},           {"TNRX_FPS", "4", 5},   {"TNRX_WINDOW", "1280x720", 2},
        {"TNRX_RENDER_SCALE", "1.5", 3}, {"TNRX_VSYNC", "0", 6},
    };
    const int rows[] = {2, 3, 5, 6};
    for (const auto& c : cases) {
        const std::string name = c.variable ? c.variable : "none";
        SCOPED_TRACE(name);
        const fs::path data = tmp / name;
        RunOptions options;
        options.env = {{"TNRX_LAUNCHER_OPEN", "settings-video"}, {"TNRX_SHOT", "1.5"}};
        if (c.variable) options.env[c.variable] = c.value;
        fs::create_directories(data);
        std::ofstream(data / "config.ini") << "fps_limit=60\nvsync=1\nrender_scale=2\n";
        options.term_when_written = (data / "shot_1.bmp").string();
        const RunResult r = run(TNRX_VANTEO, {"--data-dir", data.string()}, tmp, options);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        const Bmp b = read_bmp(data / "shot_1.bmp");
        ASSERT_EQ(b.width, 1280u);
        for (const int row : rows) {
            if (row == c.row) EXPECT_EQ(row_label_light(b, row), 0) << "row " << row;
            else EXPECT_GT(row_label_light(b, row), 100) << "row " << row;
        }
        fs::create_directories(TNRX_TEST_CAPTURE_DIR);
        fs::copy_file(data / "shot_1.bmp",
                      fs::path(TNRX_TEST_CAPTURE_DIR) / ("launcher-video-held-" + name + ".bmp"),
                      fs::copy_options::overwrite_existing);
    }
}

}  // namespace
