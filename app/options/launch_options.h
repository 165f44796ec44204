// The parsed command line. Switches match whole and case-sensitively; other arguments
// beginning with '-' are ignored, the rest are game paths.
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
};

// args: the arguments after the program's name.
LaunchOptions parse_launch_options(const std::vector<std::string>& args);

}  // namespace tnrx::app
