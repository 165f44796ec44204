// The launcher in a real window (private Xvfb, lavapipe, validation layer): the title
// screen without a game drawn over a presented frame, texts posted from eight threads,
// the toast, a dropped file taken once, the F1 page over the title, and QUIT. Captures
// go to the build's test-captures folder.
#include "boot/launcher/launcher.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/fixtures/bmp_reader.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/gfx/stdout_capture.h"
#include "tests/fixtures/xvfb_display.h"

namespace {

using tnrx::boot::Launcher;
using tnrx::boot::LauncherPage;
using tnrx::boot::LauncherState;

// Members are built top to bottom and destroyed in reverse, so the display and the stdout capture
// exist before the presenter and outlive it. A test's launcher is a local of the test body and is
// gone before TearDown runs.
class LauncherWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
        // The launcher takes its start page from this variable, so a value inherited from the
        // shell would open a page in tests that expect the bare title.
        unsetenv("TNRX_LAUNCHER_OPEN");
        ASSERT_TRUE(presenter.presenter_open("Vanteo", 1280, 720, false)) << presenter.error;
    }
    // Runs while the presenter is still alive, so it counts what was printed up to the end of the
    // test body, not what the presenter's own destruction prints.
    void TearDown() override { EXPECT_EQ(count_of(out.text(), "Validation Error"), 0u); }

    std::unique_ptr<Launcher> make(std::vector<std::filesystem::path> games = {}) {
        return std::make_unique<Launcher>(paths, presenter, std::move(games), std::nullopt, "",
                                          tnrx::boot::Settings{}, true);
    }
    // One GUI frame (the pacing is waited out) presented over black and captured.
    Bmp frame_and_capture(Launcher& l, const std::string& name) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(l.frame({}));
        const std::filesystem::path dir = TNRX_TEST_CAPTURE_DIR;
        std::filesystem::create_directories(dir);
        const std::filesystem::path file = dir / (name + ".bmp");
        // A capture left by an earlier run would otherwise be read as this frame's if no new one
        // were written.
        std::filesystem::remove(file);
        // The request has to come before the present, which is the call that writes the file; it
        // must be complete on return, as it is read at once.
        presenter.request_capture(file.string());
        presenter.present_color(0, 0, 0);
        return read_bmp(file);
    }

    XvfbDisplay xvfb{"1280x720x24"};
    StdoutCapture out;
    TempFolder data;
    tnrx::boot::AppPaths paths{"/nonexistent/vanteo", data.path()};
    tnrx::gfx::Presenter presenter;
};

TEST_F(LauncherWindow, TitleWithoutAGameIsDrawnOverThePresentedFrame) {
    auto l = make();
    EXPECT_EQ(l->state(), LauncherState::title);
    EXPECT_FALSE(l->ready_to_start());
    EXPECT_TRUE(l->captures_input());
    EXPECT_TRUE(l->error_text().empty());  // no dump known: no message
    const Bmp b = frame_and_capture(*l, "launcher-title-no-game");
    ASSERT_EQ(b.width, 1280u);
    // The dusk sky glows warm in the upper right and stays dark in the upper left.
    const uint8_t* glow = b.at(1100, 150);
    // Pixel bytes are in the order blue, green, red, so index 2 is red; warm means red leads blue
    // by more than 40.
    EXPECT_GT(glow[2], 90);
    EXPECT_GT(glow[2], glow[0] + 40);
    const uint8_t* dark = b.at(20, 20);
    EXPECT_LT(dark[2], 20);
    // The menu's entries are drawn in the lower left (light text somewhere there).
    int light = 0;
    // Counts by the green byte alone in a box of 300 by 220 pixels; more than 200 of its 66000
    // must be light.
    for (uint32_t y = 360; y < 580; ++y)
        for (uint32_t x = 60; x < 360; ++x) light += b.at(x, y)[1] > 150;
    EXPECT_GT(light, 200);
}

TEST_F(LauncherWindow, TextsPostedFromEightThreadsEndInOneToastTheLastOne) {
    auto l = make();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&l, t] {
            // 400 messages in all, posted with no lock on the test's side, so post_message has to
            // do its own locking.
            for (int i = 0; i < 50; ++i)
                l->post_message("thread " + std::to_string(t) + " text " + std::to_string(i));
        });
    // Without the join, a thread's text could arrive after the final one and the expected toast
    // would depend on timing.
    for (std::thread& t : threads) t.join();
    l->post_message("Saved 100% of %s");
    EXPECT_TRUE(l->frame({}));
    // The percent signs must come through untouched: used as a printf format, the text would ask
    // for arguments nobody passed.
    EXPECT_EQ(l->toast_text(), "Saved 100% of %s");
    frame_and_capture(*l, "launcher-toast");
}

TEST_F(LauncherWindow, TheSameDropTwiceAddsOnePathAndShowsTheRefusal) {
    auto l = make();
    const std::filesystem::path wua = data.path() / "not a dump.wua";
    std::ofstream(wua) << "nothing";
    for (int i = 0; i < 2; ++i) {
        SDL_Event e{};
        e.type = SDL_DROPFILE;
        // The string owns the buffer that drop.file points to, and it lives for this pass only, so
        // the handler must neither free it nor need it after the pass ends.
        std::string name = wua.string();
        e.drop.file = name.data();
        l->handle_event(e);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Running a frame after each drop means the second drop meets a launcher that already
        // knows the path.
        EXPECT_TRUE(l->frame({}));
    }
    ASSERT_EQ(l->game_paths().size(), 1u);
    EXPECT_EQ(l->game_paths()[0], wua);
    EXPECT_FALSE(l->has_game());
    EXPECT_FALSE(l->error_text().empty());
    frame_and_capture(*l, "launcher-refused-drop");
}

TEST_F(LauncherWindow, SettingsPageOverTheTitleAndBackSavesConfig) {
    auto l = make();
    l->toggle_settings();
    EXPECT_EQ(l->page(), LauncherPage::settings_page);
    EXPECT_EQ(l->state(), LauncherState::title);
    frame_and_capture(*l, "launcher-title-settings");
    l->toggle_settings();
    EXPECT_EQ(l->page(), LauncherPage::none);
    // Looked for only once the page is closed again, so the test does not settle which of the two
    // toggles wrote the file.
    EXPECT_TRUE(std::filesystem::exists(data.path() / "config.ini"));
}

TEST_F(LauncherWindow, LauncherOpenAsksForThePageAtStart) {
    setenv("TNRX_LAUNCHER_OPEN", "video", 1);
    auto l = make();
    // The variable is gone again right after construction, so the launcher must have read it by
    // then, and later tests do not inherit it.
    unsetenv("TNRX_LAUNCHER_OPEN");
    EXPECT_EQ(l->page(), LauncherPage::settings_page);
    EXPECT_EQ(l->settings_tab(), 1);
    EXPECT_EQ(l->state(), LauncherState::title);
}

TEST_F(LauncherWindow, ClosedLauncherDuringPlayDrawsNothingUntilAToast) {
    auto l = make();
    // Closing the overlay leaves the title for play even though no game is known, which lets the
    // test reach this state without one.
    l->close_overlay();
    EXPECT_EQ(l->state(), LauncherState::playing);
    EXPECT_FALSE(l->captures_input());
    // An F1 press during play opens the page over the game.
    l->toggle_settings();
    EXPECT_EQ(l->state(), LauncherState::overlay);
    EXPECT_TRUE(l->captures_input());
    l->toggle_settings();
    EXPECT_EQ(l->state(), LauncherState::playing);
    // A blue frame stays blue with nothing over it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(l->frame({true, false, 0, 0, true}));
    const std::filesystem::path file = std::filesystem::path(TNRX_TEST_CAPTURE_DIR) / "launcher-playing.bmp";
    presenter.request_capture(file.string());
    presenter.present_color(0, 0, 1);
    const Bmp b = read_bmp(file);
    ASSERT_EQ(b.width, 1280u);
    // Samples every seventh pixel both ways, 183 by 103 points. A point counts when blue is not
    // 255 or red is not 0; green is not looked at.
    int not_blue = 0;
    for (uint32_t y = 0; y < b.height; y += 7)
        for (uint32_t x = 0; x < b.width; x += 7) not_blue += b.at(x, y)[0] != 255 || b.at(x, y)[2] != 0;
    EXPECT_EQ(not_blue, 0);
}

TEST_F(LauncherWindow, AToastDuringPlayIsDrawnOverTheGameUntilItExpires) {
    auto l = make();
    l->close_overlay();
    const std::filesystem::path dir = TNRX_TEST_CAPTURE_DIR;
    // Returns how many pixels of a presented blue frame something was drawn over, checking every
    // pixel. It draws what the latest frame() call prepared, so that call has to come first.
    const auto blue_probe = [&](const std::string& name) {
        const std::filesystem::path file = dir / (name + ".bmp");
        std::filesystem::remove(file);
        presenter.request_capture(file.string());
        presenter.present_color(0, 0, 1);
        const Bmp b = read_bmp(file);
        int not_blue = 0;
        for (uint32_t y = 0; y < b.height; ++y)
            for (uint32_t x = 0; x < b.width; ++x) not_blue += b.at(x, y)[0] != 255 || b.at(x, y)[2] != 0;
        return not_blue;
    };
    l->post_message("Item set saved");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(l->frame({true, true, 0, 0, true}));
    EXPECT_GT(blue_probe("launcher-toast-during-play"), 100);
    // Longer than a toast may stay up; a toast lifetime raised to 3.6 seconds or more would fail
    // the check below.
    std::this_thread::sleep_for(std::chrono::milliseconds(3600));
    // A new frame is needed before the second probe, so that the launcher can notice the expiry
    // and prepare an empty overlay.
    EXPECT_TRUE(l->frame({true, true, 0, 0, true}));
    EXPECT_EQ(blue_probe("launcher-toast-expired"), 0);
}

}  // namespace
