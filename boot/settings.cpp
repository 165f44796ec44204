#include "boot/settings.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "boot/settings_table.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/text_format.h"
#include "platform/text_lines.h"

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

// One line of config.ini that is not a comment; a pair when it has an '='.
struct ConfigLine {
    int number;
    std::string text;
    size_t eq;  // npos: no pair
};

// Far above any config.ini a person writes; a larger one is not read.
constexpr uint64_t kMaxConfigIniBytes = 16u << 20;

// Each line of the file in order; the read itself is returned, for the one caller that
// tells a file there that could not be read.
template <typename Each>
tnrx::platform::FileRead for_each_config_line(const fs::path& file, Each each) {
    tnrx::platform::FileRead read = tnrx::platform::read_regular_file(file, kMaxConfigIniBytes);
    tnrx::platform::for_each_line(read.bytes, [&each](int number, std::string_view text) {
        if (text.empty() || text[0] == '#' || text[0] == ';') return;
        const std::string line(text);
        each(ConfigLine{number, line, line.find('=')});
    });
    return read;
}

bool known_key(const std::string& key) {
    if (key == "game") return true;
    for (const SettingSpec& def : settings_table())
        if (key == def.key) return true;
    return false;
}

// Why a line gives no setting and no game path.
std::string unused_line_reason(const ConfigLine& line) {
    if (line.eq == std::string::npos) return "no '='";
    const std::string key = line.text.substr(0, line.eq);
    if (key == "game") return "no path after '='";
    std::string trimmed = key;
    trimmed.erase(0, trimmed.find_first_not_of(' '));
    trimmed.erase(trimmed.find_last_not_of(' ') + 1);
    const std::string value = line.text.substr(line.eq + 1);
    if (trimmed != key && known_key(trimmed))
        return "spaces around '=' belong to the key: write " + trimmed + "=" +
               value.substr(std::min(value.find_first_not_of(' '), value.size()));
    return "no setting is named \"" + key + "\"";
}

// One report line: the file's bytes in it are shown escaped, so that a control byte reaches
// neither the terminal nor log.txt and a NUL does not cut the line.
void tell(std::FILE* report, const std::string& line) {
    std::fprintf(report, "%s\n", tnrx::platform::escaped_for_report(line).c_str());
}

}  // namespace

KeyValues read_key_values(const fs::path& file) {
    KeyValues pairs;
    for_each_config_line(file, [&pairs](const ConfigLine& line) {
        if (line.eq != std::string::npos)
            pairs.emplace_back(line.text.substr(0, line.eq), line.text.substr(line.eq + 1));
    });
    return pairs;
}

std::vector<ConfigGameLine> config_game_lines(const AppPaths& paths) {
    std::vector<ConfigGameLine> games;
    for_each_config_line(config_ini_path(paths), [&games](const ConfigLine& line) {
        if (line.eq == std::string::npos || line.text.compare(0, line.eq, "game") != 0) return;
        const std::string value = line.text.substr(line.eq + 1);
        if (!value.empty()) games.push_back(ConfigGameLine{value, line.number});
    });
    return games;
}

std::vector<fs::path> game_paths_of(const std::vector<ConfigGameLine>& lines) {
    std::vector<fs::path> games;
    for (const ConfigGameLine& line : lines) games.push_back(line.path);
    return games;
}

Settings load_settings(const AppPaths& paths, std::FILE* report) {
    Settings settings;
    const fs::path file = config_ini_path(paths);
    const std::string name = file.string();
    std::vector<ConfigLine> lines;
    const tnrx::platform::FileRead read =
        for_each_config_line(file, [&lines](const ConfigLine& line) { lines.push_back(line); });
    // A first start has no config.ini; anything else in its place is the player's to mend.
    if (report && !read && !read.missing())
        std::fprintf(report, "%s\n",
                     tnrx::platform::cannot_read_line(file, read, "using the default settings").c_str());
    // The last line of each key is the one whose value the run uses.
    std::map<std::string, int> last_line;
    for (const ConfigLine& line : lines)
        if (line.eq != std::string::npos) last_line[line.text.substr(0, line.eq)] = line.number;
    for (const ConfigLine& line : lines) {
        if (line.eq != std::string::npos) {
            const std::string key = line.text.substr(0, line.eq), value = line.text.substr(line.eq + 1);
            // An empty game line names no game: told, as it would otherwise vanish unseen.
            if (key == "game" && !value.empty()) continue;
            const SettingSpec* def = nullptr;
            for (const SettingSpec& s : settings_table()) {
                if (key == s.key) {
                    def = &s;
                    break;
                }
            }
            if (def) {
                const std::string told = def->read(settings, value);
                if (report && !told.empty()) {
                    const int last = last_line[key];
                    // A later line's value is what is used: this line's value is not.
                    const std::string note =
                        last == line.number
                            ? told
                            : note_reason(told) + "; line " + std::to_string(last) + " sets the value used";
                    tell(report, name + ":" + std::to_string(line.number) + ": " + def->key + " \"" + value +
                                     "\" " + note);
                }
                continue;
            }
        }
        if (report) {
            const std::string told =
                tnrx::platform::ignored_line_report(name, line.number, line.text, unused_line_reason(line));
            std::fprintf(report, "%s\n", told.c_str());
        }
    }
    return settings;
}

namespace {

bool errno_of(const tnrx::platform::WriteError& failure, int* error) {
    if (error) *error = failure.error;
    return !failure;
}

}  // namespace

bool save_settings(const AppPaths& paths, const Settings& settings, tnrx::platform::WriteError* failure) {
    const fs::path file = config_ini_path(paths);
    std::string out = kHeader;
    for (const auto& [key, value] : read_key_values(file)) {
        if (key == "game") append_pair(out, key, value);
    }
    for (const SettingSpec& def : settings_table()) append_pair(out, def.key, def.write(settings));
    return tnrx::platform::hand_on(tnrx::platform::write_file(file, out), failure);
}

bool save_settings(const AppPaths& paths, const Settings& settings, int* error) {
    tnrx::platform::WriteError failure;
    save_settings(paths, settings, &failure);
    return errno_of(failure, error);
}

bool install_game_paths(const AppPaths& paths, const std::vector<fs::path>& games, std::string* refused,
                        int* error) {
    tnrx::platform::WriteError failure;
    const bool ok = install_game_paths(paths, games, refused, &failure);
    errno_of(failure, error);
    return ok;
}

bool install_game_paths(const AppPaths& paths, const std::vector<fs::path>& games, std::string* refused,
                        tnrx::platform::WriteError* failure) {
    if (failure) *failure = {};
    const fs::path file = config_ini_path(paths);
    std::string out = kHeader;
    std::vector<std::string> written;
    for (const fs::path& game : games) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(game, ec);
        const std::string text = (ec ? game : absolute).string();
        if (unfit_for_a_line(text)) {
            if (refused) *refused = text;
            return false;
        }
        // A path given twice names the same part of the dump: one line.
        if (std::find(written.begin(), written.end(), text) != written.end()) continue;
        written.push_back(text);
        append_pair(out, "game", text);
    }
    for (const auto& [key, value] : read_key_values(file)) {
        if (key != "game") append_pair(out, key, value);
    }
    return tnrx::platform::hand_on(tnrx::platform::write_file(file, out), failure);
}

}  // namespace tnrx::boot
