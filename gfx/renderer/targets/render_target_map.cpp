// Render targets by address: replacing, retiring and reviving them, each change counted.
#include "gfx/renderer/targets/render_target_map.h"

namespace tnrx::gfx {

GpuImage* RenderTargetMap::put(uint32_t address, std::unique_ptr<GpuImage> image) {
    // Read before the move, which leaves image null; the object itself stays where it is, so the
    // pointer holds as long as the image lives.
    GpuImage* result = image.get();
    current_[address] = std::move(image);
    ++changes_;
    return result;
}

std::unique_ptr<GpuImage> RenderTargetMap::take(uint32_t address) {
    const auto it = current_.find(address);
    // A miss changes nothing, so changes_ stays as it was.
    if (it == current_.end()) return nullptr;
    std::unique_ptr<GpuImage> image = std::move(it->second);
    current_.erase(it);
    ++changes_;
    return image;
}

GpuImage* RenderTargetMap::retire_and_revive(uint32_t address, VkFormat format, const SurfaceDesc& surface) {
    auto& retired = retired_[address];
    // Appending keeps the list oldest first, which trim_retired relies on. The target just retired
    // is searched too, after the older ones.
    retired.push_back(take(address));
    for (auto it = retired.begin(); it != retired.end(); ++it) {
        GpuImage& old = **it;
        if (old.format != format || old.surface.width != surface.width ||
            old.surface.height != surface.height)
            continue;
        // Only format, width and height were compared, so the other surface fields may still be
        // the old ones.
        old.surface = surface;
        GpuImage* back = put(address, std::move(*it));
        // The move left a null pointer here; it must go, since later searches and release
        // dereference each entry.
        retired.erase(it);
        return back;
    }
    return nullptr;
}

std::unique_ptr<GpuImage> RenderTargetMap::trim_retired(uint32_t address) {
    auto& retired = retired_[address];
    // One image leaves per call: six retired become five, and four stay untouched.
    if (retired.size() <= 4) return nullptr;
    std::unique_ptr<GpuImage> oldest = std::move(retired.front());
    retired.erase(retired.begin());
    return oldest;
}

}  // namespace tnrx::gfx
