#include "app/entry/validation_report.h"

#include "fs/dump_messages.h"
#include "platform/text_format.h"

namespace tnrx::app {
namespace {

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

std::string line_prefix(const std::filesystem::path& config, int line) {
    return config.string() + ":" + std::to_string(line) + ": ";
}

}  // namespace

std::string validation_report(const std::vector<std::filesystem::path>& games, const std::string& message,
                              const std::vector<tnrx::boot::ConfigGameLine>& from_config,
                              const std::filesystem::path& config) {
    if (!games.empty() && message == tnrx::fs::dump_message(tnrx::fs::DumpMessage::kNoTitle)) {
        std::string lines;
        if (!from_config.empty()) {
            // A path from config.ini is the file's text: shown escaped, as its other reports.
            for (const tnrx::boot::ConfigGameLine& line : from_config)
                lines += tnrx::platform::escaped_for_report(line_prefix(config, line.line) +
                                                            "looked for a game in " + quoted(line.path)) +
                         "\n";
            return lines + message;
        }
        lines = "looked for a game in ";
        for (size_t i = 0; i < games.size(); ++i) lines += (i ? ", " : "") + quoted(games[i]);
        return lines + "\n" + message;
    }
    // A refusal that begins with the path it is about names that path's line.
    for (const tnrx::boot::ConfigGameLine& line : from_config) {
        if (message.starts_with(quoted(line.path)))
            return tnrx::platform::escaped_for_report(line_prefix(config, line.line) + "game " + message);
    }
    return message;
}

}  // namespace tnrx::app
