// GX2 surface format codes on the GPU: the colour table (type in bits 0-5, number format
// in bits 8-11), the depth table (format & 0xFFF), and what a format's features allow
// (blits, linear filtering). Pure functions of their arguments.
#pragma once

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gfx/renderer/core/gpu_records.h"

namespace tnrx::gfx {

SurfaceFormatInfo latte_surface_format(uint32_t format);

// The device's optimal-tiling features of a Vulkan format.
using FormatFeatureQuery = std::function<VkFormatFeatureFlags(VkFormat)>;

// The colour format a device holds a GX2 code in, for a use that needs the features
// `needed`: the table's, or its stand-in when the device has them only for that. 4:4:4:4
// alone has one: its table format is optional, while B4G4R4A4 (sampled on every device)
// holds the same 16-bit texels with red and blue exchanged, so its views exchange them
// back and give the same picture.
SurfaceFormatInfo device_surface_format(uint32_t format, VkFormatFeatureFlags needed,
                                        const FormatFeatureQuery& features);
// The same, with format VK_FORMAT_UNDEFINED when the device cannot give `needed` even so.
SurfaceFormatInfo supported_surface_format(uint32_t format, VkFormatFeatureFlags needed,
                                           const FormatFeatureQuery& features);

// A Vulkan format of unsigned or signed integers (UINT, SINT; depth-stencil formats are
// not). The translated shaders read every texture through a float sampler, which cannot
// read such an image, so no sampler is bound to a texture or render target of one.
bool integer_format(VkFormat format);

// One line for every GX2 code of the colour and depth tables that the device cannot serve
// by any path (stand-ins counted): a colour code it cannot sample or, unless
// block-compressed, render into; a depth code it cannot use as a depth attachment or sample
// (depth targets are read by later draws). Integer codes are left out (said at their first
// use: no draw samples them on any device), and so is a missing blit source (the CPU path
// serves scan-out and read-back).
std::vector<std::string> missing_format_features(const FormatFeatureQuery& features,
                                                 VkFormat device_depth_stencil);

// The depth format of a depth buffer code, VK_FORMAT_UNDEFINED when unsupported;
// 0x011 and 0x811 take the device's depth-stencil format.
VkFormat latte_depth_format(uint32_t format, VkFormat device_depth_stencil);
// Depth, plus stencil for the formats that carry it.
VkImageAspectFlags depth_format_aspect(VkFormat format);

// The 16-bit texels of the two swizzled colour formats (5:5:5:1, 4:4:4:4) from the guest's
// channel order into the one a draw writes into the Vulkan format `held` that holds the
// target, in place; nothing for other formats. Render targets hold that order, so that
// draws, seeding and read-backs agree. For the table's format an involution; not for the
// 4:4:4:4 stand-in, which holds its channels elsewhere.
void texels_to_rendered_order(uint32_t format, VkFormat held, uint8_t* texels, size_t bytes);

// LINEAR when the format's optimal-tiling features allow linear filtering, else NEAREST.
VkFilter filter_for_features(VkFormatFeatureFlags features);
// A blit from src to dst is valid: blit source and destination features, integer formats
// only with integer formats of the same signedness, depth formats only to the same format.
bool blit_allowed(VkFormat src, VkFormatFeatureFlags src_features, VkFormat dst,
                  VkFormatFeatureFlags dst_features);

}  // namespace tnrx::gfx
