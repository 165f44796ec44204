// The pipeline of a draw: the draw writes its key field by field over the last draw's, and
// the selection finds the pipeline for that key and the stages' set layouts among the few
// drawn with last, else in the pipeline map, else makes it and logs its key. Used under the
// GX2 lock.
#pragma once

#include <vulkan/vulkan.h>

#include <cstddef>
#include <functional>
#include <string>

#include "gfx/renderer/pipeline_files/pipeline_record_log.h"
#include "gfx/renderer/pipelines/pipeline_key.h"
#include "gfx/renderer/pipelines/pipeline_layouts.h"
#include "gfx/renderer/pipelines/pipeline_map.h"

namespace tnrx::gfx {

class PipelineSelection {
public:
    // Writes key fields, noting whether any of them took a new value.
    class KeyWriter {
    public:
        template <typename T, typename V>
        void operator()(T& field, V value) {
            changed_ |= field != T(value);
            field = T(value);
        }
        bool changed() const { return changed_; }

    private:
        bool changed_ = false;
    };

    // The key as the last draw left it, cleared past this draw's counts so that it is all
    // zero there as a fresh key; the draw then writes every field through writer().
    PipelineKey& start_key(uint32_t vertex_inputs, uint32_t instance_inputs, uint32_t colors, bool stencil);
    KeyWriter& writer() { return writer_; }
    const PipelineKey& key() const { return key_; }

    struct Choice {
        VkPipelineLayout layout = VK_NULL_HANDLE;
        VkPipeline pipeline = VK_NULL_HANDLE;  // null: it could not be made
    };
    // make(key, layout) builds a pipeline for a key that has none; null layout: not called.
    // Only a draw whose pipeline is not among the remembered ones pays for wrapping it.
    using Make = std::function<VkPipeline(const PipelineKey&, VkPipelineLayout)>;
    template <typename MakeFn>
    Choice select(const VkDescriptorSetLayout set_layouts[3], PipelineLayouts& layouts,
                  PipelineMap& pipelines, PipelineRecordLog& log, const MakeFn& make) {
        if (remembered(set_layouts)) return {memos_[last_].layout, memos_[last_].pipeline};
        return select_new(set_layouts, layouts, pipelines, log, Make(make));
    }

private:
    // True when a remembered entry has the key and layouts; last_ is then that entry.
    bool remembered(const VkDescriptorSetLayout set_layouts[3]);
    Choice select_new(const VkDescriptorSetLayout set_layouts[3], PipelineLayouts& layouts,
                      PipelineMap& pipelines, PipelineRecordLog& log, const Make& make);

    struct Memo {
        bool valid = false;
        PipelineKey key;
        VkDescriptorSetLayout set_layouts[3] = {};
        VkPipelineLayout layout = VK_NULL_HANDLE;
        VkPipeline pipeline = VK_NULL_HANDLE;
    };
    static constexpr size_t kMemos = 8;
    PipelineKey key_;
    KeyWriter writer_;
    std::string key_bytes_;
    Memo memos_[kMemos];
    size_t last_ = 0;  // the entry the last draw used; misses replace the one after it
};

}  // namespace tnrx::gfx
