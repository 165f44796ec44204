#include "app/options/window_size.h"

#include <gtest/gtest.h>

using tnrx::app::fit_window_size;
using tnrx::app::window_size;
using tnrx::app::WindowSize;

namespace {

TEST(WindowSize, EachSourceChangesOnlyWhatItParses) {
    struct Case {
        const char* setting;
        const char* env;
        int width, height;
    };
    const Case cases[] = {
        {"1280x720", nullptr, 1280, 720},
        {"1600x900", nullptr, 1600, 900},
        {"1600x900", "1920x1080", 1920, 1080},  // TNRX_WINDOW wins
        {"1600x900", "big", 1600, 900},         // no number: config's size stays
        {"1600x900", "2000", 2000, 900},        // a width alone
        {"1600x900", "2000x", 2000, 900},
        {"wide", nullptr, 1280, 720},
        {"", "", 1280, 720},
        {"-5x900", nullptr, 1280, 900},  // sides of 0 or less are refused
        {"1600x0", "0x-1", 1600, 720},
    };
    for (const Case& c : cases) {
        const auto size = window_size(c.setting, c.env);
        EXPECT_EQ(size.width, c.width) << c.setting << " / " << (c.env ? c.env : "unset");
        EXPECT_EQ(size.height, c.height) << c.setting << " / " << (c.env ? c.env : "unset");
    }
}

// Too large for the display: the largest size the Video tab offers that fits (the default
// when none does), told; below the minimum: each short side raised, told; else as asked.
TEST(WindowSize, TheStartSizeIsHeldToTheDisplayAndTheMinimum) {
    struct Case {
        int width, height;
        int usable_width, usable_height;  // 0: unknown
        int fit_width, fit_height;
        const char* note;  // after "window size <asked> (config.ini window_size) "; empty: none
    };
    const Case cases[] = {
        {1600, 900, 1920, 1050, 1600, 900, ""},
        {1920, 1050, 1920, 1050, 1920, 1050, ""},  // exactly the usable area
        {960, 540, 1920, 1050, 960, 540, ""},
        {20000, 20000, 1920, 1050, 1600, 900,
         "does not fit the display (1920x1050 usable); opening 1600x900"},
        {1920, 1080, 1920, 1050, 1600, 900, "does not fit the display (1920x1050 usable); opening 1600x900"},
        {17000, 100, 2560, 1440, 2560, 1440,
         "does not fit the display (2560x1440 usable); opening 2560x1440"},
        {20000, 20000, 1024, 600, 1280, 720, "does not fit the display (1024x600 usable); opening 1280x720"},
        {20000, 20000, 0, 0, 20000, 20000, ""},  // a display of unknown size bounds nothing
        {1280, 720, 1024, 600, 1280, 720, ""},   // the default where none fits: nothing changes
        {100, 50, 1920, 1050, 960, 540,
         "is below the smallest the launcher lays out in (960x540); opening 960x540"},
        {1600, 400, 1920, 1050, 1600, 540,
         "is below the smallest the launcher lays out in (960x540); opening 1600x540"},
        {100, 50, 0, 0, 960, 540,
         "is below the smallest the launcher lays out in (960x540); opening 960x540"},
    };
    for (const Case& c : cases) {
        const auto fit = fit_window_size(WindowSize{c.width, c.height}, c.usable_width, c.usable_height, 960,
                                         540, "config.ini window_size");
        const std::string asked = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(fit.size.width, c.fit_width) << asked;
        EXPECT_EQ(fit.size.height, c.fit_height) << asked;
        EXPECT_EQ(fit.note, *c.note ? "window size " + asked + " (config.ini window_size) " + c.note : "")
            << asked;
    }
}

}  // namespace
