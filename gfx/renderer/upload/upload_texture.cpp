// Texture upload: every level (and the asked-for slices) of a tiled guest surface gathered
// into one streaming allocation (whole micro-tile runs, no offset table) and copied into the
// image by one command.
#include <algorithm>
#include <cstring>

#include "gfx/renderer/core/vk_renderer.h"
#include "gfx/renderer/targets/surface_format.h"
#include "gfx/surface/desc_layout.h"
#include "gfx/surface/surface_layout.h"
#include "gfx/surface/tiling.h"

namespace tnrx::gfx {
// Works in two passes. The first finds and checks every level and slice and adds up their bytes;
// the second gathers them and records the copy. A surface that fails a check therefore leaves the
// image untouched. It reports nothing to the caller.
void VkRenderer::upload_texture(GpuImage& image, const SurfaceDesc& surface, const SurfaceFormatInfo& format,
                                uint32_t slices, std::vector<uint8_t>* level0_bytes, uint32_t* level0_pitch,
                                bool rendered_order) {
    const SurfaceLayout layout = desc_layout(surface);
    const uint32_t levels = image.levels;
    if (slices == 0 || slices > image.layers) return;
    // Level sizes count blocks for compressed formats and texels for others; this factor turns
    // both into texels.
    const uint32_t block = format.block_compressed ? 4 : 1;
    std::vector<LevelView> views(size_t(levels) * slices);
    std::vector<TileWalk> walks(views.size());
    uint64_t total = 0;
    for (uint32_t level = 0; level < levels; ++level)
        for (uint32_t s = 0; s < slices; ++s) {
            LevelView& v = views[size_t(level) * slices + s];
            if (!surface_level_walk(layout, surface.image, surface.mips, level, s, v,
                                    walks[size_t(level) * slices + s]))
                return;
            // Guest addresses are 32 bits wide. A level at 0xFFFFF000 may span 0x1000 bytes,
            // ending exactly at 2^32, but not one more.
            if (uint64_t(v.address) + v.span > (uint64_t(1) << 32)) return;
            // A level smaller than the image's would make the copy read past its rows.
            if (uint64_t(v.width) * block < std::max(1u, image.width >> level) ||
                (image.image_type != VK_IMAGE_TYPE_1D &&
                 uint64_t(v.height) * block < std::max(1u, image.height >> level)))
                return;
            total += uint64_t(v.width) * v.height * v.bytes;
        }
    const BufferSpan staging = stream_alloc(total <= 16 ? 16 : total, 16);
    if (!staging.buffer) return;
    std::vector<VkBufferImageCopy> regions(levels);
    uint64_t offset = 0;
    for (uint32_t level = 0; level < levels; ++level) {
        for (uint32_t s = 0; s < slices; ++s) {
            const LevelView& v = views[size_t(level) * slices + s];
            const uint64_t slice_bytes = uint64_t(v.width) * v.height * v.bytes;
            uint8_t* out = staging.pointer + offset;
            walk_gather(guest_base + v.address, out, walks[size_t(level) * slices + s]);
            // Reorders the staging copy, so guest memory keeps its own order. As it runs before
            // level0_bytes is filled, that copy has the rendered order too.
            if (rendered_order) texels_to_rendered_order(surface.format, format.format, out, slice_bytes);
            // One region serves all slices of a level, as they lie back to back in the staging
            // buffer; the first slice gives its offset.
            if (s == 0) {
                VkBufferImageCopy& r = regions[level];
                r.bufferOffset = staging.offset + offset;
                // Vulkan wants this in texels even for blocks: a row of 320 BC1 blocks is given as
                // 1280. It may exceed the image's width, and the surplus at the end of each row is
                // skipped.
                r.bufferRowLength = v.width * block;
                r.bufferImageHeight = image.image_type == VK_IMAGE_TYPE_1D ? 0 : v.height * block;
                r.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, slices};
                r.imageExtent = {std::max(1u, image.width >> level), std::max(1u, image.height >> level), 1};
                if (level == 0 && level0_bytes) {
                    level0_bytes->assign(out, out + slice_bytes);
                    if (level0_pitch) *level0_pitch = v.width;
                }
            }
            // Advances exactly as total was summed in the first pass, so the last slice ends
            // within the allocation.
            offset += slice_bytes;
        }
    }
    transition_image(image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    begin_frame_slot();
    vkCmdCopyBufferToImage(cmd(), staging.buffer, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, levels,
                           regions.data());
    counters_.count_upload();
}

}  // namespace tnrx::gfx
