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
        } else if (arg == "--data-dir" || arg == "--game") {
            options.without_value = arg;  // only the last word can lack its value
        } else if (arg.empty()) {
            continue;
        } else if (arg[0] == '-') {
            options.unknown.push_back(arg);
        } else {
            options.game_paths.emplace_back(arg);
        }
    }
    return options;
}

std::string unknown_options_line(const LaunchOptions& options) {
    if (options.unknown.empty()) return {};
    std::string line = options.unknown.size() == 1 ? "unknown option ignored: " : "unknown options ignored: ";
    for (size_t i = 0; i < options.unknown.size(); ++i) line += (i ? ", " : "") + options.unknown[i];
    return line + " (options: --headless, --install, --play, --data-dir <folder>, --game <path>, --console)";
}

std::string option_without_value_line(const LaunchOptions& options) {
    if (options.without_value.empty()) return {};
    const char* what = options.without_value == "--data-dir" ? "folder" : "path";
    return "option ignored: " + options.without_value + " (no " + what + " after it)";
}

}  // namespace tnrx::app
