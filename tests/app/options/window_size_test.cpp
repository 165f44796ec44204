#include "app/options/window_size.h"

#include <gtest/gtest.h>

using tnrx::app::window_size;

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

}  // namespace
