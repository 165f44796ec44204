// What the terminal is told when the dump is refused: validation's message, after a line
// that names the paths examined when no game was found in them (the message itself only
// says "there", and the paths may have come from config.ini rather than the command line).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tnrx::app {

// games: the game paths that were validated; message: validation's text. Without its
// final line end.
std::string validation_report(const std::vector<std::filesystem::path>& games, const std::string& message);

}  // namespace tnrx::app
