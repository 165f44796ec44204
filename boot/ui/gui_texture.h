// Pictures for the GUI: decoded from files (bounded before decoding), uploaded as
// sampled textures registered with the GUI renderer, and kept in a cache of at most 48
// per launcher. UI thread only.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "gfx/imgui/imgui_renderer.h"
#include "gfx/present/presenter.h"

namespace tnrx::boot::ui {

// One picture on the GPU; all null and 0 holds no texture.
struct GuiTexture {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkDescriptorSet texture_id = VK_NULL_HANDLE;  // usable wherever the GUI takes a texture id
    uint32_t width = 0;
    uint32_t height = 0;
};

inline constexpr uint32_t kMaxPictureSide = 8192;
// Larger than any picture of the largest sides stored without compression.
inline constexpr uint64_t kMaxPictureFileBytes = uint64_t(kMaxPictureSide) * kMaxPictureSide * 4 + (1u << 20);

// RGBA8 pixels, rows top first. Refuses non-regular files, files above the size bound
// and pictures whose header gives a side outside 1..8192, before decoding anything.
// PNG, JPEG and BMP through stb_image, WebP through libwebp.
bool decode_image(const std::filesystem::path& path, std::vector<uint8_t>& pixels, uint32_t& width,
                  uint32_t& height);
// Whether the picture can be shown, for the quest library's scan: a picture file that fails
// here is passed over for the next one. The bounds and header as decode_image checks them;
// the body is decoded (and the pixels dropped) only when its pixels take at most
// kScanDecodeBytesPerFileByte bytes per byte of the file, so that a scan never spends more
// than that on a picture. A larger picture passes on its header and meets the full decode
// when it is first drawn.
inline constexpr uint64_t kScanDecodeBytesPerFileByte = 64;
bool picture_readable(const std::filesystem::path& path);
bool make_gui_texture(const gfx::VulkanContext& ctx, gfx::ImguiRenderer& renderer,
                      const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, VkSampler sampler,
                      GuiTexture& out);
void destroy_gui_texture(VkDevice device, gfx::ImguiRenderer& renderer, GuiTexture& texture);

class PictureCache {
public:
    static constexpr size_t kMaxEntries = 48;

    PictureCache(const gfx::VulkanContext* ctx, gfx::ImguiRenderer* renderer, VkSampler sampler)
        : ctx_(ctx), renderer_(renderer), sampler_(sampler) {}
    ~PictureCache() { clear(); }
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // The picture's texture, or null (empty path, failed before, failed now, cache full).
    // A returned pointer stays valid until clear().
    const GuiTexture* cached_gui_texture(const std::filesystem::path& path);
    // Destroys every texture (the launcher's destructor); the device must be idle.
    void clear();
    size_t size() const { return textures_.size(); }
    bool failed(const std::filesystem::path& path) const { return failed_.count(path) != 0; }

private:
    const gfx::VulkanContext* ctx_;
    gfx::ImguiRenderer* renderer_;
    VkSampler sampler_;
    std::map<std::filesystem::path, GuiTexture> textures_;
    std::set<std::filesystem::path> failed_;
};

}  // namespace tnrx::boot::ui
