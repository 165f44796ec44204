// Two groups of images the renderer keeps beside its caches: the placeholders a sampler reads
// when its texture cannot be had, and the pictures scanned out from render targets. Owned by
// VkRenderer, which makes and destroys their images; used under the GX2 lock.
#pragma once

#include <cstdint>
#include <memory>

#include "gfx/renderer/core/gpu_records.h"

namespace tnrx::gfx {

// Black 1-D, 2-D and cube images and a depth image of 1.0, made at start-up.
struct Placeholders {
    std::unique_ptr<GpuImage> one_d, two_d, cube, depth;
};

// The TV (0) and GamePad (1) pictures, whether each was scanned out, and the guest size of
// the TV buffer last scanned out (the scene-effect detection compares targets with it).
struct ScanOutImages {
    std::unique_ptr<GpuImage> images[2];
    bool scanned[2] = {};
    uint32_t tv_guest_width = 0, tv_guest_height = 0;
};

}  // namespace tnrx::gfx
