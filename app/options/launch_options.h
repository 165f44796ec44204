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
    std::string without_value;                      // "--data-dir" or "--game" as the last word, ignored
};

// args: the arguments after the program's name.
LaunchOptions parse_launch_options(const std::vector<std::string>& args);

// The line (without its line end) that names the ignored options and lists the known
// ones; empty when every option was known. A typo would otherwise go unnoticed while the
// word after it becomes a game path.
std::string unknown_options_line(const LaunchOptions& options);

// The line (without its line end) that says the last word, "--data-dir" or "--game", was
// ignored for want of its folder or path; empty otherwise. The run would otherwise use
// another data folder or game than the one the user meant, without a word.
std::string option_without_value_line(const LaunchOptions& options);

}  // namespace tnrx::app
