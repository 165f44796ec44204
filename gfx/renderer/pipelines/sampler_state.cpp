#include "gfx/renderer/pipelines/sampler_state.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tnrx::gfx {
namespace {

// By the GX2 clamp mode 0-7.
constexpr VkSamplerAddressMode kAddressModes[8] = {
    VK_SAMPLER_ADDRESS_MODE_REPEAT,          VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT,
    VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,   VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE,
    VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,   VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE,
    VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER, VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE,
};

constexpr VkBorderColor kBorderColors[4] = {
    VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK, VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK,
    VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE, VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK};

}  // namespace

VkSamplerCreateInfo sampler_create_info(const uint32_t words[3], bool compare, uint32_t debug_flags,
                                        float max_lod_bias) {
    const uint32_t w0 = words[0], w1 = words[1];
    const uint32_t mip_filter = (w0 >> 16) & 3;
    VkSamplerCreateInfo s{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    s.magFilter = (w0 >> 14) & 1 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    s.minFilter = (w0 >> 15) & 1 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    s.mipmapMode = mip_filter == 2 ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    s.addressModeU = kAddressModes[w0 & 7];
    s.addressModeV = kAddressModes[(w0 >> 3) & 7];
    s.addressModeW = kAddressModes[(w0 >> 6) & 7];
    const float bias = std::bit_cast<float>(words[2]);
    s.mipLodBias = std::isfinite(bias) ? std::clamp(bias, -max_lod_bias, max_lod_bias) : 0.0f;
    s.anisotropyEnable = VK_FALSE;
    s.maxAnisotropy = 0.0f;
    s.compareEnable = compare ? VK_TRUE : VK_FALSE;
    s.compareOp = VkCompareOp((w0 >> 11) & 7);
    if (mip_filter != 0 && !(debug_flags & kDebugBaseLevelOnly)) {
        s.minLod = float(w1 >> 16) / 256.0f;
        s.maxLod = float(w1 & 0xFFFF) / 256.0f;
        // A range the guest set upside down would be no valid sampler: keep the minimum.
        s.maxLod = std::max(s.maxLod, s.minLod);
    } else {
        // Level 0 only. A maximum of 0 would make Vulkan magnify everywhere; 0.25 with
        // nearest levels still picks level 0 but lets minification use its own filter.
        s.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
        s.minLod = 0.0f;
        s.maxLod = 0.25f;
    }
    s.borderColor = kBorderColors[(w0 >> 9) & 3];
    s.unnormalizedCoordinates = VK_FALSE;
    return s;
}

}  // namespace tnrx::gfx
