// The device choice and the extension and feature plan of presenter_open, as functions of
// plain device descriptions so that they can be checked over any set of GPUs.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tnrx::gfx {

struct QueueFamilyDesc {
    bool graphics = false;
    bool present = false;  // can present to the window's surface
};

struct DeviceDesc {
    std::string name;
    VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
    uint32_t api_version = 0;
    std::vector<std::string> extensions;
    std::vector<QueueFamilyDesc> families;
    bool sampler_mirror_clamp = false;  // the Vulkan 1.2 feature samplerMirrorClampToEdge
};

struct DeviceChoice {
    size_t device = 0;
    uint32_t queue_family = 0;
};

// The first discrete GPU with a usable family, else the first usable device; windowed a
// usable family has graphics and present support, headless graphics only.
std::optional<DeviceChoice> choose_device(const std::vector<DeviceDesc>& devices, bool windowed);

// Where the demote-to-helper feature comes from.
enum class DemoteSource { vulkan13_full, extension, vulkan13_feature };

struct DevicePlan {
    std::string error;  // empty on success
    bool core13 = false;
    bool legacy = false;
    bool dynamic_rendering = false;
    bool synchronization2 = false;  // the synchronization2 feature is requested
    DemoteSource demote = DemoteSource::vulkan13_full;
    bool depth_clip_control = false;
    bool depth_range_unrestricted = false;
    // Samplers may mirror once: through the 1.2 feature (requested) or the extension.
    bool mirror_clamp_feature = false;
    bool mirror_clamp_to_edge = false;
    std::vector<std::string> extensions;  // in the order they are enabled
};

// legacy: TNRX_VK_LEGACY exists; no_depth_range: TNRX_NO_DEPTH_RANGE begins with '1'.
DevicePlan plan_device(const DeviceDesc& device, bool windowed, bool legacy, bool no_depth_range);

// The stderr line of a device below the full 1.3 path (without the newline), empty on
// the core 1.3 path.
std::string device_path_line(const DevicePlan& plan, uint32_t api_version);

}  // namespace tnrx::gfx
