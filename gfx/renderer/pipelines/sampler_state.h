// A GX2 sampler's three words as a Vulkan sampler description. Pure; any thread. The
// renderer still lowers LINEAR to NEAREST where the bound format cannot filter linearly.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

namespace tnrx::gfx {

// TNRX_RENDER_DEBUG bit that samples only the base level.
constexpr uint32_t kDebugBaseLevelOnly = 32;

// words: filter, clamp, compare and border bits (0), level-of-detail range x 256 (1: the
// minimum in the upper, the maximum in the lower 16 bits), bias as a float (2). compare:
// a depth-comparison sampler. max_lod_bias: the device's limit, which the bias is held to.
VkSamplerCreateInfo sampler_create_info(const uint32_t words[3], bool compare, uint32_t debug_flags,
                                        float max_lod_bias);

}  // namespace tnrx::gfx
