// The program's window on a private Xvfb display (lavapipe): a size too large for it, from
// TNRX_WINDOW or config.ini, and one below the launcher's smallest, open at the size they
// are held to, told in one line that names the source used; a TNRX_WINDOW that is no size
// is told and config.ini's size is used. The title screen is captured at that size.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/bmp_reader.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/xvfb_display.h"
#include "tests/gfx/stdout_capture.h"

namespace {

TEST(WindowSizeRun, ASizeTheDisplayCannotHoldOpensAtTheSizeItIsHeldTo) {
    const struct {
        const char* display;      // Xvfb's screen
        const char* env;          // TNRX_WINDOW; null: unset
        const char* config_size;  // config.ini's window_size; null: no line
        unsigned width, height;
        std::string note;  // the one line about the window's size; empty: none
    } cases[] = {
        {"1280x800x24", "20000x20000", nullptr, 1280, 720,
         "window size 20000x20000 (TNRX_WINDOW) does not fit the display (1280x800 usable); opening "
         "1280x720"},
        {"1280x800x24", nullptr, "17000x100", 1280, 720,
         "window size 17000x100 (config.ini window_size) does not fit the display (1280x800 usable); opening "
         "1280x720"},
        {"1280x800x24", "100x50", nullptr, 960, 540,
         "window size 100x50 (TNRX_WINDOW) is below the smallest the launcher lays out in (960x540); opening "
         "960x540"},
        {"1280x800x24", "1000x600", nullptr, 1000, 600, ""},
        // No size the Video tab offers fits: the usable area itself.
        {"1366x705x24", nullptr, "1280x720", 1280, 705,
         "window size 1280x720 (config.ini window_size) does not fit the display (1366x705 usable); opening "
         "1280x705"},
        {"1366x705x24", "1920x1080", nullptr, 1366, 705,
         "window size 1920x1080 (TNRX_WINDOW) does not fit the display (1366x705 usable); opening 1366x705"},
        // A TNRX_WINDOW that is no size leaves config.ini's, which the line then names.
        {"1280x800x24", "1600*900", "1000x600", 1000, 600,
         "TNRX_WINDOW \"1600*900\" is not <width>x<height>; using config.ini window_size 1000x600"},
        // Without a window_size line the size is the default, and is named so.
        {"1280x800x24", "abc", nullptr, 1280, 720,
         "TNRX_WINDOW \"abc\" is not <width>x<height>; using the default 1280x720"},
        {"1280x800x24", "99999999999x720", "2560x1440", 1280, 720,
         "TNRX_WINDOW \"99999999999x720\" is not <width>x<height>; using config.ini window_size 2560x1440\n"
         "window size 2560x1440 (config.ini window_size) does not fit the display (1280x800 usable); opening "
         "1280x720"},
    };
    for (const auto& c : cases) {
        XvfbDisplay xvfb{c.display};
        ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
        TempFolder tmp;
        if (c.config_size) tmp.write("D/config.ini", std::string("window_size=") + c.config_size + "\n");
        RunOptions options;
        options.env = {{"TNRX_SHOT", "1"}};
        if (c.env) options.env["TNRX_WINDOW"] = c.env;
        options.term_when_written = (tmp / "D" / "shot_1.bmp").string();
        const RunResult r = run(TNRX_VANTEO, {"--data-dir", (tmp / "D").string()}, tmp, options);
        const std::string name = std::string(c.display) + " " + (c.env ? c.env : "-") + " " +
                                 (c.config_size ? c.config_size : "-");
        EXPECT_EQ(r.code, 0) << name << "\n" << r.out << r.err;
        const size_t lines = count_of(c.note, "\n") + (c.note.empty() ? 0 : 1);
        EXPECT_EQ(count_of(r.err, "window size ") + count_of(r.err, "TNRX_WINDOW \""), lines) << name << "\n"
                                                                                              << r.err;
        if (!c.note.empty()) {
            EXPECT_NE(r.err.find(c.note + "\n"), std::string::npos) << name << "\n" << r.err;
        }
        const Bmp shot = read_bmp(tmp / "D" / "shot_1.bmp");
        EXPECT_EQ(shot.width, c.width) << name;
        EXPECT_EQ(shot.height, c.height) << name;
    }
}

}  // namespace
