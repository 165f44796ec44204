// The headless start (--headless and --install): the settings and shader folder a run
// starts with, the shader cache prepared synchronously with progress lines on stdout,
// and the validation message when there is no game. Host main thread.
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
    // A file of the shader cache could not be written (a full or read-only disk): the cache
    // stays incomplete whatever was prepared.
    bool cache_unwritable = false;
};

// Without a game prints message and a newline on stderr and returns no game. With one,
// builds the shader cache unless it is current; returns no game, with one line on stderr
// that says why, when no shader could be written. poll_ms is the progress poll's period.
BootSelection prepare_headless(const AppPaths& paths, std::optional<tnrx::fs::GameImage> game,
                               std::string message);
BootSelection prepare_headless_polling(const AppPaths& paths, std::optional<tnrx::fs::GameImage> game,
                                       std::string message, int poll_ms);

}  // namespace tnrx::boot
