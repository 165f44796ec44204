#include "boot/settings.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>

#include <locale.h>

#include "platform/replace_file.h"

namespace fs = std::filesystem;

namespace tnrx::boot {
namespace {

constexpr const char* kHeader =
    "# Vanteo settings. game = your own dump of Tarnhold (US) + update v32:\n"
    "# a .wua file or game folders (code, content, meta). Several game lines are combined.\n";

// Numbers in config.ini are C-locale text whatever locale the process runs in.
locale_t c_locale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

bool read_bool(const std::string& v) { return v == "true" || v == "on" || v == "1"; }
std::string write_bool(bool b) { return b ? "1" : "0"; }

float read_render_scale(const std::string& v) {
    double d = strtod_l(v.c_str(), nullptr, c_locale());
    if (std::isnan(d)) d = 0.0;  // "nan" is no number; "inf" and "1e999" clamp like any large value
    if (d < 0.25) d = 0.25;
    if (d > 4.0) d = 4.0;
    return static_cast<float>(d);
}

// Six significant digits as a stream writes them; more only when six would not read
// back as the same float.
std::string write_render_scale(float f) {
    for (int precision : {6, std::numeric_limits<float>::max_digits10}) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out.precision(precision);
        out << f;
        if (read_render_scale(out.str()) == f || precision > 6) return out.str();
    }
    return {};
}

int32_t read_fps_limit(const std::string& v) {
    if (v == "unlimited") return -1;
    const long n = std::strtol(v.c_str(), nullptr, 10);
    if (n < 1) return 0;
    if (n > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(n);
}

std::string write_fps_limit(int32_t n) { return n < 0 ? "unlimited" : std::to_string(n); }

std::string read_display_mode(const std::string& v) {
    return v == "borderless" || v == "fullscreen" ? v : "windowed";
}

std::string read_depth_of_field(const std::string& v) {
    if (v == "enhanced" || v == "2") return "enhanced";
    if (v == "original" || v == "1" || v == "true" || v == "on") return "original";
    return "off";
}

struct SettingKey {
    const char* key;
    void (*read)(Settings&, const std::string&);
    std::string (*write)(const Settings&);
};

// The keys in the order save_settings writes them.
const SettingKey kSettingKeys[] = {
    {"skip_boot_notices", [](Settings& s, const std::string& v) { s.skip_boot_notices = read_bool(v); },
     [](const Settings& s) { return write_bool(s.skip_boot_notices); }},
    {"render_scale", [](Settings& s, const std::string& v) { s.render_scale = read_render_scale(v); },
     [](const Settings& s) { return write_render_scale(s.render_scale); }},
    {"display_mode", [](Settings& s, const std::string& v) { s.display_mode = read_display_mode(v); },
     [](const Settings& s) { return s.display_mode; }},
    {"window_size", [](Settings& s, const std::string& v) { s.window_size = v; },
     [](const Settings& s) { return s.window_size; }},
    {"scaling", [](Settings& s, const std::string& v) { s.scaling_sharp = v == "sharp"; },
     [](const Settings& s) { return std::string(s.scaling_sharp ? "sharp" : "smooth"); }},
    {"bloom", [](Settings& s, const std::string& v) { s.bloom = read_bool(v); },
     [](const Settings& s) { return write_bool(s.bloom); }},
    {"depth_of_field", [](Settings& s, const std::string& v) { s.depth_of_field = read_depth_of_field(v); },
     [](const Settings& s) { return s.depth_of_field; }},
    {"ambient_occlusion", [](Settings& s, const std::string& v) { s.ambient_occlusion = read_bool(v); },
     [](const Settings& s) { return write_bool(s.ambient_occlusion); }},
    {"global_illumination", [](Settings& s, const std::string& v) { s.global_illumination = read_bool(v); },
     [](const Settings& s) { return write_bool(s.global_illumination); }},
    {"vignette", [](Settings& s, const std::string& v) { s.vignette = read_bool(v); },
     [](const Settings& s) { return write_bool(s.vignette); }},
    {"texture_packs", [](Settings& s, const std::string& v) { s.texture_packs = read_bool(v); },
     [](const Settings& s) { return write_bool(s.texture_packs); }},
    {"look", [](Settings& s, const std::string& v) { s.look = v == "ulv" ? v : "original"; },
     [](const Settings& s) { return s.look; }},
    {"fps_limit", [](Settings& s, const std::string& v) { s.fps_limit = read_fps_limit(v); },
     [](const Settings& s) { return write_fps_limit(s.fps_limit); }},
    {"vsync", [](Settings& s, const std::string& v) { s.vsync = read_bool(v); },
     [](const Settings& s) { return write_bool(s.vsync); }},
};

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
        for (const SettingKey& k : kSettingKeys) {
            if (key == k.key) k.read(settings, value);
        }
    }
    return settings;
}

bool save_settings(const AppPaths& paths, const Settings& settings) {
    const fs::path file = config_ini_path(paths);
    std::string out = kHeader;
    for (const auto& [key, value] : read_key_values(file)) {
        if (key == "game") append_pair(out, key, value);
    }
    for (const SettingKey& k : kSettingKeys) append_pair(out, k.key, k.write(settings));
    return tnrx::platform::replace_file_contents(file, out);
}

bool install_game_paths(const AppPaths& paths, const std::vector<fs::path>& games, std::string* refused) {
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
    return tnrx::platform::replace_file_contents(file, out);
}

}  // namespace tnrx::boot
