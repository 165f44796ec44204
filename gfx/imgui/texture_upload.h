// One RGBA8 picture uploaded into a sampled GPU image: image, device-local memory and
// view, made synchronously on the calling thread. The queue mutex is held only around
// the submission; a submission that fails is never waited for.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>

#include "gfx/present/presenter.h"

namespace tnrx::gfx {

struct UploadedImage {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
};

// pixels: width x height x 4 bytes, rows top first. On success the image is in
// SHADER_READ_ONLY_OPTIMAL; on failure nothing is left allocated and out is zeroed.
bool upload_rgba_image(const VulkanContext& ctx, const uint8_t* pixels, uint32_t width, uint32_t height,
                       UploadedImage& out);
void destroy_uploaded_image(VkDevice device, UploadedImage& image);

}  // namespace tnrx::gfx
