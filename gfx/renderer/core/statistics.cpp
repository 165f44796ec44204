// The end-of-run report, from what this build of the renderer counts.
#include <algorithm>
#include <cstdio>

#include "gfx/renderer/core/vk_renderer.h"

namespace tnrx::gfx {
namespace {

std::string sample_summary(const std::vector<float>& samples) {
    const size_t n = std::min<size_t>(600, samples.size());
    if (n == 0) return "n/a";
    std::vector<float> last(samples.end() - static_cast<std::ptrdiff_t>(n), samples.end());
    std::sort(last.begin(), last.end());
    double sum = 0;
    for (float v : last) sum += v;
    char text[96];
    std::snprintf(text, sizeof(text), "avg %.2f, median %.2f, p90 %.2f, max %.2f", sum / double(n), last[n / 2],
                  last[n * 9 / 10], last.back());
    return text;
}

}  // namespace

std::string VkRenderer::statistics() {
    using std::to_string;
    std::string s = "renderer: " + to_string(draws) + " draws, " + to_string(draws_skipped) + " skipped, " +
                    to_string(pipelines.size()) + " pipelines, " + to_string(loaded_shaders.size()) + " shaders, " +
                    to_string(render_targets_by_address.size()) + " render targets, " +
                    to_string(texture_cache.size()) + " textures, " + to_string(uploads) + " uploads, " +
                    to_string(targets_recreated) + " render targets recreated";
    s += "\n  GPU ms/frame (last 600): " + sample_summary(gpu_ms_samples);
    s += "\n  streamed MB/frame (last 600): " + sample_summary(streamed_mb_samples);
    for (const auto& [reason, count] : skip_reasons) s += "\n  skipped " + to_string(count) + ": " + reason;
    return s;
}

}  // namespace tnrx::gfx
