#include "app/entry/validation_report.h"

#include "fs/dump_messages.h"
#include "platform/text_format.h"

namespace tnrx::app {
namespace {

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

std::string line_prefix(const std::filesystem::path& config, int line) {
    return config.string() + ":" + std::to_string(line) + ": ";
}

// The report's lines, as the user's text gave them.
std::vector<std::string> report_lines(const std::vector<std::filesystem::path>& games,
                                      const std::string& message,
                                      const std::vector<tnrx::boot::ConfigGameLine>& from_config,
                                      const std::filesystem::path& config) {
    if (!games.empty() && message == tnrx::fs::dump_message(tnrx::fs::DumpMessage::kNoTitle)) {
        std::vector<std::string> lines;
        if (!from_config.empty()) {
            for (const tnrx::boot::ConfigGameLine& line : from_config)
                lines.push_back(line_prefix(config, line.line) + "looked for a game in " + quoted(line.path));
        } else {
            std::string looked = "looked for a game in ";
            for (size_t i = 0; i < games.size(); ++i) looked += (i ? ", " : "") + quoted(games[i]);
            lines.push_back(looked);
        }
        lines.push_back(message);
        return lines;
    }
    // A refusal that begins with the path it is about names that path's line.
    for (const tnrx::boot::ConfigGameLine& line : from_config) {
        if (message.starts_with(quoted(line.path)))
            return {line_prefix(config, line.line) + "game " + message};
    }
    return {message};
}

}  // namespace

std::string validation_report(const std::vector<std::filesystem::path>& games, const std::string& message,
                              const std::vector<tnrx::boot::ConfigGameLine>& from_config,
                              const std::filesystem::path& config) {
    // The paths are the user's text, from the command line or config.ini: each line is
    // escaped as the other reports are, so a line break in a path cannot split its line.
    std::string report;
    for (const std::string& line : report_lines(games, message, from_config, config))
        report += (report.empty() ? "" : "\n") + tnrx::platform::escaped_for_report(line);
    return report;
}

}  // namespace tnrx::app
