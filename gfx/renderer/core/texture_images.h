// The renderer's texture images by texture key and its samplers by sampler words, and the
// write watch over the guest pages the images were made from. The images live until
// teardown; entries are never replaced, so a pointer handed out stays good. Used on the
// thread holding the GX2 lock.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gfx/renderer/core/gpu_records.h"

namespace tnrx {
class GuestMemory;
}  // namespace tnrx

namespace tnrx::gfx {

class TextureImages {
public:
    using Images = std::unordered_map<uint64_t, std::unique_ptr<GpuImage>>;
    using SamplerKey = std::tuple<uint32_t, uint32_t, uint32_t, bool>;  // three words, compare
    using Samplers = std::map<SamplerKey, VkSampler>;

    GpuImage* find(uint64_t key) const {
        const auto it = images_.find(key);
        return it != images_.end() ? it->second.get() : nullptr;
    }
    // Keeps image under key (new: no image is there); the write watch takes it in at its
    // next refresh.
    GpuImage* add(uint64_t key, std::unique_ptr<GpuImage> image);
    // Every image is hashed again at its next freshness check and uploaded again, also when
    // its bytes did not change.
    void rehash_all();
    // Hands every image to destroy and forgets them.
    template <class Destroy>
    void release_images(Destroy destroy) {
        for (auto& [key, image] : images_) destroy(*image);
        images_.clear();
    }

    VkSampler sampler(const SamplerKey& key) const {
        const auto it = samplers_.find(key);
        return it != samplers_.end() ? it->second : VK_NULL_HANDLE;
    }
    void add_sampler(const SamplerKey& key, VkSampler sampler) { samplers_[key] = sampler; }
    template <class Destroy>
    void release_samplers(Destroy destroy) {
        for (auto& [key, sampler] : samplers_) destroy(sampler);
        samplers_.clear();
    }

    // At most once per frame: when images were added since the last list, the merged page
    // ranges of every image's guest bytes go to gm's write watch (print: a line with their
    // total on stdout). Nothing without guest memory.
    void refresh_write_watch(uint64_t frame, GuestMemory* gm, bool print);

    // Read-only views, for the statistics, tests and benches.
    const Images& images() const { return images_; }
    const Samplers& samplers() const { return samplers_; }

private:
    Images images_;
    Samplers samplers_;
    std::vector<std::pair<uint32_t, uint32_t>> watch_ranges_;  // (start, size), last handed to the watch
    bool watch_dirty_ = false;                                 // an image was added since the list was built
    uint64_t watch_frame_ = kNever;
};

}  // namespace tnrx::gfx
