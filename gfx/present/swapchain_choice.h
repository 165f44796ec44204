// The swapchain's format, present mode and image count, and the aspect-fit rectangle of
// a picture in the window: pure functions of what the surface offers.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace tnrx::gfx {

// The best-scoring sRGB-non-linear UNORM format, the first listed on a tie or when none
// scores; B8G8R8A8_UNORM with sRGB non-linear for an empty list.
VkSurfaceFormatKHR choose_surface_format(const std::vector<VkSurfaceFormatKHR>& formats);

// vsync: TNRX_VSYNC exists and begins with '1'. Mailbox, else immediate, else FIFO.
VkPresentModeKHR choose_present_mode(const std::vector<VkPresentModeKHR>& modes, bool vsync);
// "mailbox", "immediate" or "fifo (vsync)".
const char* present_mode_name(VkPresentModeKHR mode);

uint32_t swapchain_image_count(const VkSurfaceCapabilitiesKHR& caps);

struct BlitRect {
    int32_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
};

// A w x h picture scaled into W x H with its aspect kept, centred.
BlitRect aspect_fit(uint32_t W, uint32_t H, uint32_t w, uint32_t h);

}  // namespace tnrx::gfx
