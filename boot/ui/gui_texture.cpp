#include "boot/ui/gui_texture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <webp/decode.h>

#include <algorithm>
#include <cstring>

#include "stb_image.h"

namespace tnrx::boot::ui {

namespace {

// The whole file when it is a regular file within the size bound.
bool read_bounded_file(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
              static_cast<uint64_t>(st.st_size) <= kMaxPictureFileBytes;
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got =
                ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        ok = done == bytes.size();
    }
    ::close(fd);
    return ok;
}

bool is_webp(const std::vector<uint8_t>& file) {
    return file.size() >= 12 && std::memcmp(file.data(), "RIFF", 4) == 0 &&
           std::memcmp(file.data() + 8, "WEBP", 4) == 0;
}

// The picture's sides from its header alone, within 1..kMaxPictureSide; false for a file
// no decoder here reads.
bool picture_header(const std::vector<uint8_t>& file, int& w, int& h) {
    if (file.size() > static_cast<size_t>(INT32_MAX)) return false;
    w = h = 0;
    if (is_webp(file)) {
        if (!WebPGetInfo(file.data(), file.size(), &w, &h)) return false;
    } else {
        int channels = 0;
        if (!stbi_info_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &channels))
            return false;
    }
    return w >= 1 && h >= 1 && w <= int(kMaxPictureSide) && h <= int(kMaxPictureSide);
}

// The pixels of a picture whose header gave w x h; false when the body does not decode
// to those sides. With pixels null they are dropped at once.
bool decode_body(const std::vector<uint8_t>& file, int w, int h, std::vector<uint8_t>* pixels) {
    int dw = 0, dh = 0;
    const bool webp = is_webp(file);
    uint8_t* decoded =
        webp ? WebPDecodeRGBA(file.data(), file.size(), &dw, &dh)
             : stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &dw, &dh, nullptr, 4);
    if (!decoded) return false;
    const bool ok = dw == w && dh == h;
    if (ok && pixels) pixels->assign(decoded, decoded + size_t(w) * size_t(h) * 4);
    if (webp) WebPFree(decoded);
    else stbi_image_free(decoded);
    return ok;
}

}  // namespace

bool decode_image(const std::filesystem::path& path, std::vector<uint8_t>& pixels, uint32_t& width,
                  uint32_t& height) {
    std::vector<uint8_t> file;
    if (!read_bounded_file(path, file)) return false;
    int w = 0, h = 0;
    // The header alone: a picture too large is refused before any pixel is decoded.
    if (!picture_header(file, w, h) || !decode_body(file, w, h, &pixels)) return false;
    width = static_cast<uint32_t>(w);
    height = static_cast<uint32_t>(h);
    return true;
}

bool picture_readable(const std::filesystem::path& path) {
    std::vector<uint8_t> file;
    int w = 0, h = 0;
    if (!read_bounded_file(path, file) || !picture_header(file, w, h)) return false;
    // A header says nothing of the body after it, and a JPEG's frame header may follow any
    // amount of metadata: only a decode tells. But a few bytes may claim the largest sides
    // and decode to hundreds of MB of nothing, so a scan decodes only what its file could
    // plausibly hold; a larger claim is taken on the header and judged when drawn.
    if (uint64_t(w) * uint64_t(h) * 4 > kScanDecodeBytesPerFileByte * file.size()) return true;
    return decode_body(file, w, h, nullptr);
}

bool make_gui_texture(const gfx::VulkanContext& ctx, gfx::ImguiRenderer& renderer,
                      const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, VkSampler sampler,
                      GuiTexture& out) {
    out = GuiTexture{};
    if (pixels.size() != size_t(width) * height * 4) return false;
    gfx::UploadedImage image;
    if (!gfx::upload_rgba_image(ctx, pixels.data(), width, height, image)) return false;
    out.image = image.image;
    out.memory = image.memory;
    out.view = image.view;
    out.texture_id = renderer.add_texture(sampler, image.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    if (!out.texture_id) {
        destroy_gui_texture(ctx.device, renderer, out);
        return false;
    }
    out.width = width;
    out.height = height;
    return true;
}

void destroy_gui_texture(VkDevice device, gfx::ImguiRenderer& renderer, GuiTexture& texture) {
    if (texture.texture_id) renderer.remove_texture(texture.texture_id);
    if (texture.view) vkDestroyImageView(device, texture.view, nullptr);
    if (texture.image) vkDestroyImage(device, texture.image, nullptr);
    if (texture.memory) vkFreeMemory(device, texture.memory, nullptr);
    texture = GuiTexture{};
}

const GuiTexture* PictureCache::cached_gui_texture(const std::filesystem::path& path) {
    if (path.empty() || failed_.count(path)) return nullptr;
    if (auto it = textures_.find(path); it != textures_.end()) return &it->second;
    if (textures_.size() < kMaxEntries && ctx_ && renderer_) {
        std::vector<uint8_t> pixels;
        uint32_t w = 0, h = 0;
        GuiTexture texture;
        if (decode_image(path, pixels, w, h) &&
            make_gui_texture(*ctx_, *renderer_, pixels, w, h, sampler_, texture))
            return &textures_.emplace(path, texture).first->second;
    }
    failed_.insert(path);
    return nullptr;
}

void PictureCache::clear() {
    if (ctx_ && renderer_)
        for (auto& [path, texture] : textures_) destroy_gui_texture(ctx_->device, *renderer_, texture);
    textures_.clear();
}

}  // namespace tnrx::boot::ui
