#include "app/options/launch_options.h"

#include <gtest/gtest.h>

#include <sstream>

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

// The ignored options are kept for the line that names them; a switch's own argument, an
// empty argument and a trailing --data-dir or --game are none of them.
TEST(LaunchOptions, IgnoredOptionsAreNamedInOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> unknown;
        std::string named;  // the line up to the list of options
    };
    const Case cases[] = {
        {{"--headless", "x.wua", "", "--game", "-g", "--data-dir"}, {}, ""},
        {{"--datadir", "X", "--Headless", "--help"},
         {"--datadir", "--Headless", "--help"},
         "unknown options ignored: --datadir, --Headless, --help"},
        {{"--headless=1", "base"}, {"--headless=1"}, "unknown option ignored: --headless=1"},
        {{"-", "--"}, {"-", "--"}, "unknown options ignored: -, --"},
    };
    const std::string list =
        " (options: --headless, --install, --play, --data-dir <folder>, --game <path>, --console)";
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += "[" + a + "]";
        const LaunchOptions o = parse_launch_options(c.args);
        EXPECT_EQ(o.unknown, c.unknown) << joined;
        EXPECT_EQ(tnrx::app::unknown_options_line(o), c.named.empty() ? "" : c.named + list) << joined;
    }
    // The word after a mistyped option is still a game path.
    EXPECT_EQ(parse_launch_options(cases[1].args).game_paths, std::vector<fs::path>{"X"});

    // Every option the line offers is one the parser knows, its argument given.
    std::vector<std::string> offered;
    std::string word;
    for (std::istringstream in(list); in >> word;) {
        if (word.back() == ',' || word.back() == ')') word.pop_back();
        if (word.starts_with("--")) offered.push_back(word);
        else if (word.starts_with("<")) offered.push_back("value");
    }
    ASSERT_EQ(offered.size(), 8u) << list;
    EXPECT_TRUE(parse_launch_options(offered).unknown.empty());
}

// "--data-dir" or "--game" as the last word has nothing to take, and an empty argument after
// it (an unset variable in a script) gives nothing: one line each says it was ignored, and
// what came before stays. Otherwise it takes the next word, also a switch.
TEST(LaunchOptions, ASwitchWithoutItsValueIsNamed) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> lines;
        fs::path data_dir;
        std::vector<fs::path> games;
    } cases[] = {
        {{"--game"}, {"option ignored: --game (no path after it)"}, "", {}},
        {{"--headless", "a.wua", "--data-dir"},
         {"option ignored: --data-dir (no folder after it)"},
         "",
         {"a.wua"}},
        {{"--data-dir", "one", "--data-dir"}, {"option ignored: --data-dir (no folder after it)"}, "one", {}},
        {{"--data-dir", ""}, {"option ignored: --data-dir (empty)"}, "", {}},
        {{"--data-dir", "one", "--data-dir", "", "x.wua"},
         {"option ignored: --data-dir (empty)"},
         "one",
         {"x.wua"}},
        {{"--game", "", "--game", "b", "--data-dir"},
         {"option ignored: --game (empty)", "option ignored: --data-dir (no folder after it)"},
         "",
         {"b"}},
        {{"--game", "--data-dir"}, {}, "", {"--data-dir"}},
        {{"--data-dir", "--game"}, {}, "--game", {}},
        {{"--headless", "x.wua"}, {}, "", {"x.wua"}},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += "[" + a + "]";
        const LaunchOptions o = parse_launch_options(c.args);
        EXPECT_EQ(tnrx::app::lacking_value_lines(o), c.lines) << joined;
        EXPECT_EQ(o.data_dir, c.data_dir) << joined;
        EXPECT_EQ(o.game_paths, c.games) << joined;
        EXPECT_TRUE(o.unknown.empty()) << joined;
    }
}

}  // namespace
