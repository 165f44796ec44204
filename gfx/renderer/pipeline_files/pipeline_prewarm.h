// Building the pipelines recorded by earlier runs before the game starts: the records of
// pipelines.bin become jobs on the calling thread, worker threads (one fewer than the
// hardware threads, at least one) build them, and the calling thread reports progress
// every 16 ms, joins the workers and stores the results. What a record means is the
// renderer's: it passes hooks that recognise, prepare and store keys. Runs on the guest
// main thread before any draw; the hooks known, prepare and store run only on the calling
// thread, the job builders on the workers, each job on one worker.
#pragma once

#include <vulkan/vulkan.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tnrx::gfx {

struct PrewarmJob {
    std::string key_bytes;
    std::function<VkPipeline()> build;  // what the renderer prepared (key, shaders, layout)
    VkPipeline pipeline = VK_NULL_HANDLE;
};

struct PrewarmHooks {
    // The pipeline map holds these bytes already: the record is skipped.
    std::function<bool(const std::string& key_bytes)> known;
    // Parses the record, loads its shaders and layout and enters the key into the pipeline
    // map with a null pipeline; an empty function when the record is malformed or names a
    // shader that is not in the cache (counted as missing).
    std::function<std::function<VkPipeline()>(const std::string& key_bytes)> prepare;
    // The result of a job (null when it could not be built), after the join.
    std::function<void(const std::string& key_bytes, VkPipeline pipeline)> store;
    std::function<void(uint64_t done, uint64_t total)> progress;  // may be empty
    std::function<void(const std::string& text)> warn;            // the renderer's warn_once
};

// Shared by the calling thread and the workers.
struct PrewarmShared {
    std::vector<PrewarmJob> jobs;
    std::atomic<uint64_t> next{0};
    std::atomic<uint64_t> done{0};
};

// The body of one worker thread: takes jobs by the atomic index until none are left.
void prewarm_worker(PrewarmShared& shared);

// Workers for that many hardware threads (0: unknown).
unsigned prewarm_worker_count(unsigned hardware_threads);

// Reads folder/pipelines.bin and builds its records; returns the number of pipelines
// built. 0 without calling progress when the folder is empty or the file is missing or
// not usable; a file there that cannot be read (a folder, a FIFO) is told on warn.
// hardware_threads 0 asks the machine.
size_t prewarm_recorded_pipelines(const std::filesystem::path& folder, const PrewarmHooks& hooks,
                                  unsigned hardware_threads = 0);

}  // namespace tnrx::gfx
