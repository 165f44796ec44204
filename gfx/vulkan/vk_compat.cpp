/*
 * Begins and ends rendering with Vulkan's dynamic rendering commands where the device has them,
 * and otherwise with render passes and framebuffers derived from the same VkRenderingInfo.
 * vk_compat_init chooses the path and loads the commands, so it has to run before anything is
 * recorded. On the render pass path, both recording and pipeline creation turn their attachments
 * into AttachmentKey lists and share one render pass cache, while framebuffers are cached by pass,
 * size, layers and views. A view must be reported to forget_image_view when it goes away, and
 * vk_compat_clear destroys both caches while the device still exists.
 */
#include "gfx/vulkan/vk_compat.h"

#include <map>
#include <mutex>

namespace tnrx::gfx {
namespace {

using Key = std::vector<uint64_t>;

// The mutex guards only the two maps. The device, the flag and the command pointers are written by
// vk_compat_init and read without it, so init must not overlap with recording.
struct CompatState {
    VkDevice device = VK_NULL_HANDLE;
    bool dynamic_rendering = true;
    PFN_vkCmdBeginRendering begin_rendering = nullptr;
    PFN_vkCmdEndRendering end_rendering = nullptr;
    PFN_vkCmdPipelineBarrier2 pipeline_barrier2 = nullptr;
    std::mutex mutex;
    std::map<Key, VkRenderPass> render_passes;
    std::map<Key, VkFramebuffer> framebuffers;
};

// Process-wide, never renewed: it follows the process's open Vulkan device, set up by
// vk_compat_init and emptied by vk_compat_clear along with that device.
CompatState& state() {
    static CompatState s;
    return s;
}

// Sign-extends through int32_t: 44 stays 44, while 0x80000000 becomes 0xFFFFFFFF80000000. Distinct
// inputs stay distinct, so keys can't collide here.
uint64_t widen(uint32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }

// Null when the device does not offer the command; vk_compat_init relies on that to try the next
// name.
template <typename Fn>
Fn load(VkDevice device, const char* name) {
    return reinterpret_cast<Fn>(vkGetDeviceProcAddr(device, name));
}

// Equal initial and final layouts mean the pass does no layout transition, just as dynamic
// rendering does none: the image must already be in k.layout. The sample count is fixed at one.
void add_description(const AttachmentKey& k, std::vector<VkAttachmentDescription>& out) {
    VkAttachmentDescription d{};
    d.format = static_cast<VkFormat>(k.format);
    d.samples = VK_SAMPLE_COUNT_1_BIT;
    d.loadOp = static_cast<VkAttachmentLoadOp>(k.load_op);
    d.storeOp = static_cast<VkAttachmentStoreOp>(k.store_op);
    d.stencilLoadOp = static_cast<VkAttachmentLoadOp>(k.stencil_load_op);
    d.stencilStoreOp = static_cast<VkAttachmentStoreOp>(k.stencil_store_op);
    d.initialLayout = static_cast<VkImageLayout>(k.layout);
    d.finalLayout = d.initialLayout;
    out.push_back(d);
}

// With the mutex held. A failed creation is not cached, so the next use tries again.
VkRenderPass get_compat_render_pass(CompatState& s, const std::vector<AttachmentKey>& colors,
                                    const AttachmentKey* depth_stencil) {
    const Key key = render_pass_cache_key(colors, depth_stencil);
    if (auto it = s.render_passes.find(key); it != s.render_passes.end()) return it->second;

    std::vector<VkAttachmentDescription> descriptions;
    std::vector<VkAttachmentReference> color_refs;
    for (const AttachmentKey& k : colors) {
        // A hole keeps its slot, so later colours keep their shader output index, but it takes no
        // description. Colours A, hole, B give references 0, unused, 1, and a depth attachment
        // then gets index 2.
        if (k.format == 0) {
            color_refs.push_back({VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED});
            continue;
        }
        color_refs.push_back(
            {static_cast<uint32_t>(descriptions.size()), static_cast<VkImageLayout>(k.layout)});
        add_description(k, descriptions);
    }
    // Declared outside the branch because the subpass points at it until vkCreateRenderPass
    // returns.
    VkAttachmentReference depth_ref{};
    if (depth_stencil) {
        depth_ref = {static_cast<uint32_t>(descriptions.size()),
                     static_cast<VkImageLayout>(depth_stencil->layout)};
        add_description(*depth_stencil, descriptions);
    }
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = static_cast<uint32_t>(color_refs.size());
    subpass.pColorAttachments = color_refs.empty() ? nullptr : color_refs.data();
    subpass.pDepthStencilAttachment = depth_stencil ? &depth_ref : nullptr;
    VkRenderPassCreateInfo info{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    info.attachmentCount = static_cast<uint32_t>(descriptions.size());
    info.pAttachments = descriptions.empty() ? nullptr : descriptions.data();
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    VkRenderPass pass = VK_NULL_HANDLE;
    if (vkCreateRenderPass(s.device, &info, nullptr, &pass) != VK_SUCCESS) return VK_NULL_HANDLE;
    s.render_passes.emplace(key, pass);
    return pass;
}

// The first four words of a framebuffer key are pass, width, height and layer count. The search
// starts after them so that a number such as a width of 1280 is not taken for a view handle.
bool view_in_key(const Key& key, VkImageView view) {
    const uint64_t handle = reinterpret_cast<uint64_t>(view);
    for (size_t i = 4; i < key.size(); ++i) {
        if (key[i] == handle) return true;
    }
    return false;
}

}  // namespace

// Six words per attachment, led by the colour count. The count tells a last colour from a depth
// attachment: one colour alone and depth alone both make seven words, but they start with 1 and 0.
std::vector<uint64_t> render_pass_cache_key(const std::vector<AttachmentKey>& colors,
                                            const AttachmentKey* depth_stencil) {
    Key key{static_cast<uint64_t>(colors.size())};
    auto add = [&key](const AttachmentKey& k) {
        for (uint32_t v :
             {k.format, k.load_op, k.store_op, k.stencil_load_op, k.stencil_store_op, k.layout}) {
            key.push_back(widen(v));
        }
    };
    for (const AttachmentKey& k : colors) add(k);
    if (depth_stencil) add(*depth_stencil);
    return key;
}

// The caches are not touched here. They belong to the previous device, so vk_compat_clear has to
// run before s.device is replaced.
void vk_compat_init(VkDevice device, bool core13, bool dynamic_rendering) {
    CompatState& s = state();
    s.device = device;
    s.dynamic_rendering = dynamic_rendering;
    // Commands of an earlier device (a presenter opened before in this process) must not
    // stand in for what this device lacks.
    s.begin_rendering = nullptr;
    s.end_rendering = nullptr;
    s.pipeline_barrier2 = nullptr;
    if (dynamic_rendering) {
        // The core names are asked for only on a device used as Vulkan 1.3; the KHR names fill
        // whatever is still null.
        if (core13) {
            s.begin_rendering = load<PFN_vkCmdBeginRendering>(device, "vkCmdBeginRendering");
            s.end_rendering = load<PFN_vkCmdEndRendering>(device, "vkCmdEndRendering");
        }
        if (!s.begin_rendering)
            s.begin_rendering = load<PFN_vkCmdBeginRendering>(device, "vkCmdBeginRenderingKHR");
        if (!s.end_rendering) s.end_rendering = load<PFN_vkCmdEndRendering>(device, "vkCmdEndRenderingKHR");
        // Begin and end are usable only as a pair. If either is missing, the flag drops to false
        // and the render pass path takes over, even though the caller asked for dynamic rendering.
        s.dynamic_rendering = s.begin_rendering && s.end_rendering;
    }
    if (core13) s.pipeline_barrier2 = load<PFN_vkCmdPipelineBarrier2>(device, "vkCmdPipelineBarrier2");
    if (!s.pipeline_barrier2) {
        s.pipeline_barrier2 = load<PFN_vkCmdPipelineBarrier2>(device, "vkCmdPipelineBarrier2KHR");
    }
}

bool vk_compat_dynamic_rendering() { return state().dynamic_rendering; }
bool vk_compat_synchronization2() { return state().pipeline_barrier2 != nullptr; }

// On the render pass path color_formats needs one entry per colour attachment, since
// VkRenderingInfo carries views but no formats. False means that creating the pass or framebuffer
// failed and nothing was recorded, so cmd_end_rendering must not follow.
bool cmd_begin_rendering(VkCommandBuffer cmd, const VkRenderingInfo* info, const VkFormat* color_formats,
                         VkFormat depth_format) {
    CompatState& s = state();
    if (s.dynamic_rendering) {
        s.begin_rendering(cmd, info);
        return true;
    }
    std::vector<AttachmentKey> colors;
    std::vector<VkImageView> views;
    std::vector<VkClearValue> clears;
    for (uint32_t i = 0; i < info->colorAttachmentCount; ++i) {
        const VkRenderingAttachmentInfo& a = info->pColorAttachments[i];
        // A hole adds a key but no view or clear value, matching the missing description in the
        // render pass. That keeps views and clears in step with the attachment indices.
        if (a.imageView == VK_NULL_HANDLE) {
            colors.push_back(AttachmentKey{});
            continue;
        }
        colors.push_back({static_cast<uint32_t>(color_formats[i]), static_cast<uint32_t>(a.loadOp),
                          VK_ATTACHMENT_LOAD_OP_DONT_CARE, static_cast<uint32_t>(a.storeOp),
                          VK_ATTACHMENT_STORE_OP_DONT_CARE, static_cast<uint32_t>(a.imageLayout)});
        views.push_back(a.imageView);
        // Added whatever the load op is, because Vulkan indexes clear values by attachment number.
        clears.push_back(a.clearValue);
    }
    const VkRenderingAttachmentInfo* depth =
        info->pDepthAttachment && info->pDepthAttachment->imageView ? info->pDepthAttachment : nullptr;
    const VkRenderingAttachmentInfo* stencil =
        info->pStencilAttachment && info->pStencilAttachment->imageView ? info->pStencilAttachment : nullptr;
    // A render pass has a single depth-stencil attachment, so the two are merged, with depth's
    // view and layout used when both are present. An absent aspect gets ops of 0, which are LOAD
    // and STORE, so its contents are preserved.
    AttachmentKey ds{};
    if (depth || stencil) {
        ds = {static_cast<uint32_t>(depth_format),
              depth ? static_cast<uint32_t>(depth->loadOp) : 0u,
              stencil ? static_cast<uint32_t>(stencil->loadOp) : 0u,
              depth ? static_cast<uint32_t>(depth->storeOp) : 0u,
              stencil ? static_cast<uint32_t>(stencil->storeOp) : 0u,
              static_cast<uint32_t>(depth ? depth->imageLayout : stencil->imageLayout)};
        views.push_back(depth ? depth->imageView : stencil->imageView);
        VkClearValue clear{};
        clear.depthStencil.depth = depth ? depth->clearValue.depthStencil.depth : 0.0f;
        clear.depthStencil.stencil = stencil ? stencil->clearValue.depthStencil.stencil : 0u;
        clears.push_back(clear);
    }

    // The framebuffer reaches from the origin to the far edge of the render area: offset 16 with
    // width 640 needs 656. Each view must be at least that large.
    const uint32_t width = static_cast<uint32_t>(info->renderArea.offset.x) + info->renderArea.extent.width;
    const uint32_t height = static_cast<uint32_t>(info->renderArea.offset.y) + info->renderArea.extent.height;
    VkRenderPass pass = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    {
        // Held over lookup and creation, so two threads can't both create an object for the same
        // key.
        std::lock_guard lock(s.mutex);
        pass = get_compat_render_pass(s, colors, depth || stencil ? &ds : nullptr);
        if (pass == VK_NULL_HANDLE) return false;
        // view_in_key depends on this order: exactly four words come before the views.
        Key key{reinterpret_cast<uint64_t>(pass), width, height, info->layerCount};
        for (VkImageView v : views) key.push_back(reinterpret_cast<uint64_t>(v));
        if (auto it = s.framebuffers.find(key); it != s.framebuffers.end()) {
            framebuffer = it->second;
        } else {
            VkFramebufferCreateInfo fb{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
            fb.renderPass = pass;
            fb.attachmentCount = static_cast<uint32_t>(views.size());
            fb.pAttachments = views.empty() ? nullptr : views.data();
            fb.width = width;
            fb.height = height;
            // A framebuffer needs at least one layer, so a layer count of 0 becomes 1.
            fb.layers = info->layerCount > 1 ? info->layerCount : 1;
            if (vkCreateFramebuffer(s.device, &fb, nullptr, &framebuffer) != VK_SUCCESS) return false;
            s.framebuffers.emplace(std::move(key), framebuffer);
        }
    }
    VkRenderPassBeginInfo begin{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    begin.renderPass = pass;
    begin.framebuffer = framebuffer;
    begin.renderArea = info->renderArea;
    begin.clearValueCount = static_cast<uint32_t>(clears.size());
    begin.pClearValues = clears.empty() ? nullptr : clears.data();
    vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
    return true;
}

// Takes the same branch as the matching begin because the flag changes only in vk_compat_init,
// which must not run between the two.
void cmd_end_rendering(VkCommandBuffer cmd) {
    CompatState& s = state();
    if (s.dynamic_rendering) {
        s.end_rendering(cmd);
    } else {
        vkCmdEndRenderPass(cmd);
    }
}

// Vulkan ignores load ops, store ops and layouts when it judges render pass compatibility. The
// fixed LOAD and STORE here therefore still suit passes that cmd_begin_rendering makes with other
// ops, as long as formats and slots agree. Null means dynamic rendering is in use or the creation
// failed.
VkRenderPass pipeline_compat_render_pass(const VkPipelineRenderingCreateInfo* rendering) {
    CompatState& s = state();
    if (s.dynamic_rendering) return VK_NULL_HANDLE;
    std::vector<AttachmentKey> colors;
    for (uint32_t i = 0; i < rendering->colorAttachmentCount; ++i) {
        const VkFormat f = rendering->pColorAttachmentFormats[i];
        if (f == VK_FORMAT_UNDEFINED) {
            colors.push_back(AttachmentKey{});
        } else {
            colors.push_back({static_cast<uint32_t>(f), VK_ATTACHMENT_LOAD_OP_LOAD,
                              VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_STORE,
                              VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
        }
    }
    // One attachment serves both aspects, so the stencil format counts only when there is no depth
    // format.
    const VkFormat ds_format = rendering->depthAttachmentFormat != VK_FORMAT_UNDEFINED
                                   ? rendering->depthAttachmentFormat
                                   : rendering->stencilAttachmentFormat;
    const AttachmentKey ds{
        static_cast<uint32_t>(ds_format), VK_ATTACHMENT_LOAD_OP_LOAD,
        VK_ATTACHMENT_LOAD_OP_LOAD,       VK_ATTACHMENT_STORE_OP_STORE,
        VK_ATTACHMENT_STORE_OP_STORE,     VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    std::lock_guard lock(s.mutex);
    return get_compat_render_pass(s, colors, ds_format != VK_FORMAT_UNDEFINED ? &ds : nullptr);
}

void patch_pipeline_rendering(VkGraphicsPipelineCreateInfo* pipeline,
                              const VkPipelineRenderingCreateInfo* rendering) {
    if (state().dynamic_rendering) return;
    pipeline->renderPass = pipeline_compat_render_pass(rendering);
    pipeline->subpass = 0;
    // The pipeline now names a real render pass, so a rendering struct at the head of the chain is
    // unlinked and whatever followed it stays chained.
    if (pipeline->pNext == rendering) pipeline->pNext = rendering->pNext;
}

// Vulkan may give a later view the same handle value, and a framebuffer left in the cache would
// then be found for the wrong image. The GPU must be done with these framebuffers before the call.
// Render passes hold no views and stay cached.
void forget_image_view(VkImageView view) {
    CompatState& s = state();
    if (view == VK_NULL_HANDLE || s.dynamic_rendering) return;
    std::lock_guard lock(s.mutex);
    for (auto it = s.framebuffers.begin(); it != s.framebuffers.end();) {
        if (view_in_key(it->first, view)) {
            vkDestroyFramebuffer(s.device, it->second, nullptr);
            it = s.framebuffers.erase(it);
        } else {
            ++it;
        }
    }
}

// False means no barrier was recorded, and the caller has to issue it another way.
bool vk_compat_forward_barrier2(VkCommandBuffer cmd, const VkDependencyInfo* dependency) {
    PFN_vkCmdPipelineBarrier2 fn = state().pipeline_barrier2;
    if (!fn) return false;
    fn(cmd, dependency);
    return true;
}

// Needs the device still alive and its work on these objects finished. Both maps go together
// because framebuffer keys contain render pass handles, which a later pass could reuse. Emptying
// them makes a second call harmless.
void vk_compat_clear() {
    CompatState& s = state();
    std::lock_guard lock(s.mutex);
    for (auto& [key, fb] : s.framebuffers) vkDestroyFramebuffer(s.device, fb, nullptr);
    for (auto& [key, pass] : s.render_passes) vkDestroyRenderPass(s.device, pass, nullptr);
    s.framebuffers.clear();
    s.render_passes.clear();
}

size_t vk_compat_render_pass_count() {
    std::lock_guard lock(state().mutex);
    return state().render_passes.size();
}

size_t vk_compat_framebuffer_count() {
    std::lock_guard lock(state().mutex);
    return state().framebuffers.size();
}

}  // namespace tnrx::gfx
