/*
 * Picks swapchain settings from what the surface offers and fits pictures into a target area,
 * without calling Vulkan, so results depend on the arguments alone.
 */
#include "gfx/present/swapchain_choice.h"

#include <algorithm>
#include <cmath>

namespace tnrx::gfx {
namespace {

// Higher is better; 0 marks formats taken only when nothing scores.
int format_score(const VkSurfaceFormatKHR& f) {
    if (f.colorSpace != VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) return 0;
    switch (f.format) {
        case VK_FORMAT_B8G8R8A8_UNORM: return 3;
        case VK_FORMAT_R8G8B8A8_UNORM:
        case VK_FORMAT_A8B8G8R8_UNORM_PACK32: return 2;
        case VK_FORMAT_A2R10G10B10_UNORM_PACK32:
        case VK_FORMAT_A2B10G10R10_UNORM_PACK32: return 1;
        default: return 0;
    }
}

bool offered(const std::vector<VkPresentModeKHR>& modes, VkPresentModeKHR m) {
    return std::find(modes.begin(), modes.end(), m) != modes.end();
}

}  // namespace

VkSurfaceFormatKHR choose_surface_format(const std::vector<VkSurfaceFormatKHR>& formats) {
    if (formats.empty()) return {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    VkSurfaceFormatKHR best = formats[0];
    int best_score = format_score(best);
    for (const VkSurfaceFormatKHR& f : formats) {
        const int score = format_score(f);
        // Strictly greater, so the earliest offered wins a tie.
        if (score > best_score) {
            best = f;
            best_score = score;
        }
    }
    return best;
}

VkPresentModeKHR choose_present_mode(const std::vector<VkPresentModeKHR>& modes, bool vsync) {
    // Returned without checking the list, as Vulkan requires FIFO of every surface that can
    // present.
    if (vsync) return VK_PRESENT_MODE_FIFO_KHR;
    if (offered(modes, VK_PRESENT_MODE_MAILBOX_KHR)) return VK_PRESENT_MODE_MAILBOX_KHR;
    if (offered(modes, VK_PRESENT_MODE_IMMEDIATE_KHR)) return VK_PRESENT_MODE_IMMEDIATE_KHR;
    return VK_PRESENT_MODE_FIFO_KHR;
}

const char* present_mode_name(VkPresentModeKHR mode) {
    switch (mode) {
        case VK_PRESENT_MODE_MAILBOX_KHR: return "mailbox";
        case VK_PRESENT_MODE_IMMEDIATE_KHR: return "immediate";
        default: return "fifo (vsync)";
    }
}

// One image above the minimum, so drawing need not wait for the driver to release one. A maximum
// of 0 means no limit: minimum 2 gives 3, but 2 if the maximum is 2.
uint32_t swapchain_image_count(const VkSurfaceCapabilitiesKHR& caps) {
    uint32_t n = std::max(caps.minImageCount + 1, 2u);
    if (caps.maxImageCount != 0 && caps.maxImageCount < n) n = caps.maxImageCount;
    return n;
}

// The smaller ratio keeps the whole picture inside: 640x480 in 1920x1080 scales by 2.25 to
// 1440x1080 at x 240, y 0. An empty picture gives an empty rectangle and avoids dividing by zero.
BlitRect aspect_fit(uint32_t W, uint32_t H, uint32_t w, uint32_t h) {
    if (w == 0 || h == 0) return {};
    const double s = std::min(static_cast<double>(W) / w, static_cast<double>(H) / h);
    BlitRect r;
    r.width = static_cast<uint32_t>(std::trunc(s * w));
    r.height = static_cast<uint32_t>(std::trunc(s * h));
    r.x = static_cast<int32_t>((W - r.width) / 2);
    r.y = static_cast<int32_t>((H - r.height) / 2);
    return r;
}

}  // namespace tnrx::gfx
