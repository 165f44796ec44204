// The headless start (--headless and --install): the settings and shader folder a run
// starts with, and the validation message when there is no game. Host main thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "boot/app_paths.h"
#include "boot/settings.h"
#include "fs/game_image.h"

namespace tnrx::boot {

struct BootSelection {
    std::optional<tnrx::fs::GameImage> game;  // empty: nothing to run
    std::filesystem::path shader_folder;      // cache/shaders in the data folder
    Settings settings;
};

// Without a game prints message and a newline on stderr and returns no game. The shader
// cache is not prepared here yet: a game is handed on as it is.
BootSelection prepare_headless(const AppPaths& paths,
                               std::optional<tnrx::fs::GameImage> game, std::string message);

}  // namespace tnrx::boot
