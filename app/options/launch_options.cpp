/*
 * Turns the command line into options in one pass from left to right, and words the lines that
 * tell what was ignored. Parsing never fails or prints: what it cannot use goes into lists, which
 * the two line functions read afterwards.
 */
#include "app/options/launch_options.h"

#include "platform/text_format.h"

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
        } else if ((arg == "--data-dir" || arg == "--game") && has_next && args[i + 1].empty()) {
            // Taken as no value, not as the default folder or a game named "".
            options.lacking.push_back({arg, true});
            // Steps over the empty word, which belongs to this option.
            ++i;
        } else if (arg == "--data-dir" && has_next) {
            // The next word is taken as it stands, even one beginning with '-': "--data-dir
            // --headless" names a folder "--headless". A second --data-dir replaces the first,
            // while each --game adds a path.
            options.data_dir = args[++i];
        } else if (arg == "--game" && has_next) {
            options.game_paths.emplace_back(args[++i]);
        } else if (arg == "--data-dir" || arg == "--game") {
            options.lacking.push_back({arg, false});  // the last word
        } else if (arg.empty()) {
            // Dropped here, or it would end up as an empty game path.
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
    // The arguments are the user's text: escaped as every report.
    return tnrx::platform::escaped_for_report(
        line + " (options: --headless, --install, --play, --data-dir <folder>, --game <path>, --console)");
}

std::vector<std::string> lacking_value_lines(const LaunchOptions& options) {
    std::vector<std::string> lines;
    for (const LaunchOptions::Lacking& l : options.lacking) {
        // Only the two option names get into this list, so the line holds no user text that needs
        // escaping.
        const char* what = l.option == "--data-dir" ? "folder" : "path";
        lines.push_back("option ignored: " + l.option +
                        (l.empty ? " (empty)" : std::string(" (no ") + what + " after it)"));
    }
    return lines;
}

}  // namespace tnrx::app
