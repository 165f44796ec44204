// The entry's small links to other subsystems: the game patches' message sink, the
// pipeline warm-up's progress counters and the title file system with the save folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "fs/game_image.h"
#include "fs/overlay_fs.h"

namespace tnrx::app {

// Posts a copy of the text to the run's launcher, whose queue becomes its next toast;
// drops it in a headless run (no launcher). Callable from any thread.
std::function<void(const std::string&)> launcher_message_callback();

// Stores done and total (sequentially consistent) into the two counters, which the
// host main loop reads without a lock; callable from any thread.
std::function<void(uint64_t, uint64_t)> pipeline_progress_callback(std::atomic<uint64_t>* done,
                                                                   std::atomic<uint64_t>* total);

// Fills title_fs from the image's base and update trees with save_folder as /vol/save.
void open_title_fs(const tnrx::fs::GameImage& game, tnrx::fs::OverlayFs& title_fs,
                   const std::filesystem::path& save_folder);

}  // namespace tnrx::app
