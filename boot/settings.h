// The fourteen user settings and the file config.ini (key=value lines with the game
// paths). Host main thread only. Readers never fail (a missing file reads as empty);
// writers return false when the file could not be written, leaving the old file intact.
// What is not a regular file reads as empty as well, without waiting on a FIFO.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "boot/app_paths.h"
#include "platform/file_write.h"

namespace tnrx::boot {

// The choice settings; their words in config.ini stand in the settings table's rows.
enum class DisplayMode : uint8_t { windowed, borderless, fullscreen };
enum class DepthOfField : uint8_t { off, original, enhanced };
enum class Look : uint8_t { original, ulv };

struct Settings {
    bool skip_boot_notices = true;
    float render_scale = 1.0f;  // within [0.25, 4.0]
    DisplayMode display_mode = DisplayMode::windowed;
    std::string window_size = "1280x720";  // "%dx%d", not validated
    bool scaling_sharp = false;            // key "scaling": "sharp" or "smooth"
    bool bloom = true;
    DepthOfField depth_of_field = DepthOfField::original;
    bool ambient_occlusion = false;
    bool global_illumination = false;
    bool vignette = false;
    bool texture_packs = true;
    Look look = Look::original;
    int32_t fps_limit = 0;  // -1 unlimited, 0 none chosen, else the limit
    bool vsync = false;

    bool operator==(const Settings&) const = default;
};

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// (key, value) pairs in file order, duplicates kept; comments and lines without '='
// left out. A file that cannot be opened gives an empty list.
KeyValues read_key_values(const std::filesystem::path& file);

// The non-empty values of the "game" lines, in file order, each with the line of
// config.ini it came from, for reports that name the line.
struct ConfigGameLine {
    std::filesystem::path path;
    int line;  // from 1
};
std::vector<ConfigGameLine> config_game_lines(const AppPaths& paths);
// Their paths alone, in the same order.
std::vector<std::filesystem::path> game_paths_of(const std::vector<ConfigGameLine>& lines);

// The defaults overlaid with config.ini's settings lines. Each line it cannot use (no '=',
// an unknown key, a game line without a path) and each value it reads as something else
// ("render_scale=abc") is told on `report` in one line with the file and line number;
// null: quiet. A value that a later line of the same key replaces is told with that
// line's number instead of a value used. Something in the file's place that cannot be read
// (a folder, a FIFO, a link to a device or to nothing, a file over 16 MiB) reads as no file
// and is told there too: "cannot read <path>: <reason>; using the default settings".
Settings load_settings(const AppPaths& paths, std::FILE* report = stderr);

// Rewrites config.ini whole (platform/file_write.h): header, the existing game lines, the
// fourteen settings lines. `failure` (when set) receives the path and errno of a failed
// write, `error` the errno alone.
bool save_settings(const AppPaths& paths, const Settings& settings, tnrx::platform::WriteError* failure);
bool save_settings(const AppPaths& paths, const Settings& settings, int* error = nullptr);

// Rewrites config.ini as save_settings does: header, one game line per path (made
// absolute; a path given again adds no second line), then every other existing pair. Refuses (false, file untouched, the path in
// *refused) a path that a line cannot hold. `failure` and `error` as for save_settings
// (empty, 0 for a refusal).
bool install_game_paths(const AppPaths& paths, const std::vector<std::filesystem::path>& games,
                        std::string* refused, tnrx::platform::WriteError* failure);
bool install_game_paths(const AppPaths& paths, const std::vector<std::filesystem::path>& games,
                        std::string* refused = nullptr, int* error = nullptr);

}  // namespace tnrx::boot
