// The factory of the Vulkan renderer. The renderer itself is not in this build yet, so a
// device never gets one: the GX2 emulation reports that and keeps to its CPU paths.
#include "gfx/present/presenter.h"
#include "gfx/renderer/renderer.h"

namespace tnrx::gfx {

void create_vk_renderer(std::unique_ptr<Renderer>& out, const VulkanContext& context, uint8_t*,
                        const std::filesystem::path&, std::string* error) {
    out.reset();
    if (error) *error = context.device == VK_NULL_HANDLE ? "no Vulkan device" : "no Vulkan renderer in this build";
}

}  // namespace tnrx::gfx
