// Pipeline layouts of the translated shaders, by their three descriptor set layouts
// (set 0 vertex, 1 pixel, 2 geometry or the empty layout), with the push constants the
// translated shaders declare: fragment bytes 0-7 (alpha function and reference) and
// vertex bytes 16-19 (point size). Used under the GX2 lock (or by the prewarm's calling
// thread); owns its layouts until destroy().
#pragma once

#include <vulkan/vulkan.h>

#include <map>
#include <tuple>

namespace tnrx::gfx {

class PipelineLayouts {
public:
    PipelineLayouts() = default;
    PipelineLayouts(const PipelineLayouts&) = delete;
    PipelineLayouts& operator=(const PipelineLayouts&) = delete;
    ~PipelineLayouts() { destroy(); }

    // Creates the empty descriptor set layout; false when Vulkan refuses it.
    bool init(VkDevice device);
    // The layout for these set layouts (a null one stands for the empty layout), made on
    // first request; null when creation failed (tried again on the next request).
    VkPipelineLayout get(VkDescriptorSetLayout vertex, VkDescriptorSetLayout pixel,
                         VkDescriptorSetLayout geometry);
    VkDescriptorSetLayout empty_set_layout() const { return empty_; }
    size_t size() const { return layouts_.size(); }
    void destroy();

private:
    VkDevice device_ = VK_NULL_HANDLE;
    VkDescriptorSetLayout empty_ = VK_NULL_HANDLE;
    std::map<std::tuple<VkDescriptorSetLayout, VkDescriptorSetLayout, VkDescriptorSetLayout>,
             VkPipelineLayout>
        layouts_;
};

}  // namespace tnrx::gfx
