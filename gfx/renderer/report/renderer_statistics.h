// The renderer's end-of-run report from its counters, and the summary of the last 600
// samples of a per-frame measure. The report is several lines without a final newline.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/renderer/core/skip_reason.h"

namespace tnrx::gfx {

struct RendererCounters {
    uint64_t draws = 0, skipped = 0;
    std::array<uint64_t, kSkipReasonCount> skips{};  // per reason, indexed by SkipReason
    uint64_t pipelines = 0, shaders = 0, render_targets = 0, textures = 0;
    uint64_t uploads = 0, targets_recreated = 0;
    std::vector<float> gpu_ms;       // GPU time per frame
    std::vector<float> streamed_mb;  // megabytes streamed per frame
    bool write_watch = false;        // guest memory exists: the two counters below are its
    uint64_t write_watch_passes = 0, written_pages = 0;
    uint64_t texture_hashes = 0, vertex_conversions = 0, index_conversions = 0, vertex_cache_bytes = 0;
    uint64_t vertex_bytes = 0, uniform_bytes = 0;
    uint64_t pack_files = 0, replaced = 0, dumped = 0;
};

// "avg %.2f, median %.2f, p90 %.2f, max %.2f" over the newest 600 samples, "n/a" without.
constexpr size_t kReportedSamples = 600;
std::string format_sample_stats(const std::vector<float>& samples);
// Appends a frame's sample; past twice the reported count the oldest go in one step, so a
// run of any length keeps at most that many.
void add_frame_sample(std::vector<float>& samples, float value);

std::string format_renderer_statistics(const RendererCounters& c);

}  // namespace tnrx::gfx
