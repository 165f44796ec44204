// The renderer's side of the prewarm, faked for tests: a pipeline map and builds that
// take a little time on whichever worker runs them; record bytes for pipelines.bin.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gfx/renderer/pipeline_files/pipeline_prewarm.h"

namespace fake_prewarm {

using namespace tnrx::gfx;

inline std::string u32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
inline std::string record(const std::string& key) { return u32(static_cast<uint32_t>(key.size())) + key; }
inline const std::string kHeader = "TNRXPIPE" + u32(2);

// A stand-in for the renderer's side: a pipeline map, keys that name missing shaders
// ("missing..."), keys whose build fails ("fails..."), and builds counted per thread.
struct FakeRenderer {
    std::map<std::string, VkPipeline> map;
    std::mutex mutex;
    std::set<std::thread::id> builder_threads;
    std::atomic<int> builds{0};
    std::vector<std::pair<uint64_t, uint64_t>> progress;
    std::vector<std::string> warnings;

    PrewarmHooks hooks() {
        PrewarmHooks h;
        h.known = [this](const std::string& k) { return map.count(k) != 0; };
        h.prepare = [this](const std::string& k) -> std::function<VkPipeline()> {
            if (k.rfind("missing", 0) == 0) return nullptr;
            map[k] = VK_NULL_HANDLE;
            return [this, k]() -> VkPipeline {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    builder_threads.insert(std::this_thread::get_id());
                }
                ++builds;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return k.rfind("fails", 0) == 0 ? VK_NULL_HANDLE
                                                : reinterpret_cast<VkPipeline>(uintptr_t(0x1000 + k.size()));
            };
        };
        h.store = [this](const std::string& k, VkPipeline p) { map[k] = p; };
        h.progress = [this](uint64_t done, uint64_t total) { progress.emplace_back(done, total); };
        h.warn = [this](const std::string& t) { warnings.push_back(t); };
        return h;
    }
};

}  // namespace fake_prewarm
