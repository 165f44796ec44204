/*
 * Caches one pipeline layout for each triple of set layouts. init must run before get, since it
 * stores the device and makes the empty layout that stands in for absent stages.
 */
#include "gfx/renderer/pipelines/pipeline_layouts.h"

namespace tnrx::gfx {

bool PipelineLayouts::init(VkDevice device) {
    device_ = device;
    VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    return vkCreateDescriptorSetLayout(device, &info, nullptr, &empty_) == VK_SUCCESS;
}

VkPipelineLayout PipelineLayouts::get(VkDescriptorSetLayout vertex, VkDescriptorSetLayout pixel,
                                      VkDescriptorSetLayout geometry) {
    // Nulls are replaced before the lookup, so a null and the empty layout share one entry, and
    // the set numbers stay fixed.
    const VkDescriptorSetLayout sets[3] = {vertex ? vertex : empty_, pixel ? pixel : empty_,
                                           geometry ? geometry : empty_};
    // The lookup inserts a null entry when there is none; creation then writes through this
    // reference straight into the map.
    VkPipelineLayout& layout = layouts_[{sets[0], sets[1], sets[2]}];
    if (layout) return layout;
    const VkPushConstantRange ranges[2] = {
        {VK_SHADER_STAGE_FRAGMENT_BIT, 0, 8},  // alpha-test function and reference
        {VK_SHADER_STAGE_VERTEX_BIT, 16, 4},   // point size
    };
    VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    info.setLayoutCount = 3;
    info.pSetLayouts = sets;
    info.pushConstantRangeCount = 2;
    info.pPushConstantRanges = ranges;
    if (vkCreatePipelineLayout(device_, &info, nullptr, &layout) != VK_SUCCESS) layout = VK_NULL_HANDLE;
    return layout;
}

// Clearing device_ makes a second call, such as the destructor's, do nothing.
void PipelineLayouts::destroy() {
    if (!device_) return;
    for (auto& [sets, layout] : layouts_)
        if (layout) vkDestroyPipelineLayout(device_, layout, nullptr);
    layouts_.clear();
    if (empty_) vkDestroyDescriptorSetLayout(device_, empty_, nullptr);
    empty_ = VK_NULL_HANDLE;
    device_ = VK_NULL_HANDLE;
}

}  // namespace tnrx::gfx
