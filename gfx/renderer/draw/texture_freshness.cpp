// The renderer's side of texture binding: the freshness check of a cached texture (write
// watch, content hash, upload, pack replacement or dump), depth sampling copies of colour
// targets, and Vulkan samplers from GX2 sampler words.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gfx/renderer/core/vk_renderer.h"
#include "gfx/renderer/pipelines/sampler_state.h"
#include "gfx/renderer/streams/content_hash.h"
#include "gfx/renderer/targets/surface_format.h"
#include "gfx/vulkan/vk_compat.h"
#include "runtime/memory/guest_memory.h"

namespace tnrx::gfx {
namespace {

// One past the last 32-bit guest address, held in 64 bits so that the length limits below can
// subtract from it.
constexpr uint64_t kGuestEnd = uint64_t(1) << 32;
constexpr uint32_t kDebugWatchSize = 16;
constexpr uint32_t kMipSwizzleBits = 0x700;  // bits 8-10 of a mip address carry a swizzle
constexpr uint32_t kSamplerOneD = 0, kSamplerCube = 4;

}  // namespace

// Works through checks of rising cost and returns at the first that settles the matter: unchanged
// pages, then an equal content hash. Only new content is uploaded, and only then is a pack
// replacement looked for.
void VkRenderer::check_texture_fresh(GpuImage& image, const TextureSlot& t, uint32_t type) {
    const SurfaceDesc& s = image.surface;
    texture_images_.refresh_write_watch(frames_.frame_counter, guest_memory(),
                                        (debug_flags & kDebugWatchSize) != 0);
    // Keeps the range inside guest memory: a surface at 0xFFFFF000 with size 0x2000 is read for
    // 0x1000 bytes.
    const uint32_t image_len = uint32_t(std::min<uint64_t>(s.image_size, kGuestEnd - s.image));
    const uint32_t mip_addr = s.mips & ~kMipSwizzleBits;
    // Zero for a single-level image, which leaves the mips out of both the page check and the
    // hash.
    const uint32_t mip_len =
        image.levels >= 2 ? uint32_t(std::min<uint64_t>(kGuestEnd - mip_addr, s.mip_size)) : 0;
    GuestMemory* gm = guest_memory();
    // Read before the pages are queried and hashed, so the stored value never claims a generation
    // reached only while that work ran.
    const uint32_t gen = gm ? gm->generation.load(std::memory_order_acquire) : 0;
    // The page check can settle it only when the image already has contents (its layout is
    // defined) and no hash is due. Without a guest memory object every call goes on to the hash.
    if (gm && image.layout != VK_IMAGE_LAYOUT_UNDEFINED && !image.hash_due) {
        const bool changed =
            gm->pages_changed_since(s.image, image_len, image.watch_generation) ||
            (mip_len != 0 && gm->pages_changed_since(mip_addr, mip_len, image.watch_generation));
        if (!changed) {
            image.watch_generation = gen;
            return;
        }
    }
    image.watch_generation = gen;
    image.hash_due = false;
    counters_.count_texture_hash();
    uint64_t h = content_hash64(guest_base + s.image, image_len);
    // The factor keeps equal image and mip hashes from cancelling to zero in the XOR.
    if (mip_len != 0) h ^= content_hash64(guest_base + mip_addr, mip_len) * 31;
    // Pages may be written with the same bytes, which needs no upload. An image still in the
    // undefined layout has no contents, so it is uploaded whatever its hash.
    if (h == image.content_hash && image.layout != VK_IMAGE_LAYOUT_UNDEFINED) return;

    // Upload.
    image.content_hash = h;
    // kNever + 1 wraps to 0: a first upload in the first frame is not a consecutive one.
    const bool consecutive =
        image.last_upload_frame != kNever && image.last_upload_frame + 1 == frames_.frame_counter;
    const bool cube = type == kSamplerCube;
    const bool dumping = packs.dumping_enabled.load();
    // Uploads in adjacent frames, say 10 and 11, mark the texture as changing continuously, so no
    // replacement is sought for it. 1D and cube textures are left out too.
    const bool candidate = type != kSamplerOneD && (!packs.index.empty() || dumping) && !consecutive && !cube;
    std::vector<uint8_t> level0;
    uint32_t pitch = 0;
    // The level 0 bytes are asked for only when they may be dumped.
    upload_texture(image, t.surface, image.format_info, cube ? 6 : 1,
                   dumping && candidate ? &level0 : nullptr, &pitch);
    image.last_upload_frame = frames_.frame_counter;
    // The old replacement belongs to the previous content. Once it is gone, binding memos that
    // recorded its pointer stop being good.
    if (image.replacement && (consecutive || candidate)) retire_image(std::move(image.replacement));
    if (!candidate) return;
    const auto supported = [this](VkFormat f) {
        return (format_features(f) & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) != 0;
    };
    std::optional<ReplacementTexture> r = packs.replace_or_dump(
        guest_base + s.image, image_len, s.width, s.height, image.format, (s.format & 0x400) != 0, level0,
        pitch, supported, [this](const std::string& text) { warn_once(text); });
    if (!r) return;
    std::unique_ptr<GpuImage> rep =
        create_image(r->format, VK_IMAGE_TYPE_2D, r->image.width, r->image.height, 1, false,
                     VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_COLOR_BIT,
                     std::max(1u, r->image.levels));
    if (!rep) return;
    // The 16-byte alignment suits block-compressed formats, whose blocks take up to 16 bytes and
    // whose copy offsets must be multiples of the block size.
    const BufferSpan staging = stream_alloc(std::max<uint64_t>(r->image.data.size(), 16), 16);
    if (!staging.pointer) {
        // No command uses the new image yet, so it can be destroyed at once instead of retired.
        // The guest's own texture is then sampled.
        destroy_image(*rep);
        return;
    }
    std::memcpy(staging.pointer, r->image.data.data(), r->image.data.size());
    std::vector<VkBufferImageCopy> regions = replacement_copy_regions(r->image, staging.offset);
    transition_image(*rep, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    begin_frame_slot();
    vkCmdCopyBufferToImage(cmd(), staging.buffer, rep->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           uint32_t(regions.size()), regions.data());
    // Attached only after its copy is recorded. It is still in the transfer layout here; describe
    // moves the image it samples to the sampling layout.
    image.replacement = std::move(rep);
    packs.count_replacement();
}

// Carries the raw texels through a buffer, out of the colour aspect and into the depth aspect of a
// D32 image kept with the target. A null result makes choose fall back to a placeholder.
GpuImage* VkRenderer::depth_sampling_copy(GpuImage& target) {
    // Only 32-bit texels can be read as 32-bit depth: a wider texel would overrun the copy.
    if (target.format_info.bytes != 4 || target.format_info.block_compressed) return nullptr;
    if (!target.depth_copy) {
        target.depth_copy = create_image(
            VK_FORMAT_D32_SFLOAT, VK_IMAGE_TYPE_2D, target.width, target.height, 1, false,
            VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_IMAGE_ASPECT_DEPTH_BIT, 1);
        if (!target.depth_copy) return nullptr;
    }
    // Repeated shadow reads reuse the copy until the target's write count moves.
    if (target.write_count != target.write_count_seen) {
        target.write_count_seen = target.write_count;
        // Vulkan does not allow these copy commands inside active rendering.
        end_active_rendering();
        // Four bytes a texel, multiplied in 64 bits: 1280x720 takes 3,686,400 bytes.
        const BufferSpan span = stream_alloc(uint64_t(target.width) * target.height * 4, 16);
        if (!span.buffer) return target.depth_copy.get();
        transition_image(target, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        // The transition above counts as no write: the copy stays current until the next.
        target.write_count_seen = target.write_count;
        begin_frame_slot();
        // Row length and image height stay zero, meaning tightly packed rows. The second copy uses
        // the same region with only the aspect changed, so both agree on the buffer's layout.
        VkBufferImageCopy region{};
        region.bufferOffset = span.offset;
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {target.width, target.height, 1};
        vkCmdCopyImageToBuffer(cmd(), target.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, span.buffer, 1,
                               &region);
        // Makes the first copy's writes to the buffer visible to the second copy, which could
        // otherwise read it too early.
        VkBufferMemoryBarrier2 b{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2};
        b.srcStageMask = VK_PIPELINE_STAGE_2_TRANSFER_BIT;
        b.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
        b.dstStageMask = VK_PIPELINE_STAGE_2_TRANSFER_BIT;
        b.dstAccessMask = VK_ACCESS_2_TRANSFER_READ_BIT;
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.buffer = span.buffer;
        b.offset = span.offset;
        b.size = uint64_t(target.width) * target.height * 4;
        VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
        dep.bufferMemoryBarrierCount = 1;
        dep.pBufferMemoryBarriers = &b;
        cmd_pipeline_barrier2(cmd(), &dep);
        transition_image(*target.depth_copy, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        begin_frame_slot();
        region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
        vkCmdCopyBufferToImage(cmd(), span.buffer, target.depth_copy->image,
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    }
    return target.depth_copy.get();
}

VkSampler VkRenderer::get_sampler(const uint32_t words[3], bool compare, VkFormat format) {
    uint32_t w0 = words[0];
    // A format that cannot be filtered linearly is sampled with NEAREST filters and levels.
    if (format != VK_FORMAT_UNDEFINED && filter_for_features(format_features(format)) == VK_FILTER_NEAREST) {
        // Clears both filter bits and turns a level filter of 2 into 1, leaving other values:
        // 0x2C000 becomes 0x20000 and then 0x10000.
        w0 &= ~(3u << 14);
        if (((w0 >> 16) & 3) == 2) w0 = (w0 & ~(3u << 16)) | (1u << 16);
    }
    // Built from the adjusted word, so entries that differ only in the filters dropped above share
    // one sampler.
    const TextureImages::SamplerKey key{w0, words[1], words[2], compare};
    if (const VkSampler made = texture_images_.sampler(key)) return made;
    const uint32_t effective[3] = {w0, words[1], words[2]};
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(context.physical_device, &props);
    VkSamplerCreateInfo info =
        sampler_create_info(effective, compare, debug_flags, props.limits.maxSamplerLodBias);
    if (!context.mirror_clamp_to_edge) {
        // Without the device's mirror-once mode: mirrored repeat, which agrees with it from -1 to 1.
        bool fell_back = false;
        // Each axis is replaced on its own, with one warning for all three.
        for (VkSamplerAddressMode* m : {&info.addressModeU, &info.addressModeV, &info.addressModeW}) {
            if (*m != VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE) continue;
            *m = VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
            fell_back = true;
        }
        if (fell_back) warn_once("sampler mirror-once clamp unsupported: using mirrored repeat");
    }
    VkSampler sampler = VK_NULL_HANDLE;
    // A failure is not stored, so the next request tries again; describe reports false for this
    // one.
    if (vkCreateSampler(device, &info, nullptr, &sampler) != VK_SUCCESS) return VK_NULL_HANDLE;
    texture_images_.add_sampler(key, sampler);
    return sampler;
}

}  // namespace tnrx::gfx
