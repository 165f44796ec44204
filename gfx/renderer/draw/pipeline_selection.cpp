// The draw's pipeline key written over the last one, and its pipeline found or made.
#include "gfx/renderer/draw/pipeline_selection.h"

#include <algorithm>
#include <iterator>

namespace tnrx::gfx {

PipelineKey& PipelineSelection::start_key(uint32_t vertex_inputs, uint32_t instance_inputs, uint32_t colors,
                                          bool stencil) {
    PipelineKey& k = key_;
    const auto clear = [](uint32_t* array, uint32_t from, uint32_t to) {
        if (to > from) std::fill(array + from, array + to, 0u);
    };
    clear(k.vertex_locations, vertex_inputs, k.vertex_attribute_count);
    clear(k.instance_locations, instance_inputs, k.instance_attribute_count);
    if (k.color_count > colors) {
        for (uint32_t* a : {k.color_formats, k.blend_enable, k.separate_alpha, k.write_mask})
            clear(a, colors, k.color_count);
        clear(&k.blend_codes[0][0], colors * 6, k.color_count * 6);
    }
    if (k.stencil_test && !stencil) {
        std::fill(std::begin(k.front_stencil), std::end(k.front_stencil), 0u);
        std::fill(std::begin(k.back_stencil), std::end(k.back_stencil), 0u);
    }
    // Every field is compared as it is written: a key that comes out as the last draw's
    // (cleared tails always come with a changed count) needs no comparison of its bytes.
    writer_ = KeyWriter{};
    return k;
}

bool PipelineSelection::remembered(const VkDescriptorSetLayout set_layouts[3]) {
    const auto same_layouts = [&](const Memo& m) {
        return m.valid && std::equal(set_layouts, set_layouts + 3, m.set_layouts);
    };
    // A valid last entry always holds the key as the last draw left it: every draw that
    // writes the key ends with it stored there, or with the entry marked invalid. So that
    // entry is decided without its bytes, and the search goes on from the next.
    if (!writer_.changed() && same_layouts(memos_[last_])) return true;
    for (size_t i = 1; i < kMemos; ++i) {
        const size_t at = (last_ + i) % kMemos;
        if (same_layouts(memos_[at]) && memos_[at].key == key_) {
            last_ = at;
            return true;
        }
    }
    return false;
}

PipelineSelection::Choice PipelineSelection::select_new(const VkDescriptorSetLayout set_layouts[3],
                                                        PipelineLayouts& layouts, PipelineMap& pipelines,
                                                        PipelineRecordLog& log, const Make& make) {
    last_ = (last_ + 1) % kMemos;
    Memo& memo = memos_[last_];
    memo.valid = false;
    key_bytes_.clear();
    serialize_pipeline_key(key_bytes_, key_);
    const VkPipelineLayout layout = layouts.get(set_layouts[0], set_layouts[1], set_layouts[2]);
    bool created = false;
    const VkPipeline pipeline = find_or_create_pipeline(
        pipelines, key_bytes_, [&]() -> VkPipeline { return layout ? make(key_, layout) : VK_NULL_HANDLE; },
        created);
    if (!pipeline) return {layout, VK_NULL_HANDLE};
    if (created) log.append_pipeline_record(key_bytes_);
    memo.key = key_;
    std::copy(set_layouts, set_layouts + 3, memo.set_layouts);
    memo.layout = layout;
    memo.pipeline = pipeline;
    memo.valid = true;
    return {layout, pipeline};
}

}  // namespace tnrx::gfx
