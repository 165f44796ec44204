// The shader preparation job: one background thread that runs the shader-cache builder
// over the game's content. Owned and started by one thread; others read progress and,
// after seeing finished true, the result fields. Destroying a running job waits for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fs/game_image.h"
#include "latte/cache/shader_cache.h"

namespace tnrx::boot {

using ShaderCacheProgress = tnrx::latte::ShaderCacheProgress;

struct ShaderJob {
    ShaderCacheProgress progress;
    std::atomic<bool> finished{false};  // stored last by the job thread
    int32_t found = 0;
    int32_t translated = 0;
    int32_t written = 0;
    std::vector<std::string> errors;
    tnrx::platform::WriteError write_failure;  // the first file the job could not write
    std::thread thread;
    int64_t started_ns = 0;
    tnrx::fs::GameImage game;

    ShaderJob() = default;
    ShaderJob(const ShaderJob&) = delete;
    ShaderJob& operator=(const ShaderJob&) = delete;
    ~ShaderJob();
};

struct ShaderJobArgs {
    ShaderJob* job;
    std::filesystem::path shader_folder;
    std::string version_line;
};

// Joins an earlier finished job, resets the counts and starts the job thread. Throws
// std::system_error when the thread cannot be created.
void start_shader_job(ShaderJob& job, const tnrx::fs::GameImage& game,
                      const std::filesystem::path& shader_folder, const std::string& version_line);

// The thread procedure; owns and frees args.
int shader_job_thread(ShaderJobArgs* args);

// What a finished job fell short by, in one line for the user: empty when every shader
// found was written. With nothing written the game cannot be drawn, and the text says so;
// a cache folder that could not be written is named as the reason.
std::string shader_shortfall_text(const ShaderJob& job);

// The end of a finished job as the terminal is told it, the same from the headless start
// and the launcher: each shader's error on stderr (those that only say the folder refused
// a write left out), the first write failure as "shaders: cannot write <path>: <reason>",
// "shaders: <written>/<found> ready in <s> s" on stdout, then the shortfall text (when
// there is one) on stderr.
void print_shader_job_end(const ShaderJob& job, double seconds);

// Steady-clock time in nanoseconds, the clock of started_ns.
int64_t steady_now_ns();

}  // namespace tnrx::boot
