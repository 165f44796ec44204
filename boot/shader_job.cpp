#include "boot/shader_job.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "fs/title_fs.h"
#include "latte/content/content_reader.h"
#include "platform/text_format.h"

namespace tnrx::boot {

ShaderJob::~ShaderJob() {
    if (thread.joinable()) thread.join();
}

int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void start_shader_job(ShaderJob& job, const tnrx::fs::GameImage& game,
                      const std::filesystem::path& shader_folder, const std::string& version_line) {
    if (job.thread.joinable()) job.thread.join();
    job.progress.done.store(0);
    job.progress.total.store(0);
    job.found = job.translated = job.written = 0;
    job.finished.store(false);
    job.errors.clear();
    job.write_failure = {};
    job.game = game;
    job.started_ns = steady_now_ns();
    auto args = std::make_unique<ShaderJobArgs>(ShaderJobArgs{&job, shader_folder, version_line});
    // std::thread throws std::system_error when the thread cannot be made; args is freed then.
    job.thread = std::thread(shader_job_thread, args.get());
    args.release();
}

namespace {

// Where a shader's error ("<name> (<source>): <reason>") says that the cache folder refused
// its files, at the reason; npos for another error.
size_t folder_refusal_at(const std::string& error) {
    static constexpr std::string_view kRefusal = "): cannot write to ";
    const size_t at = error.find(kRefusal);
    return at == std::string::npos ? at : at + 3;
}

}  // namespace

std::string shader_shortfall_text(const ShaderJob& job) {
    if (job.found >= 1 && job.written == job.found) return {};
    std::string text = std::to_string(job.found - job.written) + " of " + std::to_string(job.found) +
                       " shaders could not be prepared";
    // Each failed shader carries its own reason; a folder that refuses writes is the one
    // the user can mend, so it is the one named.
    for (const std::string& e : job.errors)
        if (const size_t at = folder_refusal_at(e); at != std::string::npos) {
            text += " (" + e.substr(at) + ")";
            break;
        }
    text += job.written > 0 ? "; some effects may be missing." : "; the game cannot start without them.";
    return text;
}

void print_shader_job_end(const ShaderJob& job, double seconds) {
    // One line names the file and the reason; a line per shader would only repeat it.
    for (const std::string& e : job.errors)
        if (!job.write_failure || folder_refusal_at(e) == std::string::npos)
            std::fprintf(stderr, "  %s\n", tnrx::platform::escaped_for_report(e).c_str());
    if (job.write_failure)
        std::fprintf(
            stderr, "shaders: %s\n",
            tnrx::platform::escaped_for_report(tnrx::platform::cannot_write_line(job.write_failure)).c_str());
    std::fflush(stderr);
    std::printf("shaders: %d/%d ready in %.1f s\n", job.written, job.found, seconds);
    std::fflush(stdout);
    if (const std::string shortfall = shader_shortfall_text(job); !shortfall.empty())
        std::fprintf(stderr, "%s\n", tnrx::platform::escaped_for_report(shortfall).c_str());
}

int shader_job_thread(ShaderJobArgs* raw) {
    std::unique_ptr<ShaderJobArgs> args(raw);
    ShaderJob& job = *args->job;
    // The title file system outlives the reader and is dropped only after finished is set.
    std::optional<tnrx::fs::OverlayFs> title;
    // Whatever goes wrong, the job records it and finishes: its owner waits for finished,
    // and an exception leaving a std::thread would end the process.
    try {
        // An empty save folder: only /vol/content is read.
        title.emplace(tnrx::fs::make_title_fs(job.game.base.tree, job.game.update.tree, {}));
        tnrx::latte::ShaderCacheBuild build;
        {
            const tnrx::latte::ContentReader reader = tnrx::latte::content_reader(*title);
            build = tnrx::latte::build_shader_cache(reader, args->shader_folder, args->version_line,
                                                    &job.progress, false, false);
        }
        job.found = build.found;
        job.translated = build.translated;
        job.written = build.written;
        job.errors = std::move(build.errors);
        job.write_failure = build.write_failure;
    } catch (const std::exception& e) {
        job.errors.push_back(std::string("shader preparation failed: ") + e.what());
    } catch (...) {
        job.errors.push_back("shader preparation failed");
    }
    job.finished.store(true, std::memory_order_seq_cst);
    return 0;
}

}  // namespace tnrx::boot
