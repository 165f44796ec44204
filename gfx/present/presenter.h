// The program's one window and the Vulkan base under everything drawn: instance, surface,
// device, the one queue, the swapchain and two frames in flight. Windowed (an SDL window
// with a Vulkan surface) or headless (a device only, for offscreen rendering). Its mutex
// is the queue mutex: every vkQueueSubmit and vkQueuePresentKHR on the queue, by anyone,
// holds it. presenter_open, the setters (but set_sharp_scaling), pump_events and the
// destructor belong to the host main thread; the presents may come from any thread.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace tnrx::gfx {

// The Vulkan handles the presenter lends to the renderer and the launcher; all zero
// until presenter_open has created the device (then no GPU).
struct VulkanContext {
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physical_device = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t queue_family = 0;
    std::mutex* queue_mutex = nullptr;
    bool depth_clip_control = false;
    bool depth_range_unrestricted = false;
    bool depth_bias_clamp = false;
    bool mirror_clamp_to_edge = false;  // samplers may use MIRROR_CLAMP_TO_EDGE
    uint32_t api_version = 0;
};

struct PresenterState;

// Draws over the presented picture inside a rendering pass on the swapchain image
// (colour attachment optimal, load and store), with the presenter's mutex held.
using OverlayRenderer = std::function<void(VkCommandBuffer, VkExtent2D)>;

class Presenter {
    std::unique_ptr<PresenterState> impl;

public:
    std::string error;                               // the reason of a failed open
    void (*event_hook)(const SDL_Event&) = nullptr;  // every event, before the presenter acts
    // Called by a windowed presenter_open once the video subsystem is up, before the window
    // is made, with the usable size of the display it opens on (0 x 0: unknown): it may
    // change the size the window is made with. Unset: the size asked for.
    std::function<void(int usable_width, int usable_height, int& width, int& height)> fit_window;

    Presenter();
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Once. Opens the window (unless headless) and the Vulkan device; false with error set.
    bool presenter_open(const std::string& title, int width, int height, bool headless);
    const std::string& device_name() const;
    VulkanContext* vulkan_context();
    SDL_Window* sdl_window() const;  // null when headless
    VkFormat swapchain_format() const;
    double display_refresh_rate() const;
    void set_fullscreen_mode(int mode);  // 0 windowed, 1 borderless, 2 exclusive
    void set_sharp_scaling(bool sharp);  // any thread
    void set_window_size(int width, int height);

    // The renderer's image: of this device, transfer-source usage, in
    // TRANSFER_SRC_OPTIMAL, already submitted to the queue; it stays in that layout.
    void present_image(VkImage image, uint32_t width, uint32_t height);
    // A CPU picture: RGBA8, rows top first, width x 4 bytes per row.
    void present_pixels(const void* pixels, uint32_t width, uint32_t height);
    void present_color(float r, float g, float b);
    // Drains the window's events; false when the user asked to quit. Host main thread.
    bool pump_events();
    void set_overlay_renderer(OverlayRenderer callback);
    void request_swapchain_rebuild();
    bool game_picture_shown_within(int ms) const;
    // The next present writes its picture, overlay included, to path as a BMP.
    void request_capture(const std::string& path);

private:
    void present_frame(const void* pixels, VkImage image, uint32_t width, uint32_t height, float r, float g,
                       float b);
    bool create_swapchain(std::string& error_text);
    void recheck_surface_size();
    void destroy_swapchain();
    bool ensure_upload_image(uint32_t width, uint32_t height);
    void free_upload_image();
    int find_memory_type(uint32_t type_bits, uint32_t wanted) const;
    bool create_frame_objects();
};

}  // namespace tnrx::gfx
