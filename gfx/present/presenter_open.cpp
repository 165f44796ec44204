// Opening the window and the Vulkan device, the accessors and setters, and the teardown.
#include <SDL.h>
#include <SDL_vulkan.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gfx/present/device_plan.h"
#include "gfx/present/presenter.h"
#include "gfx/present/presenter_state.h"
#include "gfx/present/sdl_window.h"
#include "gfx/vulkan/vk_compat.h"
#include "platform/display_library_quiet.h"
#include "platform/env_vars.h"

namespace tnrx::gfx {
namespace {

// Read straight after the failing call, since a later SDL call may replace the stored message. The
// caller's text carries its own ": ".
std::string sdl_error(const char* what) { return std::string(what) + SDL_GetError(); }

// Gathers what choose_device and plan_device judge a device by, so that neither has to query
// Vulkan for it. Without a surface (headless) no family is asked about presenting.
DeviceDesc describe(VkPhysicalDevice pd, VkSurfaceKHR surface) {
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(pd, &props);
    DeviceDesc d;
    d.name = props.deviceName;
    d.type = props.deviceType;
    d.api_version = props.apiVersion;
    uint32_t n = 0;
    vkEnumerateDeviceExtensionProperties(pd, nullptr, &n, nullptr);
    std::vector<VkExtensionProperties> exts(n);
    vkEnumerateDeviceExtensionProperties(pd, nullptr, &n, exts.data());
    // The second call writes back how many entries it really filled, so the loop goes by n and not
    // by the vector's size.
    for (uint32_t i = 0; i < n; ++i) d.extensions.push_back(exts[i].extensionName);
    uint32_t nf = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(pd, &nf, nullptr);
    std::vector<VkQueueFamilyProperties> families(nf);
    vkGetPhysicalDeviceQueueFamilyProperties(pd, &nf, families.data());
    for (uint32_t f = 0; f < nf; ++f) {
        QueueFamilyDesc q;
        q.graphics = (families[f].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0;
        // Presenting is asked only of graphics families, because one queue does both jobs here: a
        // family marked present can draw as well.
        if (surface && q.graphics) {
            VkBool32 supported = VK_FALSE;
            vkGetPhysicalDeviceSurfaceSupportKHR(pd, f, surface, &supported);
            q.present = supported == VK_TRUE;
        }
        // Pushed for families without graphics too, so that a position in this list stays the
        // Vulkan family index that vkGetDeviceQueue later needs.
        d.families.push_back(q);
    }
    // The 1.2 structure may only be chained for a device of at least that version; for an older
    // one the field keeps its default.
    if (d.api_version >= VK_API_VERSION_1_2) {
        VkPhysicalDeviceVulkan12Features v12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
        VkPhysicalDeviceFeatures2 f2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
        f2.pNext = &v12;
        vkGetPhysicalDeviceFeatures2(pd, &f2);
        d.sampler_mirror_clamp = v12.samplerMirrorClampToEdge == VK_TRUE;
    }
    return d;
}

}  // namespace

// Counts from the steady clock's own starting point, so only differences between two calls mean
// anything, and changes to the system time do not disturb them. Part milliseconds are dropped:
// 2,999,999 ns gives 2.
int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() /
           1000000;
}

Presenter::Presenter() : impl(std::make_unique<PresenterState>()) {}

// Builds in order of dependence: window, instance, surface, device, frame objects, swapchain. A
// failure sets error and returns at once, leaving what was made in the state for the destructor,
// which tests each handle. Headless skips the window, surface and swapchain but still makes the
// device and the frame objects. Call it once per presenter, as the handles are simply overwritten.
bool Presenter::presenter_open(const std::string& title, int width, int height, bool headless) {
    PresenterState& s = *impl;
    std::vector<const char*> instance_extensions;
    if (!headless) {
        // SDL reads these hints when it registers its window class on Windows, during video
        // start-up, so they must come before SDL_Init. They name the program's icon resource by
        // its number.
        SDL_SetHint("SDL_WINDOWS_INTRESOURCE_ICON", "1");
        SDL_SetHint("SDL_WINDOWS_INTRESOURCE_ICON_SMALL", "1");
        bool video = false;
        {
            // SDL tries one video driver after another; each one that cannot connect may
            // print its library's own line, though only SDL's verdict matters.
            const platform::QuietDisplayLibrary quiet;
            video = SDL_Init(SDL_INIT_VIDEO) == 0;
        }
        if (!video) {
            error = sdl_error("SDL_Init: ");
            return false;
        }
        // Made at the size it will have: SDL centres a window by the size it is made with,
        // so one raised to its minimum afterwards would hang off the screen.
        if (fit_window) {
            // The hook must cope with a usable size of 0 x 0, which stands for a display SDL could
            // not measure.
            int usable_width = 0, usable_height = 0;
            usable_display_size(&usable_width, &usable_height);
            fit_window(usable_width, usable_height, width, height);
        }
        // SDL needs the Vulkan flag for the extension and surface calls below. With high DPI
        // allowed, the window's size in pixels can differ from the width and height given here,
        // which is why the swapchain code asks for the pixel size separately.
        s.window =
            SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                             SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!s.window) {
            error = sdl_error("SDL_CreateWindow: ");
            return false;
        }
        SDL_SetWindowMinimumSize(s.window, kMinimumWindowWidth, kMinimumWindowHeight);
        // Asked twice: first for the count alone, then for the names. SDL lists the surface
        // extensions that the platform's video driver needs, and without them
        // SDL_Vulkan_CreateSurface would fail.
        unsigned count = 0;
        if (!SDL_Vulkan_GetInstanceExtensions(s.window, &count, nullptr)) {
            error = sdl_error("SDL_Vulkan_GetInstanceExtensions: ");
            return false;
        }
        instance_extensions.resize(count);
        if (!SDL_Vulkan_GetInstanceExtensions(s.window, &count, instance_extensions.data())) {
            error = sdl_error("SDL_Vulkan_GetInstanceExtensions: ");
            return false;
        }
        instance_extensions.resize(count);
    }

    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "Vanteo";
    // The highest version the code may use, not a demand on the device: an older one is still
    // listed, and plan_device decides whether it will do.
    app.apiVersion = VK_API_VERSION_1_3;
    const char* validation = "VK_LAYER_KHRONOS_validation";
    VkInstanceCreateInfo ici{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    ici.pApplicationInfo = &app;
    ici.enabledExtensionCount = static_cast<uint32_t>(instance_extensions.size());
    ici.ppEnabledExtensionNames = instance_extensions.empty() ? nullptr : instance_extensions.data();
    // Only on request, because vkCreateInstance fails outright where the layer is not installed.
    if (tnrx::env::on(tnrx::env::Var::vk_validation)) {
        ici.enabledLayerCount = 1;
        ici.ppEnabledLayerNames = &validation;
    }
    if (vkCreateInstance(&ici, nullptr, &s.instance) != VK_SUCCESS) {
        // Handles are set back to null after a failed create, here and below, because the
        // destructor destroys whatever is not null.
        s.instance = VK_NULL_HANDLE;
        error = "vkCreateInstance failed";
        return false;
    }
    // Made before any device is looked at, since describe() asks each graphics family whether it
    // can present to this very surface.
    if (!headless && !SDL_Vulkan_CreateSurface(s.window, s.instance, &s.surface)) {
        s.surface = VK_NULL_HANDLE;
        error = sdl_error("SDL_Vulkan_CreateSurface: ");
        return false;
    }

    uint32_t n = 0;
    vkEnumeratePhysicalDevices(s.instance, &n, nullptr);
    std::vector<VkPhysicalDevice> physical(n);
    vkEnumeratePhysicalDevices(s.instance, &n, physical.data());
    physical.resize(n);
    std::vector<DeviceDesc> devices;
    // Keeps devices parallel to physical: the one index in the choice picks from both lists.
    for (VkPhysicalDevice pd : physical) devices.push_back(describe(pd, s.surface));
    const std::optional<DeviceChoice> choice = choose_device(devices, !headless);
    if (!choice) {
        error = "no Vulkan device can present to the window";
        return false;
    }
    const DeviceDesc& chosen = devices[choice->device];
    s.physical_device = physical[choice->device];
    s.device_name = chosen.name;
    s.queue_family = choice->queue_family;
    s.context.api_version = chosen.api_version;

    const bool legacy = tnrx::env::on(tnrx::env::Var::vk_legacy);
    const DevicePlan plan =
        plan_device(chosen, !headless, legacy, tnrx::env::on(tnrx::env::Var::no_depth_range));
    if (!plan.error.empty()) {
        error = plan.error;
        return false;
    }

    // The feature chain, behind a VkPhysicalDeviceFeatures2 at its head.
    VkPhysicalDeviceFeatures supported{};
    // Asking for a feature the device lacks makes vkCreateDevice fail, so each wanted one copies
    // the device's own answer. Features not named here stay off even where supported.
    vkGetPhysicalDeviceFeatures(s.physical_device, &supported);
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    VkPhysicalDeviceFeatures& f = features.features;
    f.independentBlend = supported.independentBlend;
    f.geometryShader = supported.geometryShader;
    f.dualSrcBlend = supported.dualSrcBlend;
    f.logicOp = supported.logicOp;
    f.depthClamp = supported.depthClamp;
    f.depthBiasClamp = supported.depthBiasClamp;
    f.fillModeNonSolid = supported.fillModeNonSolid;
    f.largePoints = supported.largePoints;
    f.samplerAnisotropy = supported.samplerAnisotropy;
    f.textureCompressionBC = supported.textureCompressionBC;
    s.context.depth_bias_clamp = supported.depthBiasClamp == VK_TRUE;

    // tail points at the pNext that the next structure is to be hung on. With core13 and depth
    // clip control the chain becomes features, v13, clip; with nothing chained, features.pNext
    // stays null.
    void** tail = &features.pNext;
    auto chain = [&tail](auto& feature) {
        *tail = &feature;
        tail = &feature.pNext;
    };
    // Declared out here and not inside the branches, because the chain holds their addresses until
    // vkCreateDevice has read them. One that is never passed to chain() has no effect.
    VkPhysicalDeviceVulkan12Features v12{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES};
    VkPhysicalDeviceVulkan13Features v13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    VkPhysicalDeviceShaderDemoteToHelperInvocationFeatures demote{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SHADER_DEMOTE_TO_HELPER_INVOCATION_FEATURES};
    VkPhysicalDeviceDynamicRenderingFeatures dynamic{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES};
    VkPhysicalDeviceSynchronization2Features sync2{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES};
    VkPhysicalDeviceDepthClipControlFeaturesEXT clip{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DEPTH_CLIP_CONTROL_FEATURES_EXT};
    // Demote is turned on down either path. Dynamic rendering and synchronization2 come with core
    // 1.3, and otherwise only where the plan asks for them.
    if (plan.core13) {
        v13.shaderDemoteToHelperInvocation = VK_TRUE;
        v13.synchronization2 = VK_TRUE;
        v13.dynamicRendering = VK_TRUE;
        chain(v13);
    } else {
        if (plan.demote == DemoteSource::extension) {
            demote.shaderDemoteToHelperInvocation = VK_TRUE;
            chain(demote);
        } else {
            v13.shaderDemoteToHelperInvocation = VK_TRUE;
            chain(v13);
        }
        if (plan.dynamic_rendering) {
            dynamic.dynamicRendering = VK_TRUE;
            chain(dynamic);
        }
        if (plan.synchronization2) {
            sync2.synchronization2 = VK_TRUE;
            chain(sync2);
        }
    }
    if (plan.depth_clip_control) {
        clip.depthClipControl = VK_TRUE;
        chain(clip);
    }
    if (plan.mirror_clamp_feature) {
        v12.samplerMirrorClampToEdge = VK_TRUE;
        chain(v12);
    }
    // Copied from the plan that also shaped the feature chain, so that users of the context see
    // what this device was opened with.
    s.context.mirror_clamp_to_edge = plan.mirror_clamp_to_edge;
    s.context.depth_clip_control = plan.depth_clip_control;
    s.context.depth_range_unrestricted = plan.depth_range_unrestricted;

    std::vector<const char*> extensions;
    // These pointers borrow the plan's strings, so plan must outlive vkCreateDevice and its list
    // must not change before then.
    for (const std::string& e : plan.extensions) extensions.push_back(e.c_str());
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo qci{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    qci.queueFamilyIndex = s.queue_family;
    qci.queueCount = 1;
    qci.pQueuePriorities = &priority;
    VkDeviceCreateInfo dci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    // With VkPhysicalDeviceFeatures2 heading the chain, Vulkan requires pEnabledFeatures to stay
    // null; the base features travel inside it.
    dci.pNext = &features;
    dci.queueCreateInfoCount = 1;
    dci.pQueueCreateInfos = &qci;
    dci.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    dci.ppEnabledExtensionNames = extensions.empty() ? nullptr : extensions.data();
    if (vkCreateDevice(s.physical_device, &dci, nullptr, &s.device) != VK_SUCCESS) {
        s.device = VK_NULL_HANDLE;
        error = "vkCreateDevice failed";
        return false;
    }
    // Needs the finished device, and runs before the first frame object or swapchain is made. The
    // destructor pairs it with vk_compat_clear.
    vk_compat_init(s.device, plan.core13, plan.dynamic_rendering);
    const std::string line = device_path_line(plan, chosen.api_version);
    if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());

    // Index 0 is the one queue requested from this family above.
    vkGetDeviceQueue(s.device, s.queue_family, 0, &s.queue);
    s.context.instance = s.instance;
    s.context.physical_device = s.physical_device;
    s.context.device = s.device;
    s.context.queue = s.queue;
    s.context.queue_family = s.queue_family;
    // Vulkan leaves it to the program to keep threads from using a queue at the same time, so the
    // context shares the presenter's own mutex. The state lives on the heap behind impl, which
    // keeps this address good until the presenter is destroyed.
    s.context.queue_mutex = &s.mutex;

    if (!create_frame_objects()) return false;
    // Success does not promise a swapchain: for a window of no size create_swapchain returns true
    // without making one.
    if (!headless && !create_swapchain(error)) return false;
    return true;
}

// Checked, unlike the frame objects of old: a null pool, buffer, semaphore or fence would
// be used by every present.
bool Presenter::create_frame_objects() {
    PresenterState& s = *impl;
    VkCommandPoolCreateInfo pci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Lets one slot's command buffer be recorded again on its own; without the flag only the whole
    // pool could be reset, the other slot's buffer included.
    pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pci.queueFamilyIndex = s.queue_family;
    if (vkCreateCommandPool(s.device, &pci, nullptr, &s.command_pool) != VK_SUCCESS) {
        s.command_pool = VK_NULL_HANDLE;
        error = "vkCreateCommandPool failed";
        return false;
    }
    VkCommandBufferAllocateInfo ai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    ai.commandPool = s.command_pool;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = kFramesInFlight;
    if (vkAllocateCommandBuffers(s.device, &ai, s.command_buffers) != VK_SUCCESS) {
        for (VkCommandBuffer& c : s.command_buffers) c = VK_NULL_HANDLE;
        error = "vkAllocateCommandBuffers failed";
        return false;
    }
    for (uint32_t slot = 0; slot < kFramesInFlight; ++slot) {
        VkSemaphoreCreateInfo sci{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        if (vkCreateSemaphore(s.device, &sci, nullptr, &s.acquire_semaphores[slot]) != VK_SUCCESS) {
            s.acquire_semaphores[slot] = VK_NULL_HANDLE;
            error = "vkCreateSemaphore failed";
            return false;
        }
        VkFenceCreateInfo fci{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        // Born signalled, so that a wait before the slot's first submission returns at once. An
        // unsignalled fence with nothing submitted would block for ever.
        fci.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        if (vkCreateFence(s.device, &fci, nullptr, &s.fences[slot]) != VK_SUCCESS) {
            s.fences[slot] = VK_NULL_HANDLE;
            error = "vkCreateFence failed";
            return false;
        }
    }
    return true;
}

// Also cleans up after an open that failed or never ran, hence a test on each handle. Children go
// before parents: device objects, device, surface, instance, and the window last, since the
// surface was made from it.
Presenter::~Presenter() {
    PresenterState& s = *impl;
    if (s.device) {
        // The GPU may still be working on the last frames, and nothing it uses may be destroyed
        // until it has finished.
        vkDeviceWaitIdle(s.device);
        destroy_swapchain();
        free_upload_image();
        for (uint32_t slot = 0; slot < kFramesInFlight; ++slot) {
            if (s.fences[slot]) vkDestroyFence(s.device, s.fences[slot], nullptr);
            if (s.acquire_semaphores[slot]) vkDestroySemaphore(s.device, s.acquire_semaphores[slot], nullptr);
        }
        // Frees the command buffers with it, so they are not freed one by one.
        if (s.command_pool) vkDestroyCommandPool(s.device, s.command_pool, nullptr);
        vk_compat_clear();
        vkDestroyDevice(s.device, nullptr);
    }
    if (s.surface) vkDestroySurfaceKHR(s.instance, s.surface, nullptr);
    if (s.instance) vkDestroyInstance(s.instance, nullptr);
    if (s.window) SDL_DestroyWindow(s.window);
    // Ends every SDL subsystem in the process, and runs for a headless presenter too, so SDL must
    // not be used after this without a new SDL_Init.
    SDL_Quit();
}

const std::string& Presenter::device_name() const { return impl->device_name; }
// Points into the presenter's state, so it must not outlive the presenter. Its handles are filled
// in near the end of presenter_open.
VulkanContext* Presenter::vulkan_context() { return &impl->context; }
SDL_Window* Presenter::sdl_window() const { return impl->window; }
// Until a swapchain has been set up, and so always when headless, this is the state's default,
// VK_FORMAT_B8G8R8A8_UNORM.
VkFormat Presenter::swapchain_format() const { return impl->format; }

// Falls back to 60 without a window and for rates of 1 or less, which covers the 0 that means
// unknown. So 144 stays 144 and 0 becomes 60, and callers may divide by the result.
double Presenter::display_refresh_rate() const {
    if (!impl->window) return 60.0;
    const double rate = window_refresh_rate(impl->window);
    return rate > 1.0 ? rate : 60.0;
}

void Presenter::set_fullscreen_mode(int mode) {
    PresenterState& s = *impl;
    if (!s.window) return;
    s.fullscreen_mode = static_cast<uint32_t>(mode);
    // Remembers the last mode that was not windowed: after 2 and then 0, fullscreen_mode is 0 and
    // last_fullscreen_mode still 2.
    if (mode != 0) s.last_fullscreen_mode = static_cast<uint32_t>(mode);
    window_apply_fullscreen_mode(s.window, mode);
}

// The flag is atomic, so this may be called while another thread reads it, without taking the
// mutex.
void Presenter::set_sharp_scaling(bool sharp) { impl->sharp.exchange(sharp); }

// Takes window coordinates, not pixels. Ignored in fullscreen, where the display sets the size.
void Presenter::set_window_size(int width, int height) {
    PresenterState& s = *impl;
    if (!s.window || window_is_fullscreen(s.window)) return;
    SDL_SetWindowSize(s.window, width, height);
    // Centred after the resize, because SDL works out the middle from the window's current size.
    SDL_SetWindowPosition(s.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

}  // namespace tnrx::gfx
