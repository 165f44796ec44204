/*
 * Turns recorded keys into pipelines in three phases: the calling thread fills the job list,
 * workers claim jobs through one atomic index and write each result into its own job, and after
 * the join the results go to the store hook. The list does not change size while workers run, so
 * they need no lock.
 */
#include "gfx/renderer/pipeline_files/pipeline_prewarm.h"

#include <chrono>
#include <memory>
#include <thread>

#include "gfx/renderer/pipeline_files/pipeline_records.h"

namespace tnrx::gfx {

void prewarm_worker(PrewarmShared& shared) {
    // Each fetch_add hands out a different index. With 3 jobs and 2 workers, next ends at 5,
    // because each worker draws one index past the end before it stops.
    for (uint64_t i = shared.next.fetch_add(1); i < shared.jobs.size(); i = shared.next.fetch_add(1)) {
        PrewarmJob& job = shared.jobs[i];
        job.pipeline = job.build ? job.build() : VK_NULL_HANDLE;
        // Counted after the result is written, and for null results too; otherwise the waiting
        // loop would never reach the total.
        shared.done.fetch_add(1);
    }
}

unsigned prewarm_worker_count(unsigned hardware_threads) {
    // 8 gives 7, while 1 and 0 both give 1: without a worker the jobs would never finish.
    return hardware_threads > 1 ? hardware_threads - 1 : 1;
}

size_t prewarm_recorded_pipelines(const std::filesystem::path& folder, const PrewarmHooks& hooks,
                                  unsigned hardware_threads) {
    if (folder.empty()) return 0;
    const PipelineRecordFile file = read_pipeline_records(folder);
    if (!file.unread.empty() && hooks.warn) hooks.warn(file.unread);
    if (file.status != PipelineRecordStatus::kValid && file.status != PipelineRecordStatus::kTorn) return 0;

    auto shared = std::make_unique<PrewarmShared>();
    uint64_t missing = 0;
    for (const std::string& record : file.records) {
        if (hooks.known && hooks.known(record)) continue;
        std::function<VkPipeline()> build = hooks.prepare ? hooks.prepare(record) : nullptr;
        if (!build) {
            ++missing;
            continue;
        }
        shared->jobs.push_back(PrewarmJob{record, std::move(build), VK_NULL_HANDLE});
    }

    if (hardware_threads == 0) hardware_threads = std::thread::hardware_concurrency();
    std::vector<std::thread> workers;
    const unsigned count = prewarm_worker_count(hardware_threads);
    for (unsigned i = 0; i < count; ++i) workers.emplace_back(prewarm_worker, std::ref(*shared));
    const uint64_t total = shared->jobs.size();
    // Workers still touch shared after the last job is counted, when they draw their final index,
    // so the join has to come before shared goes away.
    while (shared->done.load() < total) {
        if (hooks.progress) hooks.progress(shared->done.load(), total);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    for (std::thread& t : workers) t.join();

    size_t built = 0;
    for (const PrewarmJob& job : shared->jobs) {
        // Failed jobs are stored as null too, but are left out of the returned count.
        if (hooks.store) hooks.store(job.key_bytes, job.pipeline);
        if (job.pipeline != VK_NULL_HANDLE) ++built;
    }
    if (hooks.progress) hooks.progress(total, total);
    if (missing != 0 && hooks.warn)
        hooks.warn(std::to_string(missing) +
                   " recorded pipelines refer to shaders that are not in the cache");
    return built;
}

}  // namespace tnrx::gfx
