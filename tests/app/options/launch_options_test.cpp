#include "app/options/launch_options.h"

#include <gtest/gtest.h>

using tnrx::app::LaunchOptions;
using tnrx::app::parse_launch_options;
namespace fs = std::filesystem;

namespace {

TEST(LaunchOptions, SwitchesAndPaths) {
    struct Case {
        std::vector<std::string> args;
        bool headless, install, console, play;
        fs::path data_dir;
        std::vector<fs::path> games;
    };
    const Case cases[] = {
        {{}, false, false, false, false, "", {}},
        {{"--headless", "--install", "--console", "--play"}, true, true, true, true, "", {}},
        // Only whole, case-sensitive matches count; other dashes are ignored.
        {{"--Headless", "--headless=1", "-headless", "--", "-"}, false, false, false, false, "", {}},
        {{"--game"}, false, false, false, false, "", {}},
        {{"a.wua", "--data-dir"}, false, false, false, false, "", {"a.wua"}},
        {{"--data-dir", "one", "--data-dir", "two"}, false, false, false, false, "two", {}},
        {{"base", "--game", "update", "x.wua"}, false, false, false, false, "", {"base", "update", "x.wua"}},
        // A switch's argument is taken whatever it looks like.
        {{"--game", "--headless", "--data-dir", "-d"}, false, false, false, false, "-d", {"--headless"}},
        {{"", "game", ""}, false, false, false, false, "", {"game"}},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += "[" + a + "]";
        const LaunchOptions o = parse_launch_options(c.args);
        EXPECT_EQ(o.headless, c.headless) << joined;
        EXPECT_EQ(o.install, c.install) << joined;
        EXPECT_EQ(o.console, c.console) << joined;
        EXPECT_EQ(o.play, c.play) << joined;
        EXPECT_EQ(o.data_dir, c.data_dir) << joined;
        EXPECT_EQ(o.game_paths, c.games) << joined;
    }
}

}  // namespace
