// The one interface through which the GX2 emulation draws. The renderer has no lock of its
// own: every operation but statistics and the four launcher switches (set_effects,
// set_texture_packs, set_texture_dumping, dumped_textures) runs under the GX2 lock;
// prewarm_pipelines runs on the guest main thread before the game starts.
#pragma once

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gfx/renderer/effect_switches.h"
#include "gfx/records/draw_state.h"

namespace tnrx::gfx {

struct VulkanContext;

// What end_frame returns: the picture to present (null until the first scan-out), in
// TRANSFER_SRC_OPTIMAL, and its size.
struct OutputImage {
    VkImage image = VK_NULL_HANDLE;
    uint32_t width = 0;
    uint32_t height = 0;
};

class Renderer {
public:
    virtual ~Renderer() = default;
    // Slots 1-4: false when the renderer cannot do the work; the caller then does it on
    // guest memory.
    virtual bool clear_color(const SurfaceDesc& color_buffer, const float color[4]) = 0;
    virtual bool clear_depth_stencil(const SurfaceDesc& depth_buffer, float depth, uint32_t stencil,
                                     uint32_t flags) = 0;  // flags bit 0 depth, bit 1 stencil
    virtual bool copy_surface(const SurfaceDesc& source, uint32_t source_slice,
                              const SurfaceDesc& destination, uint32_t destination_slice) = 0;
    virtual bool scan_out(const SurfaceDesc& color_buffer, uint32_t target) = 0;  // 0 TV, 1 GamePad
    virtual void set_gamepad_view(uint32_t mode) = 0;
    virtual void draw(const DrawState& state, const DrawParams& params) = 0;
    virtual OutputImage end_frame() = 0;
    virtual bool read_presented_image(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height) = 0;
    virtual bool read_render_target(uint32_t surface, std::vector<uint8_t>& rgba, uint32_t& width,
                                    uint32_t& height) = 0;
    virtual std::string statistics() = 0;
    // What a long run must keep bounded: pipelines, descriptor pools, images, stream blocks.
    virtual std::string resource_counts() { return {}; }
    virtual std::vector<std::pair<uint32_t, uint32_t>> render_targets() = 0;  // (address, bytes)
    virtual void set_draw_dump(bool on) = 0;
    virtual std::string take_draw_dump() = 0;
    virtual size_t prewarm_pipelines(std::function<void(uint64_t done, uint64_t total)> progress) = 0;
    virtual void save_pipeline_cache() = 0;
    virtual void set_effects(const EffectSwitches& effects) = 0;
    virtual void set_texture_packs(bool on) = 0;
    virtual void set_texture_dumping(bool on) = 0;
    virtual uint64_t dumped_textures() = 0;
};

// The Vulkan renderer over the presenter's device. On failure `out` stays null and
// *error (when error is not null) says why.
void create_vk_renderer(std::unique_ptr<Renderer>& out, const VulkanContext& context,
                        uint8_t* guest_memory_base, const std::filesystem::path& shader_folder,
                        std::string* error);

}  // namespace tnrx::gfx
