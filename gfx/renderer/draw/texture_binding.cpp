// Texture and sampler binding of a draw: which image a sampler entry reads, its view and
// sampler, and the memo that lets a repeated entry skip the choice. The renderer's side
// (the texture cache, freshness, depth copies, samplers) is behind TextureHost.
#include "gfx/renderer/draw/texture_binding.h"

#include <algorithm>
#include <cstring>

namespace tnrx::gfx {
namespace {

// Only these three sampler types are treated specially: choose keeps 1D and cube samplers off
// render targets, and a shadow sampler must end up on a depth image there.
constexpr uint32_t kSamplerOneD = 0, kSamplerCube = 4, kSamplerShadow = 6;

uint32_t texture_levels(const SurfaceDesc& s) {
    if (s.mip_levels < 2 || s.mips == 0) return 1;
    // Counts the levels of a full chain, so a surface cannot ask for more than its size has:
    // 256x64 halves from 256 down to 1 in 9 steps, and a mip_levels of 12 becomes 9.
    uint32_t side = std::max({s.width, s.height, 1u}), full = 0;
    while (side) ++full, side >>= 1;
    return std::min({s.mip_levels, full, 14u});
}

void texture_key_values(const SurfaceDesc& s, uint32_t type, uint32_t levels, uint32_t values[10]) {
    // The level count goes in already limited by texture_levels, so surfaces that differ only in
    // surplus mip_levels share one image.
    const uint32_t v[10] = {s.image,   s.format, s.width, s.height, s.tile_mode,
                            s.swizzle, s.pitch,  type,    s.mips,   levels};
    std::copy(v, v + 10, values);
}

uint64_t texture_key(const uint32_t values[10]) {
    // FNV-1a over the ten values, low byte first.
    uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; i < 10; ++i)
        for (int b = 0; b < 4; ++b) h = (h ^ ((values[i] >> (8 * b)) & 0xFF)) * 0x100000001b3ull;
    return h;
}

VkComponentSwizzle component_of(const VkComponentMapping& m, uint32_t c) {
    const VkComponentSwizzle s[4] = {m.r, m.g, m.b, m.a};
    return s[c];
}

// One output channel's selector through the format's own swizzle.
VkComponentSwizzle compose(uint32_t selector, uint32_t own, const VkComponentMapping& format_swizzle) {
    static constexpr VkComponentSwizzle plain[4] = {VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_G,
                                                    VK_COMPONENT_SWIZZLE_B, VK_COMPONENT_SWIZZLE_A};
    if (selector == 4) return VK_COMPONENT_SWIZZLE_ZERO;
    if (selector == 5) return VK_COMPONENT_SWIZZLE_ONE;
    // A selector above 5 falls back to the output's own channel, which still goes through the
    // format's swizzle below.
    if (selector > 5) selector = own;
    const VkComponentSwizzle f = component_of(format_swizzle, selector);
    // IDENTITY in the result would mean the output channel, not the selected one, so it is spelled
    // out: selector 2 for output R gives B under an identity swizzle.
    return f != VK_COMPONENT_SWIZZLE_IDENTITY ? f : plain[selector];
}

}  // namespace

VkComponentMapping texture_component_mapping(uint32_t comp_sel, const VkComponentMapping& format_swizzle) {
    // With an identity format swizzle, 0x00010205 gives R, G, B and a constant one for alpha.
    return {compose((comp_sel >> 24) & 0xFF, 0, format_swizzle),
            compose((comp_sel >> 16) & 0xFF, 1, format_swizzle),
            compose((comp_sel >> 8) & 0xFF, 2, format_swizzle), compose(comp_sel & 0xFF, 3, format_swizzle)};
}

GpuImage* TextureBinding::remembered_texture(const SurfaceDesc& surface, uint32_t type) const {
    uint32_t values[10];
    texture_key_values(surface, type, texture_levels(surface), values);
    // Entries without an image are unused or were left by a failed fill, and their values must not
    // match.
    for (const TextureMemo& m : texture_memos_)
        if (m.image && std::equal(values, values + 10, m.values)) return m.image;
    return nullptr;
}

const TextureBinding::BindingMemo* TextureBinding::remembered_binding(const TextureSlot& t,
                                                                      const SamplerSlot& w, uint32_t type) {
    if (!t.valid) return nullptr;
    const bool packs_on = host_.packs_on();
    const uint64_t frame = host_.frame();
    // The search starts at the entry used last and wraps round, so a repeated sampler entry is
    // found at the first step.
    size_t i = binding_memo_last_;
    for (size_t n = 0; n < kBindingMemos; ++n, i = (i + 1) % kBindingMemos) {
        const BindingMemo& m = binding_memos_[i];
        // Cheap fields are compared first. The byte comparison at the end also covers surface
        // fields that the texture key leaves out, such as the image and mip sizes.
        if (m.frame != frame || m.surface.image != t.surface.image || m.type != type ||
            m.comp_sel != t.comp_sel || !std::equal(w.words, w.words + 3, m.words) ||
            std::memcmp(&m.surface, &t.surface, sizeof m.surface) != 0)
            continue;
        // An entry with the right words but outdated conditions ends the search as a miss.
        // describe then takes the full path, which puts the image back in its sampling layout and
        // builds a new descriptor.
        if (m.changes != host_.target_changes() || m.packs != packs_on ||
            m.texture->replacement.get() != m.replacement ||
            m.image->layout != uint32_t(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL))
            return nullptr;
        binding_memo_last_ = i;
        return &m;
    }
    return nullptr;
}

bool TextureBinding::good(const BindingMemo& m) const {
    return m.frame == host_.frame() && m.changes == host_.target_changes() && m.packs == host_.packs_on() &&
           m.texture->replacement.get() == m.replacement &&
           m.image->layout == uint32_t(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

bool TextureBinding::holds(const Token& token) const {
    if (token.index >= kBindingMemos) return false;
    const BindingMemo& m = binding_memos_[token.index];
    // Refilling an entry changes its serial, so a token {2, 5} no longer holds once entry 2
    // carries serial 9. The image test must precede good, which dereferences the memo's pointers.
    return m.serial == token.serial && m.image && good(m);
}

void TextureBinding::remember_binding(const TextureSlot& t, const SamplerSlot& w, uint32_t type,
                                      GpuImage* image, const VkDescriptorImageInfo& info) {
    // The entry after the one used last is replaced, so the most recent hit survives this fill.
    binding_memo_last_ = (binding_memo_last_ + 1) % kBindingMemos;
    BindingMemo& m = binding_memos_[binding_memo_last_];
    m.frame = host_.frame(), m.changes = host_.target_changes();
    m.surface = t.surface, m.comp_sel = t.comp_sel, m.type = type;
    std::copy(w.words, w.words + 3, m.words);
    // Needs chosen_texture_ to be set, which describe checks before calling.
    m.texture = chosen_texture_, m.replacement = chosen_texture_->replacement.get();
    m.packs = host_.packs_on();
    m.image = image, m.info = info;
    // Serials start at 1, so a token's default serial of 0 matches no filled entry.
    m.serial = ++binding_serial_;
}

GpuImage* TextureBinding::choose(const TextureSlot& t, uint32_t type, const SurfaceFormatInfo** info) {
    // Stays null for placeholders and render targets, which keeps describe from remembering them.
    chosen_texture_ = nullptr;
    const bool shadow = type == kSamplerShadow, one_d = type == kSamplerOneD, cube = type == kSamplerCube;
    *info = nullptr;
    if (!t.valid || t.surface.image == 0 || t.surface.width == 0) return host_.placeholder(type);
    GpuImage* image = nullptr;
    GpuImage* target = host_.target_at(t.surface.image);
    // For 1D and cube samplers a render target at the address is passed over and a cached texture
    // is used.
    if (target && !one_d && !cube) {
        GpuImage& rt = *target;
        // A shadow sampler on a colour target reads its depth copy, a float image.
        if (!shadow || (rt.aspect & VK_IMAGE_ASPECT_DEPTH_BIT)) {
            if (!host_.sampled_target(rt)) return host_.placeholder(type);
            image = &rt;
        } else {
            image = host_.depth_sampling_copy(rt);
        }
        if (!image) return host_.placeholder(type);
        *info = &rt.format_info;
    } else if (!(image = remembered_texture(t.surface, type))) {
        SurfaceFormatInfo fi;
        if (!host_.sampled_format(t.surface.format, fi)) return host_.placeholder(type);
        const uint32_t levels = texture_levels(t.surface);
        TextureMemo& memo = texture_memos_[texture_memo_next_];
        texture_key_values(t.surface, type, levels, memo.values);
        // Cleared before the cache is asked: on failure the new values stand beside a null image,
        // which remembered_texture skips, and the same entry is filled next time.
        memo.image = nullptr;
        image = host_.cached_texture(texture_key(memo.values), t, type, fi, levels);
        if (!image) return host_.placeholder(type);
        memo.image = image;
        texture_memo_next_ = (texture_memo_next_ + 1) % kTextureMemos;
    }
    // The render target path has set *info by now, so null here means a cached texture.
    if (!*info) {
        // The freshness check is skipped when the image was already used in this frame.
        if (image->last_use_frame != host_.frame()) {
            image->last_use_frame = host_.frame();
            host_.check_fresh(*image, t, type);
        }
        // Records the cached texture itself, not its replacement, because the memo later compares
        // the texture's current replacement with the one it saw.
        chosen_texture_ = image;
        *info = &image->format_info;
        if (image->replacement && host_.packs_on()) image = image->replacement.get();
    }
    // An image cannot be plainly sampled while it is being drawn to, so a snapshot stands in.
    // Clearing chosen_texture_ keeps that snapshot out of the memo.
    if (host_.renders_into(image)) {
        chosen_texture_ = nullptr;
        image = host_.snapshot(*image);
        if (!image) {
            *info = nullptr;
            return host_.placeholder(type);
        }
    }
    return image;
}

bool TextureBinding::describe(const StageState& st, uint32_t slot, uint32_t type, VkDescriptorImageInfo& out,
                              Token* token) {
    // Slots from 18 up read these default entries instead of indexing the stage's arrays.
    static const TextureSlot kNone{};
    static const SamplerSlot kNoSampler{};
    const TextureSlot& t = slot < 18 ? st.textures[slot] : kNone;
    const SamplerSlot& w = slot < 18 ? st.samplers[slot] : kNoSampler;
    if (token) *token = {};
    if (const BindingMemo* m = remembered_binding(t, w, type)) {
        out = m->info;
        if (token) *token = {uint32_t(binding_memo_last_), m->serial};
        return true;
    }
    const bool shadow = type == kSamplerShadow, cube = type == kSamplerCube;
    const SurfaceFormatInfo* info = nullptr;
    GpuImage* image = choose(t, type, &info);
    if (!image) return false;
    // choose leaves info null exactly when it returns a placeholder.
    const bool placeholder = info == nullptr;
    // A cube sampler gets a cube view only when the image was made as a cube; otherwise the view
    // follows the image type.
    VkImageViewType view_type = VK_IMAGE_VIEW_TYPE_2D;
    if (image->image_type == VK_IMAGE_TYPE_1D) view_type = VK_IMAGE_VIEW_TYPE_1D;
    else if (cube && image->cube) view_type = VK_IMAGE_VIEW_TYPE_CUBE;
    host_.to_layout(*image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    VkComponentMapping mapping{};
    // A sampled view holds one aspect: an image with depth (and stencil) is read as depth.
    const VkImageAspectFlags aspect =
        (image->aspect & VK_IMAGE_ASPECT_DEPTH_BIT) ? VK_IMAGE_ASPECT_DEPTH_BIT : 0;
    // Shadow samplers and placeholders keep the zeroed mapping, which is identity in Vulkan.
    if (!shadow && !placeholder) mapping = texture_component_mapping(t.comp_sel, info->swizzle);
    const VkImageView view = host_.view(*image, view_type, mapping, aspect);
    // The format is that of the image really sampled, which may be a replacement with other
    // filtering support than the guest's texture.
    const VkSampler sampler = host_.sampler(w.words, shadow, image->format);
    if (!view || !sampler) return false;
    out = {sampler, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    if (chosen_texture_ && image->layout == uint32_t(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)) {
        remember_binding(t, w, type, image, out);
        if (token) *token = {uint32_t(binding_memo_last_), binding_memos_[binding_memo_last_].serial};
    }
    return true;
}

}  // namespace tnrx::gfx
