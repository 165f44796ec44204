// The launcher's frame at the three common window sizes (private Xvfb, lavapipe): over the
// title and over the game, with and without a page open and with a toast showing, no
// text or control the frame drew meets another it does not belong to. The rectangles are
// the frame's own record of what it drew; a capture of each goes to test-captures.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "boot/launcher/launcher.h"
#include "fs/tree.h"
#include "latte/cache/shader_cache.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/xvfb_display.h"
#include "tests/gfx/stdout_capture.h"

namespace {

using tnrx::boot::FrameLayout;
using tnrx::boot::Launcher;
using tnrx::boot::LayoutRect;

struct Size {
    int w, h;
};
void PrintTo(const Size& s, std::ostream* os) { *os << s.w << "x" << s.h; }

std::string describe(const LayoutRect& r) {
    return "(" + std::to_string(r.x0) + ", " + std::to_string(r.y0) + ")-(" + std::to_string(r.x1) + ", " +
           std::to_string(r.y1) + ")" + (r.shown ? "" : " hidden");
}

struct Named {
    const char* name;
    const LayoutRect* rect;
};

// No two shown rectangles of the list meet.
void expect_apart(const std::vector<Named>& rects) {
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(tnrx::boot::rects_overlap(*rects[i].rect, *rects[j].rect))
                << rects[i].name << " " << describe(*rects[i].rect) << " meets " << rects[j].name << " "
                << describe(*rects[j].rect);
}

class LauncherLayout : public ::testing::TestWithParam<Size> {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
        ASSERT_TRUE(presenter.presenter_open("Vanteo", GetParam().w, GetParam().h, false)) << presenter.error;
        // A game with a current shader cache: ready at once, and the title shows its
        // status, the start's progress box and the build id.
        data.make_dir("title");
        game.base.tree = tnrx::fs::make_host_tree(data.path() / "title");
        game.executable_sha1 = std::string(40, '0');
        std::filesystem::create_directories(data.path() / "cache/shaders");
        std::ofstream(data.path() / "cache/shaders/version.txt", std::ios::binary)
            << tnrx::latte::shader_cache_version_line(game.executable_sha1);
    }
    void TearDown() override {
        unsetenv("TNRX_LAUNCHER_OPEN");
        EXPECT_EQ(count_of(out.text(), "Validation Error"), 0u);
    }
    std::unique_ptr<Launcher> make(const char* open) {
        if (open) setenv("TNRX_LAUNCHER_OPEN", open, 1);
        else unsetenv("TNRX_LAUNCHER_OPEN");
        return std::make_unique<Launcher>(paths, presenter,
                                          std::vector<std::filesystem::path>{data.path() / "title"}, game, "",
                                          tnrx::boot::Settings{}, true);
    }
    void frame(Launcher& l) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(l.frame({}));
    }
    void capture(const std::string& name) {
        const std::filesystem::path dir = TNRX_TEST_CAPTURE_DIR;
        std::filesystem::create_directories(dir);
        const std::filesystem::path file = dir / (name + ".bmp");
        std::filesystem::remove(file);
        presenter.request_capture(file.string());
        presenter.present_color(0.05f, 0.08f, 0.12f);
        EXPECT_TRUE(std::filesystem::exists(file));
    }

    XvfbDisplay xvfb{"1920x1080x24"};
    StdoutCapture out;
    TempFolder data;
    tnrx::boot::AppPaths paths{"/nonexistent/vanteo", data.path()};
    tnrx::fs::GameImage game;
    tnrx::gfx::Presenter presenter;
};

constexpr const char* kLongToast =
    "No file dialog here (zenity is not installed): drop the game's file or folder on this window.";

TEST_P(LauncherLayout, NothingDrawnMeetsWhatItDoesNotBelongTo) {
    const Size size = GetParam();
    struct Situation {
        const char* name;
        const char* open;  // TNRX_LAUNCHER_OPEN
        bool over_game;    // the game taken and the page opened over it
        bool page;         // a panel is expected
    };
    const Situation situations[] = {
        {"title", nullptr, false, false},      {"title-general", "general", false, true},
        {"title-video", "video", false, true}, {"title-input", "input", false, true},
        {"title-mods", "mods", false, true},   {"game-video", "video", true, true},
    };
    for (const Situation& sit : situations) {
        const std::string name =
            std::string(sit.name) + "-" + std::to_string(size.w) + "x" + std::to_string(size.h);
        SCOPED_TRACE(name);
        auto l = make(sit.open);
        ASSERT_TRUE(l->ready_to_start());
        if (sit.over_game) {
            l->take_game();
            l->close_overlay();
            l->toggle_settings();
        }
        frame(*l);
        l->show_toast(kLongToast);
        frame(*l);
        capture("layout-" + name);
        const FrameLayout& f = l->frame_layout();
        ASSERT_EQ(f.panel.shown, sit.page);
        ASSERT_TRUE(f.toast.shown);
        const LayoutRect display{0, 0, float(size.w), float(size.h), true};
        for (const Named& n :
             {Named{"panel", &f.panel}, Named{"toast", &f.toast}, Named{"caption", &f.caption},
              Named{"status", &f.status}, Named{"second line", &f.second_line},
              Named{"progress box", &f.progress_box}, Named{"build id", &f.build_id}}) {
            if (n.rect->shown) {
                EXPECT_TRUE(tnrx::boot::rect_inside(*n.rect, display)) << n.name << describe(*n.rect);
            }
        }
        if (!sit.over_game) {
            EXPECT_TRUE(f.status.shown || f.panel.shown);
            EXPECT_TRUE(f.progress_box.shown || f.panel.shown);
        }
        if (!sit.page) {
            expect_apart({{"toast", &f.toast},
                          {"caption", &f.caption},
                          {"status", &f.status},
                          {"second line", &f.second_line},
                          {"progress box", &f.progress_box},
                          {"build id", &f.build_id}});
            continue;
        }
        // Outside the panel nothing meets it; the toast sits in its footer, clear of its
        // controls.
        expect_apart({{"panel", &f.panel},
                      {"caption", &f.caption},
                      {"status", &f.status},
                      {"second line", &f.second_line},
                      {"progress box", &f.progress_box},
                      {"build id", &f.build_id}});
        EXPECT_TRUE(tnrx::boot::rect_inside(f.toast, f.footer))
            << describe(f.toast) << " " << describe(f.footer);
        expect_apart({{"toast", &f.toast},
                      {"tab bar", &f.tab_bar},
                      {"close button", &f.close_button},
                      {"hints", &f.hints},
                      {"apply", &f.apply}});
        // The hints stay while a toast shows, on the mods page and beside Apply alike; the
        // toast is whole within the footer.
        EXPECT_TRUE(f.hints.shown);
        EXPECT_TRUE(f.tab_bar.shown && f.close_button.shown);
        // Where nothing collides the title keeps its texts beside the panel.
        if (size.w >= 1920 && !sit.over_game) {
            EXPECT_TRUE(f.caption.shown);
            EXPECT_TRUE(f.status.shown && f.second_line.shown && f.progress_box.shown && f.build_id.shown);
        }
    }
}

// The toast expired: the footer shows its hints again.
TEST_P(LauncherLayout, HintsReturnWhenTheToastHasGone) {
    auto l = make("video");
    frame(*l);
    const FrameLayout& f = l->frame_layout();
    ASSERT_TRUE(f.panel.shown);
    EXPECT_FALSE(f.toast.shown);
    ASSERT_TRUE(f.hints.shown);
    EXPECT_TRUE(tnrx::boot::rect_inside(f.hints, f.footer));
    expect_apart({{"hints", &f.hints}, {"apply", &f.apply}});
}

// A named path that holds no game: the status names it, on as many lines as it takes, and
// validation's message stands below it. Both stay in the window, clear of each other and
// of the build id.
TEST_P(LauncherLayout, ARefusedPathIsNamedWithinTheWindow) {
    const Size size = GetParam();
    const std::filesystem::path named =
        data.path() / "a folder the player named on the command line" / "with its notes and not the game";
    const std::string refusal =
        "No console game was found there. Choose a .wua file or a game folder (code, content, meta).";
    unsetenv("TNRX_LAUNCHER_OPEN");
    Launcher l(paths, presenter, {named}, std::nullopt, refusal, tnrx::boot::Settings{}, true);
    EXPECT_EQ(l.error_text(), refusal);
    frame(l);
    capture("layout-refused-" + std::to_string(size.w) + "x" + std::to_string(size.h));
    const FrameLayout& f = l.frame_layout();
    const LayoutRect display{0, 0, float(size.w), float(size.h), true};
    ASSERT_TRUE(f.status.shown && f.second_line.shown);
    for (const Named& n : {Named{"status", &f.status}, Named{"second line", &f.second_line}})
        EXPECT_TRUE(tnrx::boot::rect_inside(*n.rect, display)) << n.name << describe(*n.rect);
    EXPECT_LE(f.status.y1, f.second_line.y0) << describe(f.status) << " " << describe(f.second_line);
    expect_apart({{"caption", &f.caption},
                  {"status", &f.status},
                  {"second line", &f.second_line},
                  {"build id", &f.build_id}});
}

INSTANTIATE_TEST_SUITE_P(Sizes, LauncherLayout,
                         ::testing::Values(Size{1280, 720}, Size{1600, 900}, Size{1920, 1080}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

}  // namespace
