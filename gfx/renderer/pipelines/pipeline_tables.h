// The guest's primitive modes, blend factors and blend operations as Vulkan values, and
// the topology and format facts pipeline creation needs. Pure; any thread.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

namespace tnrx::gfx {

VkPrimitiveTopology gx2_topology(uint32_t mode);
// Latte blend code (0-20; the second-source codes map to the first source; above 20 ONE).
VkBlendFactor latte_blend_factor(uint32_t code);
// Latte combine code (0 add, 1 subtract, 2 min, 3 max, 4 reverse subtract; other add).
VkBlendOp latte_blend_op(uint32_t code);
// Strips and fans restart on the restart index; lists do not.
bool topology_restarts(VkPrimitiveTopology topology);
// Depth formats that carry stencil too.
bool depth_format_has_stencil(VkFormat format);

}  // namespace tnrx::gfx
