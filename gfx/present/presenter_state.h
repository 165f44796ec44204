// The presenter's private state (fields used by the open, swapchain, frame and event
// code). mutex guards the swapchain, the frame objects, overlay, capture_path and
// swapchain_dirty.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "gfx/present/presenter.h"

namespace tnrx::gfx {

constexpr uint32_t kFramesInFlight = 2;

struct PresenterState {
    SDL_Window* window = nullptr;
    VkInstance instance = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkPhysicalDevice physical_device = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    uint32_t queue_family = 0;
    VkQueue queue = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_B8G8R8A8_UNORM;
    bool format_logged = false;
    VkExtent2D extent{0, 0};
    std::vector<VkImage> images;
    std::vector<VkImageView> views;
    OverlayRenderer overlay;
    std::atomic<int64_t> last_game_picture_ms{-1000000};
    std::string capture_path;
    std::vector<VkSemaphore> render_done;
    VkCommandPool command_pool = VK_NULL_HANDLE;
    VkCommandBuffer command_buffers[kFramesInFlight] = {};
    VkSemaphore acquire_semaphores[kFramesInFlight] = {};
    VkFence fences[kFramesInFlight] = {};
    uint32_t frame_slot = 0;
    std::string device_name;
    std::mutex mutex;
    VulkanContext context;
    std::atomic<bool> sharp{false};
    uint32_t fullscreen_mode = 0;
    uint32_t last_fullscreen_mode = 1;
    bool swapchain_dirty = false;
    // The swapchain was built at another size than SDL gives the window: the window system
    // has not made the window's new size yet (see Presenter::recheck_surface_size).
    bool size_unsettled = false;
    // The last size below the launcher's smallest that the window was given and put back
    // from (0x0: none), so that a window manager that insists is not fought.
    int shrunk_width = 0;
    int shrunk_height = 0;
    // The size it was put back at (0x0: none), whose size events are the put-back's own.
    int put_back_width = 0;
    int put_back_height = 0;
    VkBuffer upload_buffer = VK_NULL_HANDLE;
    VkDeviceMemory upload_buffer_memory = VK_NULL_HANDLE;
    VkDeviceMemory upload_image_memory = VK_NULL_HANDLE;
    void* upload_mapped = nullptr;
    VkImage upload_image = VK_NULL_HANDLE;
    uint32_t upload_width = 0;
    uint32_t upload_height = 0;
    // Whether the swapchain images can be read back (captures need it).
    bool swapchain_readable = false;
};

int64_t steady_ms();

}  // namespace tnrx::gfx
