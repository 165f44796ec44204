// The launcher in a real window over the sample dump (private Xvfb, lavapipe, validation
// layer): a valid dump dropped on the window becomes the game, is installed into
// config.ini and prepared until the launcher is ready to start; a controller's buttons
// move through the title menu and activate an entry; without a file dialog, CHOOSE GAME
// says how to choose.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "boot/launcher/launcher.h"
#include "app/entry/title_expectation.h"
#include "fs/game_image.h"
#include "game/title.h"
#include "input/bindings/binding_edits.h"
#include "input/bindings/bindings.h"
#include "runtime/guest_tables.h"
#include "tests/fixtures/bmp_reader.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/xvfb_display.h"
#include "tests/gfx/stdout_capture.h"

namespace {

using tnrx::boot::Launcher;
using tnrx::boot::LauncherPage;

class LauncherOverSample : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
        unsetenv("TNRX_LAUNCHER_OPEN");
        tnrx::fs::set_dump_expectation(
            tnrx::app::title_dump_expectation(tnrx::game::kTitle, translation_executable_sha1));
        ASSERT_TRUE(presenter.presenter_open("Vanteo", 1280, 720, false)) << presenter.error;
        // No file dialog: the launcher looks for zenity on PATH when it is made.
        const char* path = std::getenv("PATH");
        const std::string saved = path ? path : "";
        setenv("PATH", data.path().c_str(), 1);
        launcher = std::make_unique<Launcher>(paths, presenter, std::vector<std::filesystem::path>{},
                                              std::nullopt, "", tnrx::boot::Settings{}, true);
        setenv("PATH", saved.c_str(), 1);
    }
    void TearDown() override {
        launcher.reset();
        EXPECT_EQ(out.text().find("Validation Error"), std::string::npos);
    }
    // Frames until `done` holds or the time is up; the launcher paces itself at 15 ms.
    template <typename Done>
    bool frames_until(Done done, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            EXPECT_TRUE(launcher->frame({}));
            if (done()) return true;
        }
        return false;
    }
    void button(int32_t code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = static_cast<Uint8>(code);
        launcher->handle_event(e);
        frames(3);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            EXPECT_TRUE(launcher->frame({}));
        }
    }

    XvfbDisplay xvfb{"1280x720x24"};
    StdoutCapture out;
    TempFolder data;
    tnrx::boot::AppPaths paths{"/nonexistent/vanteo", data.path()};
    tnrx::gfx::Presenter presenter;
    std::unique_ptr<Launcher> launcher;
};

std::string file_text(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(LauncherOverSample, ADroppedDumpBecomesTheGameAndIsPreparedUntilReady) {
    EXPECT_FALSE(launcher->has_game());
    std::string name = TNRX_SAMPLE_WUA;
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = name.data();
    launcher->handle_event(e);
    ASSERT_TRUE(frames_until([&] { return launcher->has_game(); }, std::chrono::seconds(10)))
        << launcher->error_text();
    EXPECT_EQ(launcher->error_text(), "");
    ASSERT_EQ(launcher->game_paths().size(), 1u);
    EXPECT_EQ(launcher->game_paths()[0], std::filesystem::path(TNRX_SAMPLE_WUA));
    // The choice is kept for the next start.
    EXPECT_NE(file_text(data.path() / "config.ini").find(TNRX_SAMPLE_WUA), std::string::npos);
    // The shader preparation runs for the new game; the game may start once it ends.
    ASSERT_TRUE(frames_until([&] { return launcher->ready_to_start(); }, std::chrono::seconds(120)));
    EXPECT_NE(out.text().find("shaders: "), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(launcher->frame({}));
    const std::filesystem::path dir = TNRX_TEST_CAPTURE_DIR;
    std::filesystem::create_directories(dir);
    const std::filesystem::path shot = dir / "launcher-dropped-sample.bmp";
    std::filesystem::remove(shot);
    presenter.request_capture(shot.string());
    presenter.present_color(0, 0, 0);
    EXPECT_EQ(read_bmp(shot).width, 1280u);
}

// The first gamepad button that gives `bits` by the default bindings.
int32_t button_for(uint32_t bits) {
    for (int32_t code = 0; code < SDL_CONTROLLER_BUTTON_MAX; ++code)
        if (tnrx::input::controller_binding(code) & bits) return code;
    return -1;
}

TEST_F(LauncherOverSample, ControllerButtonsMoveThroughTheMenuAndActivateAnEntry) {
    tnrx::input::seed_controller_bindings(false);
    const int32_t down = button_for(0x0100), activate = button_for(0x8000);
    ASSERT_GE(down, 0);
    ASSERT_GE(activate, 0);
    // The first frame gives the first entry (CHOOSE GAME) the focus; one step down is SETTINGS.
    frames(2);
    // CHOOSE GAME without a dialog says how to choose instead of doing nothing.
    button(activate, true);
    button(activate, false);
    EXPECT_EQ(launcher->page(), LauncherPage::none);
    EXPECT_NE(launcher->toast_text().find("drop the game's file or folder on this window"),
              std::string::npos);
    button(down, true);
    button(down, false);
    EXPECT_EQ(launcher->page(), LauncherPage::none);
    button(activate, true);
    button(activate, false);
    EXPECT_EQ(launcher->page(), LauncherPage::settings_page);
}

}  // namespace
