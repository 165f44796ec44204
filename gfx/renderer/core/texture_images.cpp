// Texture images and samplers, and the write watch's page ranges over the images' guest
// bytes: neighbouring ranges merged so that the watch thread has few to scan.
#include "gfx/renderer/core/texture_images.h"

#include <algorithm>
#include <cstdio>

#include "runtime/memory/guest_memory.h"

namespace tnrx::gfx {
namespace {

// Keeps the texture images and turns their guest surfaces into a short list of page ranges for the
// write watch. Adding an image only marks the list as outdated; the next refresh that has guest
// memory rebuilds it from all images, sorts and merges it, and hands it over. Addresses are
// computed in 64 bits, because a range may end exactly at 4 GiB, which 32 bits cannot hold.
constexpr uint64_t kGuestEnd = uint64_t(1) << 32;
constexpr uint32_t kMipSwizzleBits = 0x700;  // bits 8-10 of a mip address carry a swizzle
constexpr uint64_t kMergeGap = 0x40000;

uint64_t page_down(uint64_t a) { return a & ~uint64_t(4095); }
// Rounds up to 4 KiB pages, so 0x1001 becomes 0x2000, and stops at the end of the guest address
// space.
uint64_t page_up(uint64_t a) { return std::min((a + 4095) & ~uint64_t(4095), kGuestEnd); }

}  // namespace

GpuImage* TextureImages::add(uint64_t key, std::unique_ptr<GpuImage> image) {
    std::unique_ptr<GpuImage>& entry = images_[key];
    entry = std::move(image);
    watch_dirty_ = true;
    return entry.get();
}

void TextureImages::rehash_all() {
    for (auto& [key, image] : images_) image->content_hash ^= 1, image->hash_due = true;
}

void TextureImages::refresh_write_watch(uint64_t frame, GuestMemory* gm, bool print) {
    // The frame is noted before the other checks, so an image added after this call waits for a
    // later frame. Without guest memory the dirty mark stays set and a later frame tries again.
    if (watch_frame_ == frame) return;
    watch_frame_ = frame;
    if (!gm || !watch_dirty_) return;
    watch_dirty_ = false;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;  // (start, end)
    for (const auto& [key, image] : images_) {
        const SurfaceDesc& s = image->surface;
        if (s.image_size != 0)
            ranges.push_back({page_down(s.image), page_up(uint64_t(s.image) + s.image_size)});
        if (image->levels >= 2 && s.mip_size != 0)
            ranges.push_back({page_down(s.mips), page_up(uint64_t(s.mips & ~kMipSwizzleBits) + s.mip_size)});
    }
    // Ordering by start lets one forward pass find every merge.
    std::sort(ranges.begin(), ranges.end());
    watch_ranges_.clear();
    uint64_t total = 0;
    for (size_t i = 0; i < ranges.size();) {
        uint64_t start = ranges[i].first, end = ranges[i].second;
        // A gap of up to 256 KiB is bridged: 0x10000000-0x10010000 and 0x10040000-0x10050000 are
        // 0x30000 apart and become one range. The maximum keeps the end from shrinking when a
        // later range lies inside an earlier one.
        for (++i; i < ranges.size() && ranges[i].first <= end + kMergeGap; ++i)
            end = std::max(end, ranges[i].second);
        watch_ranges_.push_back({uint32_t(start), uint32_t(end - start)});
        total += end - start;
    }
    if (print)
        std::printf("write watch: %zu ranges, %llu MB (%zu textures)\n", watch_ranges_.size(),
                    static_cast<unsigned long long>(total >> 20), images_.size());
    std::vector<GuestRange> list;
    list.reserve(watch_ranges_.size());
    for (const auto& [start, size] : watch_ranges_) list.push_back({start, size});
    gm->track_guest_writes(std::move(list));
}

}  // namespace tnrx::gfx
