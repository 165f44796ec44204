#include "boot/settings.h"

#include <fstream>

#include "boot/settings_table.h"
#include "platform/replace_file.h"

namespace fs = std::filesystem;

namespace tnrx::boot {
namespace {

constexpr const char* kHeader =
    "# Vanteo settings. game = your own dump of Tarnhold (US) + update v32:\n"
    "# a .wua file or game folders (code, content, meta). Several game lines are combined.\n";

void append_pair(std::string& out, const std::string& key, const std::string& value) {
    out += key;
    out += '=';
    out += value;
    out += '\n';
}

// A value that a config.ini line cannot carry back unchanged.
bool unfit_for_a_line(const std::string& value) {
    return value.find('\n') != std::string::npos || (!value.empty() && value.back() == '\r');
}

}  // namespace

KeyValues read_key_values(const fs::path& file) {
    KeyValues pairs;
    std::ifstream in(file, std::ios::binary);
    if (!in) return pairs;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        pairs.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return pairs;
}

std::vector<fs::path> config_game_paths(const AppPaths& paths) {
    std::vector<fs::path> games;
    for (const auto& [key, value] : read_key_values(config_ini_path(paths))) {
        if (key == "game" && !value.empty()) games.emplace_back(value);
    }
    return games;
}

Settings load_settings(const AppPaths& paths) {
    Settings settings;
    for (const auto& [key, value] : read_key_values(config_ini_path(paths))) {
        for (const SettingSpec& spec : settings_table()) {
            if (key == spec.key) spec.read(settings, value);
        }
    }
    return settings;
}

bool save_settings(const AppPaths& paths, const Settings& settings, int* error) {
    const fs::path file = config_ini_path(paths);
    std::string out = kHeader;
    for (const auto& [key, value] : read_key_values(file)) {
        if (key == "game") append_pair(out, key, value);
    }
    for (const SettingSpec& spec : settings_table()) append_pair(out, spec.key, spec.write(settings));
    return tnrx::platform::replace_file_contents(file, out, error);
}

bool install_game_paths(const AppPaths& paths, const std::vector<fs::path>& games, std::string* refused,
                        int* error) {
    if (error) *error = 0;
    const fs::path file = config_ini_path(paths);
    std::string out = kHeader;
    for (const fs::path& game : games) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(game, ec);
        const std::string text = (ec ? game : absolute).string();
        if (unfit_for_a_line(text)) {
            if (refused) *refused = text;
            return false;
        }
        append_pair(out, "game", text);
    }
    for (const auto& [key, value] : read_key_values(file)) {
        if (key != "game") append_pair(out, key, value);
    }
    return tnrx::platform::replace_file_contents(file, out, error);
}

}  // namespace tnrx::boot
