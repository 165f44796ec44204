#include "app/options/window_size.h"

#include <gtest/gtest.h>

using tnrx::app::fit_window_size;
using tnrx::app::window_size;
using tnrx::app::WindowSize;

namespace {

// config.ini's line changes only what it parses; TNRX_WINDOW is a size as a whole or is
// told and left, and the source named is the one whose size is used (the default when the
// file has no line).
TEST(WindowSize, TheSizeComesFromTheSourceThatGivesOne) {
    struct Case {
        const char* setting;
        const char* env;
        int width, height;
        const char* source;
        const char* note;  // the line telling TNRX_WINDOW; empty: none
    };
    const Case cases[] = {
        {"1280x720", nullptr, 1280, 720, "config.ini window_size", ""},
        {"1600x900", nullptr, 1600, 900, "config.ini window_size", ""},
        {"1600x900", "1920x1080", 1920, 1080, "TNRX_WINDOW", ""},  // TNRX_WINDOW wins
        {"1600x900", "1x1", 1, 1, "TNRX_WINDOW", ""},              // held to the minimum later, not here
        {"1600x900", "big", 1600, 900, "config.ini window_size",
         "TNRX_WINDOW \"big\" is not <width>x<height>; using config.ini window_size 1600x900"},
        // A part of a size is no size: neither side is taken.
        {"1600x900", "2000", 1600, 900, "config.ini window_size",
         "TNRX_WINDOW \"2000\" is not <width>x<height>; using config.ini window_size 1600x900"},
        {"1000x600", "1600*900", 1000, 600, "config.ini window_size",
         "TNRX_WINDOW \"1600*900\" is not <width>x<height>; using config.ini window_size 1000x600"},
        {"1000x600", "99999999999x720", 1000, 600, "config.ini window_size",
         "TNRX_WINDOW \"99999999999x720\" is not <width>x<height>; using config.ini window_size 1000x600"},
        {"1000x600", "1600x900 ", 1000, 600, "config.ini window_size",
         "TNRX_WINDOW \"1600x900 \" is not <width>x<height>; using config.ini window_size 1000x600"},
        {"1000x600", "0x-1", 1000, 600, "config.ini window_size",
         "TNRX_WINDOW \"0x-1\" is not <width>x<height>; using config.ini window_size 1000x600"},
        // The line shows control bytes escaped, as the files' reports do.
        {"1000x600", "\x1b[31m9x9", 1000, 600, "config.ini window_size",
         "TNRX_WINDOW \"\\x1b[31m9x9\" is not <width>x<height>; using config.ini window_size 1000x600"},
        {"wide", "2000x", 1280, 720, "the default",
         "TNRX_WINDOW \"2000x\" is not <width>x<height>; using the default 1280x720"},
        {"1600x900", "", 1600, 900, "config.ini window_size", ""},  // empty: as unset
        {"wide", nullptr, 1280, 720, "the default", ""},
        {"-5x900", nullptr, 1280, 900, "config.ini window_size", ""},  // sides of 0 or less are refused
        {"1600x0", nullptr, 1600, 720, "config.ini window_size", ""},
        // No window_size line: the setting holds the default, and is named so.
        {nullptr, nullptr, 1280, 720, "the default", ""},
        {nullptr, "abc", 1280, 720, "the default",
         "TNRX_WINDOW \"abc\" is not <width>x<height>; using the default 1280x720"},
        {nullptr, "1600x900", 1600, 900, "TNRX_WINDOW", ""},
    };
    for (const Case& c : cases) {
        const auto start = window_size(c.setting ? c.setting : "1280x720", c.env, c.setting != nullptr);
        const std::string name =
            std::string(c.setting ? c.setting : "(no line)") + " / " + (c.env ? c.env : "unset");
        EXPECT_EQ(start.size.width, c.width) << name;
        EXPECT_EQ(start.size.height, c.height) << name;
        EXPECT_EQ(start.source, c.source) << name;
        EXPECT_EQ(start.note, c.note) << name;
    }
}

// Too large for the display: the largest size the Video tab offers that fits, or each side
// held to the usable area when none does (not below the minimum), told; below the minimum:
// each short side raised, told; else as asked, untold.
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
        {20000, 20000, 0, 0, 20000, 20000, ""},  // a display of unknown size bounds nothing
        // No offered size fits: held to the usable area, whatever the size asked.
        {1280, 720, 1366, 705, 1280, 705, "does not fit the display (1366x705 usable); opening 1280x705"},
        {1920, 1080, 1366, 705, 1366, 705, "does not fit the display (1366x705 usable); opening 1366x705"},
        {20000, 20000, 1024, 600, 1024, 600, "does not fit the display (1024x600 usable); opening 1024x600"},
        {17000, 100, 1366, 705, 1366, 540, "does not fit the display (1366x705 usable); opening 1366x540"},
        // ... but not below the launcher's smallest, and told only when the size changes.
        {1280, 720, 800, 500, 960, 540, "does not fit the display (800x500 usable); opening 960x540"},
        {960, 540, 800, 500, 960, 540, ""},
        {1000, 540, 800, 600, 960, 540, "does not fit the display (800x600 usable); opening 960x540"},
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
