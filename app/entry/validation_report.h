// What the terminal is told when the dump is refused: validation's message, after a line
// that names the paths examined when no game was found in them (the message itself only
// says "there", and the paths may have come from config.ini rather than the command line).
// A path of config.ini's game lines is named with its file and line, in the form of
// config.ini's other reports: a stray space or a typo in a line written long ago is then
// found where it is. Each line is escaped for the terminal, wherever its paths came from.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "boot/settings.h"

namespace tnrx::app {

// games: the game paths that were validated; message: validation's text; from_config:
// the game lines the paths came from (empty when they did not come from config.ini), of
// the file `config`. Without its final line end.
std::string validation_report(const std::vector<std::filesystem::path>& games, const std::string& message,
                              const std::vector<tnrx::boot::ConfigGameLine>& from_config = {},
                              const std::filesystem::path& config = {});

}  // namespace tnrx::app
