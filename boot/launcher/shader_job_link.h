// The launcher's one link to the shader preparation: start it for a game when the cache
// is stale. The preparation job is not in this build yet, so no job ever starts and a
// valid game counts as prepared; the progress fields stay zero.
#pragma once

#include <cstdint>
#include <filesystem>

#include "boot/app_paths.h"
#include "fs/game_image.h"

namespace tnrx::boot {

struct LauncherJobView {
    bool finished = true;
    uint64_t done = 0, total = 0;  // progress for the status line
    int found = 0, written = 0;
    int64_t started_ns = 0;
};

// True when a job was started (the launcher then waits for finished).
bool start_shader_job_if_needed(const AppPaths& paths, const tnrx::fs::GameImage& game,
                                const std::filesystem::path& shader_folder, LauncherJobView& job);

}  // namespace tnrx::boot
