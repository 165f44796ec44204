// The pure parts of texture binding: the view's component mapping composed from a GX2
// texture's component selectors and its format's own swizzle. Any thread.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

namespace tnrx::gfx {

// comp_sel: output R's selector in bits 24-31 ... A's in bits 0-7; 0-3 pick a component
// (through the format swizzle), 4 zero, 5 one, anything else the channel itself.
VkComponentMapping texture_component_mapping(uint32_t comp_sel, const VkComponentMapping& format_swizzle);

}  // namespace tnrx::gfx
