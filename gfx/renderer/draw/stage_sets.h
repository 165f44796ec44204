// The descriptor set of one shader stage of a draw: its uniform blocks copied into
// streaming memory and its samplers' images. Per stage, the last few sets written in the
// frame are kept with what went into them; a draw whose blocks hold the same bytes and
// whose samplers give the same views and samplers gets that set again instead of a new
// one (draws that alternate between a few materials write each set once a frame). Used
// under the GX2 lock.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "gfx/records/draw_state.h"
#include "gfx/renderer/core/gpu_records.h"
#include "gfx/renderer/draw/texture_binding.h"

namespace tnrx::gfx {

// What a stage's set needs of the frame: a new set of a layout in the frame's pools,
// streaming memory for a uniform block (aligned for uniform reads; no pointer when there is
// none), and the writes into a set.
class SetHost {
public:
    virtual VkDescriptorSet new_set(VkDescriptorSetLayout layout) = 0;
    virtual BufferSpan uniform_memory(uint64_t size) = 0;
    virtual void write_sets(const VkWriteDescriptorSet* writes, uint32_t count) = 0;

protected:
    ~SetHost() = default;
};

class StageSets {
public:
    // The guest memory blocks are read from and the device's largest uniform range.
    void configure(const uint8_t* guest, uint64_t max_uniform_range) {
        guest_ = guest;
        max_uniform_range_ = max_uniform_range;
    }
    // The set of stage (0 vertex, 1 pixel, 2 geometry) for shader sh with the stage's
    // state in frame, its samplers described by textures; null when the shader has neither
    // blocks nor samplers, or no set could be had.
    VkDescriptorSet set_for(SetHost& host, TextureBinding& textures, uint64_t frame, uint32_t stage,
                            const LoadedShader& sh, const StageState& st);
    // Bytes of uniform blocks copied into streaming memory so far.
    uint64_t uniform_bytes_streamed() const { return uniform_bytes_streamed_; }

private:
    struct Block {
        uint32_t binding, address, copied;
        uint64_t range;
        const uint8_t* bytes;  // the streamed copy, in this frame's memory
    };
    using Image = std::pair<uint32_t, VkDescriptorImageInfo>;  // (binding, descriptor)
    struct Memo {
        uint64_t frame = ~uint64_t{0};
        uint64_t print = 0;  // fingerprint() of its blocks and images
        VkDescriptorSetLayout layout = VK_NULL_HANDLE;
        VkDescriptorSet set = VK_NULL_HANDLE;
        std::vector<Block> blocks;
        std::vector<Image> images;
    };
    static constexpr size_t kMemos = 16;  // per stage
    bool reusable(const Memo& memo, const LoadedShader& sh, uint64_t frame, const uint8_t* guest) const;
    // The scratch blocks' bindings and sizes and the images: memos that differ in it are
    // not compared byte by byte.
    uint64_t fingerprint() const;
    // Writes the scratch blocks and images into set; false when a block got no memory.
    bool write(SetHost& host, VkDescriptorSet set);

    Memo memos_[3][kMemos];
    size_t last_[3] = {}, next_[3] = {};  // per stage: the entry used last, the one to replace next
    std::vector<Block> blocks_;
    std::vector<Image> images_;
    std::vector<VkDescriptorBufferInfo> buffer_infos_;
    std::vector<VkDescriptorImageInfo> image_infos_;
    std::vector<VkWriteDescriptorSet> writes_;
    uint64_t uniform_bytes_streamed_ = 0;
    const uint8_t* guest_ = nullptr;
    uint64_t max_uniform_range_ = 16384;
};

}  // namespace tnrx::gfx
