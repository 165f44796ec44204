// The renderer's render targets by guest image address, with the targets each address had
// before (a few kept, so that a game that alternates between shapes at one address gets its
// old image back), and a count of every change: a remembered lookup of a target is good
// while the count is the one it was made at. Used on the thread holding the GX2 lock.
#pragma once

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gfx/renderer/core/gpu_records.h"

namespace tnrx::gfx {

class RenderTargetMap {
public:
    GpuImage* at(uint32_t address) const {
        const auto it = current_.find(address);
        return it != current_.end() ? it->second.get() : nullptr;
    }
    size_t size() const { return current_.size(); }
    uint64_t changes() const { return changes_; }
    size_t retired_count(uint32_t address) const {
        const auto it = retired_.find(address);
        return it != retired_.end() ? it->second.size() : 0;
    }

    // image becomes the target at address (none is there).
    GpuImage* put(uint32_t address, std::unique_ptr<GpuImage> image);
    // The target at address taken out of the map; null when there is none.
    std::unique_ptr<GpuImage> take(uint32_t address);
    // The target at address (there is one) joins the address's retired targets; a retired
    // one of this format and size comes back as the target, with surface as its surface.
    // Null when none has the shape.
    GpuImage* retire_and_revive(uint32_t address, VkFormat format, const SurfaceDesc& surface);
    // With more than four retired targets at address, the oldest taken out; else null.
    std::unique_ptr<GpuImage> trim_retired(uint32_t address);

    template <class F>
    void for_each(F f) const {
        for (const auto& [address, image] : current_) f(address, *image);
    }
    // Hands every image, current and retired, to destroy and forgets them.
    template <class Destroy>
    void release(Destroy destroy) {
        for (auto& [address, image] : current_) destroy(*image);
        for (auto& [address, list] : retired_)
            for (auto& image : list) destroy(*image);
        current_.clear();
        retired_.clear();
    }

private:
    std::unordered_map<uint32_t, std::unique_ptr<GpuImage>> current_;
    std::unordered_map<uint32_t, std::vector<std::unique_ptr<GpuImage>>> retired_;
    uint64_t changes_ = 0;
};

}  // namespace tnrx::gfx
