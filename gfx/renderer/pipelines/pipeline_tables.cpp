/*
 * Translates guest codes to Vulkan values by table or switch, with a fallback for each unknown
 * code, and answers two yes-or-no questions about topologies and formats. Nothing here keeps
 * state.
 */
#include "gfx/renderer/pipelines/pipeline_tables.h"

#include <iterator>

namespace tnrx::gfx {
namespace {

// The guest's code is the index, so entries must keep their places; removing a repeated one would
// shift all later codes.
constexpr VkBlendFactor kBlendFactors[] = {
    VK_BLEND_FACTOR_ZERO,                      // 0
    VK_BLEND_FACTOR_ONE,                       // 1
    VK_BLEND_FACTOR_SRC_COLOR,                 // 2
    VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,       // 3
    VK_BLEND_FACTOR_SRC_ALPHA,                 // 4
    VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,       // 5
    VK_BLEND_FACTOR_DST_ALPHA,                 // 6
    VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,       // 7
    VK_BLEND_FACTOR_DST_COLOR,                 // 8
    VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,       // 9
    VK_BLEND_FACTOR_SRC_ALPHA_SATURATE,        // 10
    VK_BLEND_FACTOR_SRC_ALPHA,                 // 11
    VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,       // 12
    VK_BLEND_FACTOR_CONSTANT_COLOR,            // 13
    VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR,  // 14
    VK_BLEND_FACTOR_SRC_COLOR,                 // 15 (second source)
    VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,       // 16 (second source)
    VK_BLEND_FACTOR_SRC_ALPHA,                 // 17 (second source)
    VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,       // 18 (second source)
    VK_BLEND_FACTOR_CONSTANT_ALPHA,            // 19
    VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA,  // 20
};

// The order differs from VkBlendOp, so a cast would not do: code 2 is MIN here, but 2 in Vulkan is
// REVERSE_SUBTRACT.
constexpr VkBlendOp kBlendOps[] = {VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT, VK_BLEND_OP_MIN, VK_BLEND_OP_MAX,
                                   VK_BLEND_OP_REVERSE_SUBTRACT};

}  // namespace

// Modes without a case of their own, 0 and 4 among them, become triangle lists, so the result is a
// valid topology for every input.
VkPrimitiveTopology gx2_topology(uint32_t mode) {
    switch (mode) {
        case 1: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
        case 2: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
        case 3:
        case 0x12: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
        case 5: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN;
        case 6: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
        default: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    }
}

VkBlendFactor latte_blend_factor(uint32_t code) {
    return code < std::size(kBlendFactors) ? kBlendFactors[code] : VK_BLEND_FACTOR_ONE;
}

VkBlendOp latte_blend_op(uint32_t code) {
    return code < std::size(kBlendOps) ? kBlendOps[code] : VK_BLEND_OP_ADD;
}

// fill_graphics_pipeline takes primitiveRestartEnable from this, so a topology added here gets
// restart in its pipelines.
bool topology_restarts(VkPrimitiveTopology topology) {
    return topology == VK_PRIMITIVE_TOPOLOGY_LINE_STRIP || topology == VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP ||
           topology == VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN;
}

// Only combined formats count; the stencil-only VK_FORMAT_S8_UINT gives false.
bool depth_format_has_stencil(VkFormat format) {
    return format == VK_FORMAT_D16_UNORM_S8_UINT || format == VK_FORMAT_D24_UNORM_S8_UINT ||
           format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

}  // namespace tnrx::gfx
