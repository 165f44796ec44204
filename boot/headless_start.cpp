/*
 * Decides what a run without the launcher starts with. The settings and the shader folder are
 * filled in first, so every return path carries them. The game is moved into the result only when
 * the shader cache is already current or the job wrote at least one shader. While that job runs,
 * the calling thread polls its atomic counters and prints the progress.
 */
#include "boot/headless_start.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "boot/shader_job.h"
#include "latte/cache/shader_cache.h"
#include "platform/text_format.h"

namespace tnrx::boot {

BootSelection prepare_headless_polling(const AppPaths& paths, std::optional<tnrx::fs::GameImage> game,
                                       std::string message, int poll_ms) {
    BootSelection selection;
    // The start-up read the same file a moment ago and told what it could not use.
    selection.settings = load_settings(paths, nullptr);
    selection.shader_folder = cache_folder(paths) / "shaders";
    if (!game) {
        std::fprintf(stderr, "%s\n", message.c_str());  // escaped by whoever made it
        return selection;
    }
    const std::string version = tnrx::latte::shader_cache_version_line(game->executable_sha1);
    if (tnrx::latte::shader_cache_is_current(selection.shader_folder, version)) {
        selection.game = std::move(game);
        return selection;
    }
    std::printf("translating the game's shaders into %s\n",
                tnrx::platform::escaped_for_report(selection.shader_folder.string()).c_str());
    // stdout is usually fully buffered when it is a pipe or file, so without the flush the line
    // could wait until long after the translation.
    std::fflush(stdout);
    int written = 0;
    {
        ShaderJob job;
        start_shader_job(job, *game, selection.shader_folder, version);
        // Starting at -1 lets even 0 of total print once. After that a line appears only when done
        // / 100 changes: 100 prints, 199 does not, 200 does.
        int shown = -1;
        while (!job.finished.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
            const int done = job.progress.done.load();
            const int total = job.progress.total.load();
            // Once a file could not be written, done no longer means prepared: the end says
            // what was.
            if (total > 0 && done / 100 != shown && !job.progress.write_failed.load()) {
                std::printf("  shaders %d/%d\n", done, total);
                std::fflush(stdout);
                shown = done / 100;
            }
        }
        print_shader_job_end(job, static_cast<double>(steady_now_ns() - job.started_ns) / 1e9);
        // Copied out because job is destroyed at the end of this block.
        written = job.written;
        selection.cache_unwritable = static_cast<bool>(job.write_failure);
    }
    if (written > 0) selection.game = std::move(game);
    return selection;
}

BootSelection prepare_headless(const AppPaths& paths, std::optional<tnrx::fs::GameImage> game,
                               std::string message) {
    return prepare_headless_polling(paths, std::move(game), std::move(message), 250);
}

}  // namespace tnrx::boot
