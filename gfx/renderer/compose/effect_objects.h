// What the renderer keeps for its post effects: their parameters, the passes' set layout
// (three combined image samplers), pipeline layout and samplers, the effect pipeline family
// with the fragment modules made at start-up (null when a shader failed), the vignette
// pipeline, the effect images kept between frames; and whether the process has said where
// its scene effects run. Owned by VkRenderer; its Vulkan objects are released by
// VkRenderer::destroy_effect_objects and its teardown.
#pragma once

#include <vulkan/vulkan.h>

#include <atomic>
#include <memory>

#include "gfx/renderer/core/gpu_records.h"
#include "gfx/renderer/effects/effect_settings.h"
#include "gfx/renderer/pipelines/effect_pipelines.h"

namespace tnrx::gfx {

// The push constants of an effect pass (two vec4 of the fragment stage).
struct EffectPush {
    float a[4] = {};
    float b[4] = {};
};

struct EffectObjects {
    EffectSettings params;  // set at creation, not changed afterwards
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;  // the set, 32 bytes of fragment push constants
    VkSampler linear_sampler = VK_NULL_HANDLE, nearest_sampler = VK_NULL_HANDLE;
    std::unique_ptr<EffectPipelines> family;
    VkShaderModule ulv = VK_NULL_HANDLE, gi = VK_NULL_HANDLE, gi_apply = VK_NULL_HANDLE, ao = VK_NULL_HANDLE,
                   ao_apply = VK_NULL_HANDLE, focus = VK_NULL_HANDLE, dof = VK_NULL_HANDLE;
    VkPipeline vignette = VK_NULL_HANDLE;
    std::unique_ptr<GpuImage> vignette_output, gi_image, ao_image, focus_image;
};

// The line naming the scene and depth targets is said once per process, not per renderer.
inline std::atomic<bool> scene_effects_line_said{false};

}  // namespace tnrx::gfx
