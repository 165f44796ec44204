// The program's window on a display of 1280x800 (private Xvfb, lavapipe): a size too large
// for it, from TNRX_WINDOW or config.ini, and one below the launcher's smallest, open at the
// size they are held to, told in one line; the title screen is captured at that size.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixtures/bmp_reader.h"
#include "tests/fixtures/run_program.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/xvfb_display.h"
#include "tests/gfx/stdout_capture.h"

namespace {

TEST(WindowSizeRun, ASizeTheDisplayCannotHoldOpensAtTheSizeItIsHeldTo) {
    XvfbDisplay xvfb{"1280x800x24"};
    ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
    const struct {
        const char* env;          // TNRX_WINDOW; null: unset
        const char* config_size;  // config.ini's window_size; null: no line
        unsigned width, height;
        std::string note;
    } cases[] = {
        {"20000x20000", nullptr, 1280, 720,
         "window size 20000x20000 (TNRX_WINDOW) does not fit the display (1280x800 usable); opening "
         "1280x720"},
        {nullptr, "17000x100", 1280, 720,
         "window size 17000x100 (config.ini window_size) does not fit the display (1280x800 usable); opening "
         "1280x720"},
        {"100x50", nullptr, 960, 540,
         "window size 100x50 (TNRX_WINDOW) is below the smallest the launcher lays out in (960x540); opening "
         "960x540"},
        {"1000x600", nullptr, 1000, 600, ""},
    };
    for (const auto& c : cases) {
        TempFolder tmp;
        if (c.config_size) tmp.write("D/config.ini", std::string("window_size=") + c.config_size + "\n");
        RunOptions options;
        options.env = {{"TNRX_SHOT", "1"}};
        if (c.env) options.env["TNRX_WINDOW"] = c.env;
        options.term_when_written = (tmp / "D" / "shot_1.bmp").string();
        const RunResult r = run(TNRX_VANTEO, {"--data-dir", (tmp / "D").string()}, tmp, options);
        const std::string name = c.env ? c.env : c.config_size;
        EXPECT_EQ(r.code, 0) << name << "\n" << r.out << r.err;
        EXPECT_EQ(count_of(r.err, "window size "), c.note.empty() ? 0u : 1u) << name << "\n" << r.err;
        if (!c.note.empty()) {
            EXPECT_NE(r.err.find(c.note + "\n"), std::string::npos) << name << "\n" << r.err;
        }
        const Bmp shot = read_bmp(tmp / "D" / "shot_1.bmp");
        EXPECT_EQ(shot.width, c.width) << name;
        EXPECT_EQ(shot.height, c.height) << name;
    }
}

}  // namespace
