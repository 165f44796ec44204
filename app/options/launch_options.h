// The parsed command line. Switches match whole and case-sensitively; other arguments
// beginning with '-' are ignored (and listed, for a line that names them), the rest are
// game paths.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tnrx::app {

struct LaunchOptions {
    bool headless = false;                          // "--headless": no window, no launcher
    bool install = false;                           // "--install": record the game paths, prepare, end
    bool console = false;                           // "--console": nothing to allocate on Linux
    bool play = false;                              // "--play": the launcher starts without its title screen
    std::filesystem::path data_dir;                 // "--data-dir" argument, or empty
    std::vector<std::filesystem::path> game_paths;  // in command-line order
    std::vector<std::string> unknown;               // the ignored '-' arguments, in command-line order
    // "--data-dir" or "--game" ignored for want of a value, in command-line order: the last
    // word, or given an empty argument (an unset variable in a script).
    struct Lacking {
        std::string option;
        bool empty;  // given "", not the last word
    };
    std::vector<Lacking> lacking;
};

// args: the arguments after the program's name.
LaunchOptions parse_launch_options(const std::vector<std::string>& args);

// The line (without its line end) that names the ignored options and lists the known
// ones; empty when every option was known. A typo would otherwise go unnoticed while the
// word after it becomes a game path.
std::string unknown_options_line(const LaunchOptions& options);

// One line (without its line end) for each "--data-dir" or "--game" ignored for want of its
// folder or path: "option ignored: --data-dir (no folder after it)", or "(empty)" for an
// empty one. The run would otherwise use another data folder or game than the one the user
// meant, without a word.
std::vector<std::string> lacking_value_lines(const LaunchOptions& options);

}  // namespace tnrx::app
