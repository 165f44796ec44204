/*
 * Picks a GPU and queue family from plain descriptions, then works out which extensions and
 * features to ask that GPU for, without calling Vulkan itself. choose_device gives an index and a
 * family; plan_device takes one description and decides between the core 1.3 path and one pieced
 * together from extensions; device_path_line words the result. No state is kept, so equal input
 * gives an equal plan.
 */
#include "gfx/present/device_plan.h"

#include <algorithm>
#include <cstdio>

namespace tnrx::gfx {
namespace {

bool listed(const DeviceDesc& d, const char* name) {
    return std::find(d.extensions.begin(), d.extensions.end(), name) != d.extensions.end();
}

}  // namespace

std::optional<DeviceChoice> choose_device(const std::vector<DeviceDesc>& devices, bool windowed) {
    std::optional<DeviceChoice> best;
    int best_score = 0;
    for (size_t i = 0; i < devices.size(); ++i) {
        const DeviceDesc& d = devices[i];
        std::optional<uint32_t> family;
        for (uint32_t f = 0; f < d.families.size(); ++f) {
            // The first family that fits is taken. Windowed, a single family has to do both,
            // because one queue draws and presents.
            if (d.families[f].graphics && (!windowed || d.families[f].present)) {
                family = f;
                break;
            }
        }
        if (!family) continue;
        const int score = d.type == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU ? 2 : 1;
        // Strictly greater, so the first of equals stays: integrated, discrete, discrete score 1,
        // 2, 2 and index 1 wins.
        if (score > best_score) {
            best_score = score;
            best = DeviceChoice{i, *family};
        }
    }
    return best;
}

DevicePlan plan_device(const DeviceDesc& device, bool windowed, bool legacy, bool no_depth_range) {
    DevicePlan plan;
    plan.legacy = legacy;
    if (windowed) plan.extensions.push_back("VK_KHR_swapchain");
    // The plan comes back half filled here, so error has to be looked at before the other fields.
    if (device.api_version < VK_API_VERSION_1_1) {
        plan.error = "device supports only Vulkan 1.0 (Vanteo needs 1.1 or newer)";
        return plan;
    }
    const bool is13 = device.api_version >= VK_API_VERSION_1_3;
    // With legacy set, a 1.3 device takes the same branch as an older one and gets neither dynamic
    // rendering nor synchronization2.
    plan.core13 = is13 && !legacy;
    if (plan.core13) {
        plan.demote = DemoteSource::vulkan13_full;
        plan.dynamic_rendering = true;
        plan.synchronization2 = true;
    } else {
        if (listed(device, "VK_EXT_shader_demote_to_helper_invocation")) {
            plan.demote = DemoteSource::extension;
            plan.extensions.push_back("VK_EXT_shader_demote_to_helper_invocation");
        } else if (is13) {
            // A 1.3 device has demote as a core feature even when it does not list the extension,
            // so nothing is added to the list.
            plan.demote = DemoteSource::vulkan13_feature;
        } else {
            plan.error = "device lacks VK_EXT_shader_demote_to_helper_invocation";
            return plan;
        }
        if (!legacy) {
            if (listed(device, "VK_KHR_dynamic_rendering")) {
                // Both prerequisites became core in Vulkan 1.2. A 1.1 device has to list them too,
                // and they are enabled along with the extension; if one is not listed,
                // dynamic_rendering stays false and the plan goes on without an error.
                const bool needs_prerequisites = device.api_version < VK_API_VERSION_1_2;
                const bool have = listed(device, "VK_KHR_depth_stencil_resolve") &&
                                  listed(device, "VK_KHR_create_renderpass2");
                if (!needs_prerequisites || have) {
                    if (needs_prerequisites) {
                        plan.extensions.push_back("VK_KHR_depth_stencil_resolve");
                        plan.extensions.push_back("VK_KHR_create_renderpass2");
                    }
                    plan.extensions.push_back("VK_KHR_dynamic_rendering");
                    plan.dynamic_rendering = true;
                }
            }
            if (listed(device, "VK_KHR_synchronization2")) {
                plan.extensions.push_back("VK_KHR_synchronization2");
                plan.synchronization2 = true;
            }
        }
    }
    if (listed(device, "VK_EXT_depth_clip_control")) {
        plan.extensions.push_back("VK_EXT_depth_clip_control");
        plan.depth_clip_control = true;
    }
    if (!no_depth_range && listed(device, "VK_EXT_depth_range_unrestricted")) {
        plan.extensions.push_back("VK_EXT_depth_range_unrestricted");
        plan.depth_range_unrestricted = true;
    }
    // GX2's mirror-once clamp modes need it; without it the renderer falls back.
    if (device.api_version >= VK_API_VERSION_1_2 && device.sampler_mirror_clamp) {
        // The core feature is preferred; the extension is then not enabled even when listed.
        plan.mirror_clamp_feature = true;
    } else if (listed(device, "VK_KHR_sampler_mirror_clamp_to_edge")) {
        plan.extensions.push_back("VK_KHR_sampler_mirror_clamp_to_edge");
    }
    plan.mirror_clamp_to_edge =
        plan.mirror_clamp_feature || listed(device, "VK_KHR_sampler_mirror_clamp_to_edge");
    return plan;
}

std::string device_path_line(const DevicePlan& plan, uint32_t api_version) {
    if (plan.core13) return "";
    char line[512];
    // A 1.2 device with legacy set gives "Vulkan 1.2 device (TNRX_VK_LEGACY): render passes,
    // classic barriers".
    std::snprintf(line, sizeof line, "Vulkan %u.%u device%s: %s, %s", VK_API_VERSION_MAJOR(api_version),
                  VK_API_VERSION_MINOR(api_version), plan.legacy ? " (TNRX_VK_LEGACY)" : "",
                  plan.dynamic_rendering ? "dynamic rendering" : "render passes",
                  plan.synchronization2 ? "synchronization2" : "classic barriers");
    return line;
}

}  // namespace tnrx::gfx
