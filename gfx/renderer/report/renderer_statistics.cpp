/*
 * Keeps per-frame samples bounded and turns the renderer's counters into the end-of-run text.
 * Samples are stored oldest first: add_frame_sample drops from the front, and format_sample_stats
 * reads from the back. format_renderer_statistics uses the latter for GPU time and streamed data,
 * and leaves out lines for features that saw no use.
 */
#include "gfx/renderer/report/renderer_statistics.h"

#include <algorithm>
#include <cstdio>

namespace tnrx::gfx {

void add_frame_sample(std::vector<float>& samples, float value) {
    // At 1200 samples all but the newest 599 go, and the push makes 600. The vector thus moves
    // between 600 and 1200, with one erase per 600 frames, and a full window stays available.
    if (samples.size() >= 2 * kReportedSamples)
        samples.erase(samples.begin(), samples.end() - static_cast<std::ptrdiff_t>(kReportedSamples) + 1);
    samples.push_back(value);
}

std::string format_sample_stats(const std::vector<float>& samples) {
    const size_t n = std::min<size_t>(kReportedSamples, samples.size());
    if (n == 0) return "n/a";
    // Sorts a copy, because the caller's vector must stay in time order for the newest samples to
    // be at its end.
    std::vector<float> last(samples.end() - static_cast<std::ptrdiff_t>(n), samples.end());
    std::sort(last.begin(), last.end());
    double sum = 0;
    for (float v : last) sum += v;
    char text[96];
    // Both indexes stay below n for any n of at least 1. With 600 samples the median is last[300]
    // and p90 is last[540]; with 4 they are last[2], the upper of the middle two, and last[3],
    // which is also the maximum.
    std::snprintf(text, sizeof text, "avg %.2f, median %.2f, p90 %.2f, max %.2f",
                  sum / static_cast<double>(n), static_cast<double>(last[n / 2]),
                  static_cast<double>(last[n * 9 / 10]), static_cast<double>(last.back()));
    return text;
}

std::string format_renderer_statistics(const RendererCounters& c) {
    using std::to_string;
    // Each later line brings its own newline in front, so the report ends without one whichever
    // optional lines appear.
    std::string s = "renderer: " + to_string(c.draws) + " draws, " + to_string(c.skipped) + " skipped, " +
                    to_string(c.pipelines) + " pipelines, " + to_string(c.shaders) + " shaders, " +
                    to_string(c.render_targets) + " render targets, " + to_string(c.textures) +
                    " textures, " + to_string(c.uploads) + " uploads, " + to_string(c.targets_recreated) +
                    " render targets recreated";
    // The 600 in these two labels is plain text and must be changed together with
    // kReportedSamples. A shorter run shows the same label over fewer samples.
    s += "\n  GPU ms/frame (last 600): " + format_sample_stats(c.gpu_ms);
    s += "\n  streamed MB/frame (last 600): " + format_sample_stats(c.streamed_mb);
    if (c.write_watch && c.write_watch_passes != 0)
        s += "\n  write watch: " + to_string(c.write_watch_passes) + " scans, " + to_string(c.written_pages) +
             " written pages";
    // The shift by 20 rounds down to whole units of 1048576 bytes: 3500000 bytes show as 3 MB, and
    // anything under one unit as 0.
    s += "\n  texture content hashes: " + to_string(c.texture_hashes) +
         ", vertex conversions: " + to_string(c.vertex_conversions) +
         ", index conversions: " + to_string(c.index_conversions) + " (cache " +
         to_string(c.vertex_cache_bytes >> 20) + " MB)";
    s += "\n  streamed in total: vertices " + to_string(c.vertex_bytes >> 20) + " MB, uniform blocks " +
         to_string(c.uniform_bytes >> 20) + " MB";
    if (c.pack_files != 0 || c.dumped != 0)
        s += "\n  texture packs: " + to_string(c.pack_files) + " files, " + to_string(c.replaced) +
             " replaced, " + to_string(c.dumped) + " dumped";
    // The reasons that occurred, in ascending order of their texts.
    std::vector<SkipReason> reasons;
    // The index is cast straight to a SkipReason, so the reasons must be numbered from 0 without
    // gaps, in step with the skips array.
    for (size_t i = 0; i < kSkipReasonCount; ++i)
        if (c.skips[i] != 0) reasons.push_back(SkipReason(i));
    std::sort(reasons.begin(), reasons.end(),
              [](SkipReason a, SkipReason b) { return skip_reason_text(a) < skip_reason_text(b); });
    for (SkipReason r : reasons)
        s += "\n  skipped " + to_string(c.skips[size_t(r)]) + ": " + std::string(skip_reason_text(r));
    return s;
}

}  // namespace tnrx::gfx
