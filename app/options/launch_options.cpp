#include "app/options/launch_options.h"

namespace tnrx::app {

LaunchOptions parse_launch_options(const std::vector<std::string>& args) {
    LaunchOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool has_next = i + 1 < args.size();
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--console") {
            options.console = true;
        } else if (arg == "--play") {
            options.play = true;
        } else if (arg == "--install") {
            options.install = true;
        } else if (arg == "--data-dir" && has_next) {
            options.data_dir = args[++i];
        } else if (arg == "--game" && has_next) {
            options.game_paths.emplace_back(args[++i]);
        } else if (arg.empty() || arg[0] == '-') {
            continue;
        } else {
            options.game_paths.emplace_back(arg);
        }
    }
    return options;
}

}  // namespace tnrx::app
