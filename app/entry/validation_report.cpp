#include "app/entry/validation_report.h"

#include "fs/dump_messages.h"

namespace tnrx::app {

std::string validation_report(const std::vector<std::filesystem::path>& games, const std::string& message) {
    if (games.empty() || message != tnrx::fs::dump_message(tnrx::fs::DumpMessage::kNoTitle)) return message;
    std::string line = "looked for a game in ";
    for (size_t i = 0; i < games.size(); ++i) line += (i ? ", \"" : "\"") + games[i].string() + "\"";
    return line + "\n" + message;
}

}  // namespace tnrx::app
