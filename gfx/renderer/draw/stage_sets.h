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
#include "gfx/renderer/draw/written_groups.h"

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
    // The same; while the stage's uniform blocks, textures and samplers were not written
    // since the set used last was made or found for the same shader, that set is checked
    // only against the blocks' bytes and its images' memos.
    VkDescriptorSet set_for(SetHost& host, TextureBinding& textures, uint64_t frame, uint32_t stage,
                            const LoadedShader& sh, const StageState& st, const WrittenGroups& written);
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
        // The shader and draw it was last made or found for, and its images' memos (only
        // when every sampler entry has one).
        const LoadedShader* shader = nullptr;
        uint64_t seen = 0;
        std::vector<TextureBinding::Token> tokens;
        bool tokens_whole = false;
    };
    static constexpr size_t kMemos = 16;  // per stage
    bool reusable(const Memo& memo, const LoadedShader& sh, uint64_t frame, const uint8_t* guest) const;
    // The scratch blocks' bindings and sizes and the images: memos that differ in it are
    // not compared byte by byte.
    uint64_t fingerprint() const;
    // Writes the scratch blocks and images into set; false when a block got no memory.
    bool write(SetHost& host, VkDescriptorSet set);
    // The set of the first set_for, noting in the memo it uses what it was used for (seen:
    // the draw, 0 unknown); images_kept: the set used last has the images the sampler
    // entries give (they are not described again).
    VkDescriptorSet find_set(SetHost& host, TextureBinding& textures, uint64_t frame, uint32_t stage,
                             const LoadedShader& sh, const StageState& st, uint64_t seen, bool images_kept);
    // The memo was last used for this shader in this frame in draw seen or later, its
    // blocks hold the guest's bytes and its images' memos are good.
    bool still(const Memo& memo, const LoadedShader& sh, uint64_t frame,
               const TextureBinding& textures) const;
    // The memo's images are good for this shader in this frame (their texture memos hold).
    static bool images_hold(const Memo& memo, const LoadedShader& sh, uint64_t frame,
                            const TextureBinding& textures);
    void note_use(Memo& memo, const LoadedShader& sh, uint64_t seen);

    Memo memos_[3][kMemos];
    size_t last_[3] = {}, next_[3] = {};  // per stage: the entry used last, the one to replace next
    std::vector<Block> blocks_;
    std::vector<Image> images_;
    std::vector<TextureBinding::Token> tokens_;  // of images_
    bool tokens_whole_ = false;
    std::vector<VkDescriptorBufferInfo> buffer_infos_;
    std::vector<VkDescriptorImageInfo> image_infos_;
    std::vector<VkWriteDescriptorSet> writes_;
    uint64_t uniform_bytes_streamed_ = 0;
    const uint8_t* guest_ = nullptr;
    uint64_t max_uniform_range_ = 16384;
};

}  // namespace tnrx::gfx
