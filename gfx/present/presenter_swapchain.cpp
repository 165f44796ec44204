// Building and rebuilding the swapchain, and the upload set for CPU pictures.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gfx/present/presenter.h"
#include "gfx/present/presenter_state.h"
#include "gfx/present/sdl_window.h"
#include "gfx/present/swapchain_choice.h"
#include "gfx/vulkan/vk_compat.h"
#include "gfx/vulkan/vk_helpers.h"
#include "gfx/vulkan/vk_objects.h"
#include "platform/env_vars.h"

namespace tnrx::gfx {

// Call destroy_swapchain before a rebuild: the old handles are overwritten here, not freed. It
// takes no lock itself, so once other threads draw, the caller must hold the state's mutex.
// error_text is written only on failure.
bool Presenter::create_swapchain(std::string& error_text) {
    PresenterState& s = *impl;
    VkSurfaceCapabilitiesKHR caps{};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(s.physical_device, s.surface, &caps);
    uint32_t n = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(s.physical_device, s.surface, &n, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(n);
    vkGetPhysicalDeviceSurfaceFormatsKHR(s.physical_device, s.surface, &n, formats.data());
    formats.resize(n);
    const VkSurfaceFormatKHR chosen = choose_surface_format(formats);
    // Compared before s.format is overwritten below, so the line appears the first time and then
    // only when the format changes, not at every rebuild.
    if (chosen.format != s.format || !s.format_logged) {
        std::printf("presenter: swapchain format %d, colour space %d (%zu offered)\n",
                    static_cast<int>(chosen.format), static_cast<int>(chosen.colorSpace), formats.size());
        s.format_logged = true;
    }
    s.format = chosen.format;

    // Vulkan's mark for a surface that has no size of its own and takes the swapchain's, as under
    // Wayland. The window's pixel size is used then, with negatives held at 0, as a cast would
    // turn -1 into 4294967295.
    if (caps.currentExtent.width == 0xFFFFFFFFu) {
        int w = 0, h = 0;
        window_pixel_size(s.window, &w, &h);
        s.extent = {static_cast<uint32_t>(w < 0 ? 0 : w), static_cast<uint32_t>(h < 0 ? 0 : h)};
    } else {
        s.extent = caps.currentExtent;
    }
    // Vulkan refuses a swapchain without area. This counts as success, so callers must be ready
    // for a null s.swapchain.
    if (s.extent.width == 0 || s.extent.height == 0) return true;  // minimised: no swapchain
    int pw = 0, ph = 0;
    window_pixel_size(s.window, &pw, &ph);
    // If SDL already reports 2560x1440 while the surface is still 1920x1080, this turns true and
    // recheck_surface_size goes on asking. Equal sizes turn it off.
    s.size_unsettled =
        static_cast<uint32_t>(pw) != s.extent.width || static_cast<uint32_t>(ph) != s.extent.height;

    int ww = 0, wh = 0;
    SDL_GetWindowSize(s.window, &ww, &wh);
    std::printf("presenter: window %dx%d, swapchain %ux%u pixels, display scale %.2f, %s\n", ww, wh,
                s.extent.width, s.extent.height, static_cast<double>(window_display_scale(s.window)),
                window_is_fullscreen(s.window) ? "fullscreen" : "windowed");

    uint32_t nm = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(s.physical_device, s.surface, &nm, nullptr);
    std::vector<VkPresentModeKHR> modes(nm);
    vkGetPhysicalDeviceSurfacePresentModesKHR(s.physical_device, s.surface, &nm, modes.data());
    modes.resize(nm);
    const VkPresentModeKHR mode = choose_present_mode(modes, tnrx::env::on(tnrx::env::Var::vsync));
    std::printf("swapchain: %ux%u, %s\n", s.extent.width, s.extent.height, present_mode_name(mode));

    // Not every surface lets its images be copied from, and asking for a usage it does not list is
    // an error. The flag records the answer, as captures depend on it.
    s.swapchain_readable = (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0;
    VkSwapchainCreateInfoKHR sci{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    sci.surface = s.surface;
    sci.minImageCount = swapchain_image_count(caps);
    sci.imageFormat = chosen.format;
    sci.imageColorSpace = chosen.colorSpace;
    sci.imageExtent = s.extent;
    sci.imageArrayLayers = 1;
    sci.imageUsage =
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
        (s.swapchain_readable ? static_cast<VkImageUsageFlags>(VK_IMAGE_USAGE_TRANSFER_SRC_BIT) : 0u);
    // Enough because one queue family both draws and presents.
    sci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    sci.preTransform = caps.currentTransform;
    sci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    sci.presentMode = mode;
    sci.clipped = VK_TRUE;
    if (vkCreateSwapchainKHR(s.device, &sci, nullptr, &s.swapchain) != VK_SUCCESS) {
        s.swapchain = VK_NULL_HANDLE;
        error_text = "vkCreateSwapchainKHR failed";
        return false;
    }
    // The driver may make more images than minImageCount asked for, so the lists below are sized
    // by the real count.
    uint32_t count = 0;
    vkGetSwapchainImagesKHR(s.device, s.swapchain, &count, nullptr);
    s.images.resize(count);
    vkGetSwapchainImagesKHR(s.device, s.swapchain, &count, s.images.data());
    s.images.resize(count);
    // Filled with null first: if the loop fails part way, destroy_swapchain passes over the
    // entries not yet reached.
    s.views.assign(count, VK_NULL_HANDLE);
    // One per image, not per frame slot: a semaphore that a present waits on may be used again
    // only once that image has been acquired again, and images need not come back in slot order.
    s.render_done.assign(count, VK_NULL_HANDLE);
    for (uint32_t i = 0; i < count; ++i) {
        VkImageViewCreateInfo vci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        vci.image = s.images[i];
        vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
        vci.format = s.format;
        vci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkSemaphoreCreateInfo semi{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        // A null view or semaphore would reach every frame drawn on this image.
        if (vkCreateImageView(s.device, &vci, nullptr, &s.views[i]) != VK_SUCCESS ||
            vkCreateSemaphore(s.device, &semi, nullptr, &s.render_done[i]) != VK_SUCCESS) {
            // Takes down the swapchain as well as the views and semaphores made so far, so a
            // failure leaves no half-built set.
            destroy_swapchain();
            error_text = "vkCreateSwapchainKHR failed";
            return false;
        }
    }
    return true;
}

// SDL takes a fullscreen window's new size as soon as it asks for it, and says so: the
// rebuild that follows still finds the surface at the old size, and when the window system
// gets there SDL, which has the size already, reports no second change (nor does every
// driver's present). While the two differ the surface's size is asked again here, and the
// swapchain rebuilt once it has moved. Without a window manager it may never move.
void Presenter::recheck_surface_size() {
    PresenterState& s = *impl;
    VkExtent2D built{};
    {
        // Held only to read the state. The driver is asked without the lock, so a slow answer does
        // not hold up drawing.
        std::lock_guard lock(s.mutex);
        if (!s.size_unsettled || !s.swapchain || s.swapchain_dirty) return;
        built = s.extent;
    }
    VkSurfaceCapabilitiesKHR caps{};
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(s.physical_device, s.surface, &caps) != VK_SUCCESS) return;
    if (caps.currentExtent.width == 0xFFFFFFFFu) return;  // the swapchain's size is ours to choose
    // Not moved yet: size_unsettled stays set, so the next call asks again.
    if (caps.currentExtent.width == built.width && caps.currentExtent.height == built.height) return;
    std::lock_guard lock(s.mutex);
    // Only marks the swapchain; nothing is rebuilt here. Had another thread rebuilt it since the
    // first lock, the cost is one more rebuild.
    s.swapchain_dirty = true;
}

// Does not wait for the GPU, so the caller must see to it that no frame still uses these objects,
// as the destructor does. A second call does nothing, since the lists are empty and the handle
// null by then. The format and extent are kept.
void Presenter::destroy_swapchain() {
    PresenterState& s = *impl;
    for (VkSemaphore sem : s.render_done) {
        if (sem) vkDestroySemaphore(s.device, sem, nullptr);
    }
    s.render_done.clear();
    for (VkImageView view : s.views) {
        if (!view) continue;
        // Comes before the destroy because the driver may give a later view the same handle value,
        // and anything remembered under it would then be wrong.
        forget_image_view(view);
        vkDestroyImageView(s.device, view, nullptr);
    }
    s.views.clear();
    // The images belong to the swapchain and go with it, so they are only forgotten here.
    s.images.clear();
    if (s.swapchain) vkDestroySwapchainKHR(s.device, s.swapchain, nullptr);
    s.swapchain = VK_NULL_HANDLE;
}

int Presenter::find_memory_type(uint32_t type_bits, uint32_t wanted) const {
    // The full name is needed: a bare find_memory_type would find this two-argument member and not
    // the free function.
    return tnrx::gfx::find_memory_type(impl->physical_device, type_bits, wanted);
}

// Keeps a matching set and otherwise replaces buffer and image together. The size is recorded only
// after both exist, so a failed attempt leaves 0 x 0 behind and the next call frees the remains
// and tries again.
bool Presenter::ensure_upload_image(uint32_t width, uint32_t height) {
    PresenterState& s = *impl;
    if (s.upload_image && s.upload_width == width && s.upload_height == height) return true;
    // An earlier copy may still be reading the old buffer or image.
    vkDeviceWaitIdle(s.device);
    free_upload_image();

    // Four bytes a pixel: 640x480 needs 1,228,800. The width is widened to 64 bits before
    // multiplying, as 32768x32768x4 would wrap to 0 in 32 bits. The memory is coherent, so writes
    // through upload_mapped need no flush.
    if (!create_bound_buffer(s.device, s.physical_device, VkDeviceSize{width} * height * 4,
                             VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                             VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                             s.upload_buffer, s.upload_buffer_memory, &s.upload_mapped) ||
        !create_bound_image(s.device, s.physical_device,
                            image_2d_info(VK_FORMAT_R8G8B8A8_UNORM, width, height,
                                          VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT),
                            VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, s.upload_image, s.upload_image_memory))
        return false;
    s.upload_width = width;
    s.upload_height = height;
    return true;
}

// Copes with a partly built set by testing each handle, but the GPU must be done with it. Buffer
// and image go before the memory bound to them. Setting all to null and the size to 0 allows a
// repeated call.
void Presenter::free_upload_image() {
    PresenterState& s = *impl;
    if (s.upload_mapped) vkUnmapMemory(s.device, s.upload_buffer_memory);
    if (s.upload_buffer) vkDestroyBuffer(s.device, s.upload_buffer, nullptr);
    if (s.upload_buffer_memory) vkFreeMemory(s.device, s.upload_buffer_memory, nullptr);
    if (s.upload_image) vkDestroyImage(s.device, s.upload_image, nullptr);
    if (s.upload_image_memory) vkFreeMemory(s.device, s.upload_image_memory, nullptr);
    s.upload_mapped = nullptr;
    s.upload_buffer = VK_NULL_HANDLE;
    s.upload_buffer_memory = VK_NULL_HANDLE;
    s.upload_image = VK_NULL_HANDLE;
    s.upload_image_memory = VK_NULL_HANDLE;
    s.upload_width = 0;
    s.upload_height = 0;
}

}  // namespace tnrx::gfx
