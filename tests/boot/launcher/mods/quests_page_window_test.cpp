// The mods page in a real window (private Xvfb, lavapipe, validation layer): three packs
// drawn with the highlighted pack's cover in the preview, and a pack's mode changed with
// the keyboard and written to mods.ini. Captures go to the build's test-captures folder.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "boot/launcher/launcher.h"
#include "tests/fixtures/bmp_reader.h"
#include "tests/fixtures/full_folder.h"
#include "tests/fixtures/own_process.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/xvfb_display.h"
#include "tests/game/quests/quest_fixtures.h"
#include "tests/gfx/stdout_capture.h"

namespace {

using namespace quest_fixtures;
using tnrx::boot::Launcher;
using tnrx::boot::LauncherPage;

// A 160 x 90 cover: warm diagonal bands over a dark ground.
void write_cover(const std::filesystem::path& path) {
    const int w = 160, h = 90;
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            const bool band = ((x + y) / 15) % 2 == 0;
            p[0] = band ? 230 : 40;
            p[1] = band ? 120 : 60;
            p[2] = band ? 40 : 110;
            p[3] = 255;
        }
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4));
}

class QuestsPageWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
        unsetenv("TNRX_LAUNCHER_OPEN");
        const std::filesystem::path q = data.path() / "quests";
        SaveFile dlc;
        dlc.slot(0, quest_bytes("Scarlet Wyvern Hunt"), "q_1001.quest")
            .slot(1, quest_bytes("Trial of the Seven Peaks"), "q_60001.quest");
        dlc.write(q / "DLC/quest1");
        write_file(q / "Custom/q_2001.quest", quest_bytes("Marsh Lights"));
        write_file(q / "Custom/q_2002.quest", quest_bytes("Bone Garden"));
        write_text(
            q / "Custom/pack.json",
            R"({"name": "Fenland Tales", "author": "A. Hunter", "description": "Two night hunts in the fens."})");
        write_cover(q / "Custom/cover.png");
        write_file(q / "Old/q_3001.quest", quest_bytes("Forgotten Errand"));
        write_file(q / "q_4001.quest", quest_bytes("Lone Quest"));
        write_text(data.path() / "mods.ini", "pack.Old=off\n");
        SaveFile()
            .slot(0, quest_bytes("Own Quest"), "q_500.quest")
            .write(data.path() / "save/80000001/quest1");
        SaveFile().write(data.path() / "save/80000001/quest2");
        SaveFile().write(data.path() / "save/80000001/quest3");
        SaveFile().write(data.path() / "save/80000001/quest4");
        ASSERT_TRUE(presenter.presenter_open("Vanteo", 1280, 720, false)) << presenter.error;
    }
    void TearDown() override { EXPECT_EQ(count_of(out.text(), "Validation Error"), 0u); }

    void frame(Launcher& l) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(l.frame({}));
    }
    void key(Launcher& l, SDL_Scancode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        l.handle_event(e);
        frame(l);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        l.handle_event(e);
        frame(l);
    }
    Bmp capture(const std::string& name) {
        const std::filesystem::path dir = TNRX_TEST_CAPTURE_DIR;
        std::filesystem::create_directories(dir);
        const std::filesystem::path file = dir / (name + ".bmp");
        std::filesystem::remove(file);
        presenter.request_capture(file.string());
        presenter.present_color(0, 0, 0);
        return read_bmp(file);
    }
    std::string mods_ini() const {
        const std::vector<uint8_t> b = read_all(data.path() / "mods.ini");
        return std::string(b.begin(), b.end());
    }

    XvfbDisplay xvfb{"1280x720x24"};
    StdoutCapture out;
    TempFolder data;
    tnrx::boot::AppPaths paths{"/nonexistent/vanteo", data.path()};
    tnrx::gfx::Presenter presenter;
};

TEST_F(QuestsPageWindow, ThreePacksAndAModeChangedWithTheKeyboard) {
    Launcher l(paths, presenter, {}, std::nullopt, "", tnrx::boot::Settings{}, true);
    // The construction's synchronisation installed the save pack (mode all by default).
    EXPECT_EQ(l.toast_text(), "Quest packs: 2 installed");
    l.toggle_mods();
    ASSERT_EQ(l.page(), LauncherPage::mods_page);
    frame(l);
    // Down from the first row: Quest folder, Refresh, Installed, then the packs, the save
    // pack first: DLC, Fenland Tales.
    for (int i = 0; i < 4; ++i) key(l, SDL_SCANCODE_DOWN);
    const Bmp shot = capture("launcher-quests-page");
    ASSERT_EQ(shot.width, 1280u);
    // The cover's warm bands stand in the preview panel on the right.
    int warm = 0;
    for (uint32_t y = 200; y < 700; y += 2)
        for (uint32_t x = 720; x < 1240; x += 2) {
            const uint8_t* p = shot.at(x, y);  // B, G, R
            warm += p[2] > 200 && p[1] > 90 && p[1] < 150 && p[0] < 80;
        }
    EXPECT_GT(warm, 500);

    key(l, SDL_SCANCODE_RIGHT);
    EXPECT_EQ(l.toast_text(), "Fenland Tales: removed");
    EXPECT_EQ(mods_ini(),
              "# Vanteo mods. pack.<folder in quests> = all | choose | off\npack.Custom=off\npack.Old=off\n");
    // To all: the frame after the change synchronises and installs the pack's quests.
    key(l, SDL_SCANCODE_RIGHT);
    EXPECT_EQ(l.toast_text(), "Quest packs: 2 installed");
    EXPECT_NE(mods_ini().find("pack.Custom=all\n"), std::string::npos);
    capture("launcher-quests-page-all");
    // Enter (the hint bar's "Select") steps the mode forward too.
    key(l, SDL_SCANCODE_RETURN);
    EXPECT_EQ(l.toast_text(), "Fenland Tales: choose quests one by one");
    EXPECT_NE(mods_ini().find("pack.Custom=choose\n"), std::string::npos);
}

}  // namespace

namespace {

// A quest of a pack in mode choose switched on with the keyboard: installed at once, or
// the failure toast when there is no save yet.
TEST_F(QuestsPageWindow, AQuestSwitchedOnInChooseMode) {
    struct Case {
        bool save;
        const char* toast;
    };
    const Case cases[] = {
        {true, "Installed Marsh Lights"},
        {false, "Couldn't install Marsh Lights: no save yet: start the game and create a save first"},
    };
    for (const Case& c : cases) {
        if (!c.save) std::filesystem::remove_all(data.path() / "save");
        Launcher l(paths, presenter, {}, std::nullopt, "", tnrx::boot::Settings{}, true);
        l.toggle_mods();
        frame(l);
        for (int i = 0; i < 5; ++i) key(l, SDL_SCANCODE_DOWN);
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = SDL_SCANCODE_RIGHT;
        l.handle_event(e);
        frame(l);
        EXPECT_EQ(l.toast_text(), c.toast);
        e.type = SDL_KEYUP;
        l.handle_event(e);
        frame(l);
        const std::vector<uint8_t> q1 = read_all(data.path() / "save/80000001/quest1");
        EXPECT_EQ(c.save, q1.size() > 0 && tnrx::game::slot_name(q1.data() + tnrx::game::slot_offset(2)) ==
                                               "q_2001.quest");
        l.toggle_mods();
    }
}

}  // namespace

namespace {

// The quest that is only in the save is the last row; Space activates its Remove.
TEST_F(QuestsPageWindow, AQuestOnlyInTheSaveIsRemovedFromItsRow) {
    Launcher l(paths, presenter, {}, std::nullopt, "", tnrx::boot::Settings{}, true);
    l.toggle_mods();
    frame(l);
    // Quest folder, Refresh, Installed, DLC, Fenland Tales, Marsh Lights, Bone Garden, Old,
    // Lone Quest, Own Quest.
    for (int i = 0; i < 9; ++i) key(l, SDL_SCANCODE_DOWN);
    capture("launcher-quests-page-only-in-save");
    key(l, SDL_SCANCODE_SPACE);
    EXPECT_EQ(l.toast_text(), "Removed Own Quest");
    const std::vector<uint8_t> q1 = read_all(data.path() / "save/80000001/quest1");
    ASSERT_EQ(q1.size(), tnrx::game::kSaveFileBytes);
    EXPECT_EQ(std::vector<uint8_t>(q1.begin() + 40, q1.begin() + 40 + tnrx::game::kSlotBytes),
              std::vector<uint8_t>(tnrx::game::kSlotBytes, 0));
}

}  // namespace

namespace {

// The quest folder's "Open" where no file manager opens it: xdg-open missing, or one that
// fails (no handler for folders). The toast says where the folder is.
TEST_F(QuestsPageWindow, OpenWithoutAFileManagerShowsTheFolder) {
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const TempFolder bin;
    bin.make_dir("none");
    write_text(bin.path() / "failing/xdg-open",
               "#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n");
    std::filesystem::permissions(bin.path() / "failing/xdg-open", std::filesystem::perms::owner_all);
    const std::string expected =
        "Could not open a file manager: the quest folder is " + (data.path() / "quests").string();
    for (const char* folder : {"none", "failing"}) {
        Launcher l(paths, presenter, {}, std::nullopt, "", tnrx::boot::Settings{}, true);
        l.toggle_mods();
        frame(l);
        key(l, SDL_SCANCODE_DOWN);
        key(l, SDL_SCANCODE_UP);  // the first row: Quest folder, Open
        setenv("PATH", (bin.path() / folder).c_str(), 1);
        key(l, SDL_SCANCODE_RETURN);
        setenv("PATH", path.c_str(), 1);
        for (int i = 0; i < 100 && l.toast_text() != expected; ++i) frame(l);
        EXPECT_EQ(l.toast_text(), expected) << folder;
        if (std::string(folder) == "failing") capture("launcher-quests-open-without-file-manager");
        l.toggle_mods();
    }
}

}  // namespace

namespace {

// Opened at start by TNRX_LAUNCHER_OPEN=mods, as when chosen on the title's menu: the first
// row has the focus, so Enter opens the quest folder without an arrow first.
TEST_F(QuestsPageWindow, TheFirstRowHasTheFocusHoweverThePageOpens) {
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const TempFolder bin;
    bin.make_dir("none");
    const std::string expected =
        "Could not open a file manager: the quest folder is " + (data.path() / "quests").string();
    enum class Opening { at_start, title_menu, toggle_while_playing };
    const std::pair<Opening, const char*> openings[] = {
        {Opening::at_start, "TNRX_LAUNCHER_OPEN=mods"},
        {Opening::title_menu, "MODS on the title"},
        {Opening::toggle_while_playing, "F2 over the game, no key before it"},
    };
    for (const auto& [how, name] : openings) {
        SCOPED_TRACE(name);
        if (how == Opening::at_start) setenv("TNRX_LAUNCHER_OPEN", "mods", 1);
        Launcher l(paths, presenter, {}, std::nullopt, "", tnrx::boot::Settings{}, true);
        unsetenv("TNRX_LAUNCHER_OPEN");
        for (int i = 0; i < 3; ++i) frame(l);
        if (how == Opening::title_menu) {
            // CHOOSE GAME, SETTINGS, MODS.
            key(l, SDL_SCANCODE_DOWN);
            key(l, SDL_SCANCODE_DOWN);
            key(l, SDL_SCANCODE_RETURN);
            for (int i = 0; i < 3; ++i) frame(l);
        }
        if (how == Opening::toggle_while_playing) {
            // As a --play run: the game runs before the GUI saw any key.
            l.close_overlay();
            ASSERT_EQ(l.state(), tnrx::boot::LauncherState::playing);
            for (int i = 0; i < 3; ++i) frame(l);
            l.toggle_mods();
            for (int i = 0; i < 3; ++i) frame(l);
        }
        ASSERT_EQ(l.page(), LauncherPage::mods_page);
        setenv("PATH", (bin.path() / "none").c_str(), 1);
        key(l, SDL_SCANCODE_RETURN);
        setenv("PATH", path.c_str(), 1);
        for (int i = 0; i < 100 && l.toast_text() != expected; ++i) frame(l);
        EXPECT_EQ(l.toast_text(), expected);
    }
}

}  // namespace

namespace {

// Up from the first row stays on it (the close button is the mouse's, as on the settings
// page): Quest folder keeps its highlight and help, and Enter opens the folder instead of
// closing the page.
TEST_F(QuestsPageWindow, UpFromTheFirstRowKeepsTheFocusThere) {
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const TempFolder bin;
    bin.make_dir("none");
    Launcher l(paths, presenter, {}, std::nullopt, "", tnrx::boot::Settings{}, true);
    l.toggle_mods();
    for (int i = 0; i < 3; ++i) frame(l);
    key(l, SDL_SCANCODE_DOWN);
    key(l, SDL_SCANCODE_UP);
    key(l, SDL_SCANCODE_UP);
    capture("launcher-quests-up-from-first-row");
    setenv("PATH", (bin.path() / "none").c_str(), 1);
    key(l, SDL_SCANCODE_RETURN);
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(l.page(), LauncherPage::mods_page);
    const std::string expected =
        "Could not open a file manager: the quest folder is " + (data.path() / "quests").string();
    for (int i = 0; i < 100 && l.toast_text() != expected; ++i) frame(l);
    EXPECT_EQ(l.toast_text(), expected);
}

}  // namespace

namespace {

// On a full disk a pack's new mode cannot be kept in mods.ini: the old file stays, and the
// player is told which file and why instead of the mode's toast.
class QuestsPageOnAFullDisk : public QuestsPageWindow {
protected:
    void SetUp() override {}  // the test mounts the data folder first
    void TearDown() override {
        if (set_up_) QuestsPageWindow::TearDown();
    }
    FullFolder full_;
    bool set_up_ = false;
};

TEST_F(QuestsPageOnAFullDisk, AModeThatCannotBeWrittenIsToldAndTheOldFileStays) {
    if (!alone_in_process()) return;
    if (!full_.mount_over(data.path())) GTEST_SKIP() << "no mount namespace here";
    QuestsPageWindow::SetUp();
    set_up_ = true;
    Launcher l(paths, presenter, {}, std::nullopt, "", tnrx::boot::Settings{}, true);
    EXPECT_EQ(l.toast_text(), "Quest packs: 2 installed");
    ASSERT_TRUE(full_.fill());
    l.toggle_mods();
    frame(l);
    // Quest folder, Refresh, Installed, DLC, Fenland Tales.
    for (int i = 0; i < 4; ++i) key(l, SDL_SCANCODE_DOWN);
    for (int i = 0; i < 3; ++i) frame(l);
    const Bmp before = capture("launcher-quests-mode-before-refusal");
    testing::internal::CaptureStderr();
    key(l, SDL_SCANCODE_RIGHT);
    for (int i = 0; i < 3; ++i) frame(l);
    const std::string line =
        "launcher: can't write " + (data.path() / "mods.ini").string() + ": " + std::strerror(ENOSPC);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(l.toast_text(), line);
    EXPECT_EQ(count_of(err, line + "\n"), 1u) << err;
    EXPECT_EQ(mods_ini(), "pack.Old=off\n");
    // The row keeps the mode it had, the pack's default (Choose, its quests listed under it),
    // rather than the Off refused: above the footer, where the toast stands, the panel is
    // drawn as it was before the step.
    const Bmp after = capture("launcher-quests-mode-unsaved");
    const tnrx::boot::FrameLayout& f = l.frame_layout();
    ASSERT_TRUE(f.panel.shown && f.footer.shown);
    ASSERT_EQ(after.width, before.width);
    int differing = 0;
    for (uint32_t y = uint32_t(f.panel.y0); y < uint32_t(f.footer.y0); ++y)
        for (uint32_t x = uint32_t(f.panel.x0); x < uint32_t(f.panel.x1); ++x)
            differing += std::memcmp(before.at(x, y), after.at(x, y), 3) != 0;
    EXPECT_EQ(differing, 0);

    // Room again: the next step starts from the mode that was kept (to Off), not from the one
    // refused (which would give All).
    std::filesystem::remove(data.path() / ".filler");
    key(l, SDL_SCANCODE_RIGHT);
    for (int i = 0; i < 3; ++i) frame(l);
    EXPECT_NE(mods_ini().find("\npack.Custom=off\npack.Old=off\n"), std::string::npos) << mods_ini();
    EXPECT_EQ(l.toast_text(), "Fenland Tales: removed");
}

}  // namespace
