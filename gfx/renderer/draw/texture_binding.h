// Texture and sampler binding of a draw's sampler entries: the image a sampler entry reads
// (a render target at the texture's address, a cached texture image kept fresh, a snapshot
// when the draw also renders into it, a placeholder when nothing is usable), its view and
// its sampler, with a memo of the last few images and descriptors. TextureBinding runs
// under the GX2 lock; texture_component_mapping is pure (any thread).
#pragma once

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>

#include "gfx/records/draw_state.h"
#include "gfx/renderer/core/gpu_records.h"

namespace tnrx::gfx {

// comp_sel: output R's selector in bits 24-31 ... A's in bits 0-7; 0-3 pick a component
// (through the format swizzle), 4 zero, 5 one, anything else the channel itself.
VkComponentMapping texture_component_mapping(uint32_t comp_sel, const VkComponentMapping& format_swizzle);

// What texture binding needs of the renderer: the frame, its render targets, the texture
// cache and its freshness check, the packs switch, and images' layouts, views and samplers.
class TextureHost {
public:
    virtual uint64_t frame() const = 0;
    // Counts every change of the render targets: a memo is good while it is the same.
    virtual uint64_t target_changes() const = 0;
    virtual bool packs_on() const = 0;
    virtual GpuImage* target_at(uint32_t address) = 0;  // null: no render target there
    virtual GpuImage* depth_sampling_copy(GpuImage& target) = 0;
    // The placeholder of a sampler type's kind.
    virtual GpuImage* placeholder(uint32_t type) = 0;
    // The format of a texture when the device can sample it and a float sampler can read
    // it (else a warning and false).
    virtual bool sampled_format(uint32_t surface_format, SurfaceFormatInfo& out) = 0;
    // A float sampler can read the render target itself (else a warning and false).
    virtual bool sampled_target(const GpuImage& target) = 0;
    // The texture cache's image under key, made for the slot's surface when absent; null
    // when it cannot be made.
    virtual GpuImage* cached_texture(uint64_t key, const TextureSlot& t, uint32_t type,
                                     const SurfaceFormatInfo& format, uint32_t levels) = 0;
    // The freshness check of a cached texture (write watch, content hash, upload).
    virtual void check_fresh(GpuImage& image, const TextureSlot& t, uint32_t type) = 0;
    virtual bool renders_into(const GpuImage* image) const = 0;  // the current draw's targets
    virtual GpuImage* snapshot(GpuImage& target) = 0;
    virtual void to_layout(GpuImage& image, VkImageLayout layout) = 0;
    virtual VkImageView view(GpuImage& image, VkImageViewType type, const VkComponentMapping& mapping,
                             VkImageAspectFlags aspect) = 0;
    virtual VkSampler sampler(const uint32_t words[3], bool compare, VkFormat format) = 0;

protected:
    ~TextureHost() = default;
};

class TextureBinding {
public:
    explicit TextureBinding(TextureHost& host) : host_(host) {}
    TextureBinding(const TextureBinding&) = delete;
    TextureBinding& operator=(const TextureBinding&) = delete;

    // Names the memo a descriptor came from (index ~0u: none).
    struct Token {
        uint32_t index = ~0u;
        uint64_t serial = 0;
    };

    // The image descriptor of sampler entry (slot, type) of a stage with state st (its
    // texture made current and ready to sample); false when it has none. token, when given,
    // names the memo that gave or keeps the descriptor.
    bool describe(const StageState& st, uint32_t slot, uint32_t type, VkDescriptorImageInfo& out,
                  Token* token = nullptr);
    // describe() would give the descriptor of token again for the same texture and sampler
    // words and type: its memo is there and still good.
    bool holds(const Token& token) const;

private:
    // The last few cached textures drawn with, by the fields their key is made of: a draw
    // that samples one of them skips the format lookups, the key and the map. Entries of
    // the texture cache live as long as the renderer, so the pointers stay good.
    struct TextureMemo {
        uint32_t values[10] = {};
        GpuImage* image = nullptr;
    };
    // The last few image descriptors of sampler entries that read a cached texture, by the
    // exact texture and sampler words and type they came from. Good within the frame they
    // were made in (the texture was checked fresh then), while no render target came or
    // went, the texture's replacement and the packs switch are as they were and the image
    // is still in its sampling layout.
    struct BindingMemo {
        uint64_t frame = ~uint64_t{0}, changes = 0;
        SurfaceDesc surface;
        uint32_t comp_sel = 0, type = 0, words[3] = {};
        GpuImage* texture = nullptr;      // the cached texture
        GpuImage* replacement = nullptr;  // its replacement when the entry was made
        bool packs = false;
        GpuImage* image = nullptr;  // the one sampled
        VkDescriptorImageInfo info{};
        uint64_t serial = 0;  // which filling of the entry
    };
    static constexpr size_t kTextureMemos = 4;
    static constexpr size_t kBindingMemos = 8;

    // The image a sampler entry reads and the view parameters it needs; always an image
    // (a placeholder at worst).
    GpuImage* choose(const TextureSlot& t, uint32_t type, const SurfaceFormatInfo** info);
    GpuImage* remembered_texture(const SurfaceDesc& surface, uint32_t type) const;
    const BindingMemo* remembered_binding(const TextureSlot& t, const SamplerSlot& w, uint32_t type);
    // The memo's descriptor is good now (frame, render targets, packs, replacement, layout).
    bool good(const BindingMemo& m) const;
    void remember_binding(const TextureSlot& t, const SamplerSlot& w, uint32_t type, GpuImage* image,
                          const VkDescriptorImageInfo& info);

    TextureHost& host_;
    TextureMemo texture_memos_[kTextureMemos];
    size_t texture_memo_next_ = 0;
    BindingMemo binding_memos_[kBindingMemos];
    size_t binding_memo_last_ = 0;  // the entry the last hit or fill used
    uint64_t binding_serial_ = 0;
    GpuImage* chosen_texture_ = nullptr;  // set by choose when it gave a cached texture
};

}  // namespace tnrx::gfx
