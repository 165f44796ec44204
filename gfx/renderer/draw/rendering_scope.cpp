// Beginning, continuing and ending the rendering of the draws.
#include "gfx/renderer/draw/rendering_scope.h"

#include <algorithm>

#include "gfx/renderer/pipelines/pipeline_tables.h"

namespace tnrx::gfx {

// Keeps one dynamic rendering open across draws that share their attachments. enter() continues it
// when count, colour and depth pointers all match; otherwise begin() ends the old one through the
// host, prepares the images and opens a new one. close() changes only the bookkeeping and leaves
// recording the end to its caller.
bool RenderingScope::attaches(const GpuImage* image) const {
    return open_ && (depth_ == image || std::find(colors_, colors_ + count_, image) != colors_ + count_);
}

bool RenderingScope::close() {
    const bool was = open_;
    open_ = false;
    count_ = 0;
    depth_ = nullptr;
    return was;
}

bool RenderingScope::begin(AttachmentHost& host, const DrawTargets& t) {
    // Layout transitions don't belong inside an open rendering, so it ends before the first
    // to_layout().
    host.end_rendering();
    const uint32_t count = t.color_count();
    GpuImage* const* targets = t.colors();
    GpuImage* const depth_target = t.depth();
    for (uint32_t i = 0; i < count; ++i)
        if (targets[i]) host.to_layout(*targets[i], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    if (depth_target) host.to_layout(*depth_target, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    VkRenderingAttachmentInfo colors[8];
    VkFormat color_formats[8] = {};
    for (uint32_t i = 0; i < count; ++i) {
        colors[i] = {VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        colors[i].imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // Loading keeps what earlier renderings wrote, so a break between two draws loses nothing.
        colors[i].loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        colors[i].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        // An empty slot keeps a null view and an undefined format but still takes its index:
        // targets {A, null, B} give a count of 3 with B at slot 2.
        if (targets[i]) {
            colors[i].imageView = host.attachment_view(*targets[i]);
            color_formats[i] = targets[i]->format;
        }
    }
    VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea = {{0, 0}, {t.width(), t.height()}};
    info.layerCount = 1;
    info.colorAttachmentCount = count;
    info.pColorAttachments = colors;
    if (depth_target) {
        depth.imageView = host.attachment_view(*depth_target);
        depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        depth.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        info.pDepthAttachment = &depth;
        if (depth_format_has_stencil(depth_target->format)) info.pStencilAttachment = &depth;
    }
    // The members below are set only on success, so attachments that failed to begin are not noted
    // as open.
    if (!host.begin_rendering(info, color_formats, depth_target ? depth_target->format : VK_FORMAT_UNDEFINED))
        return false;
    open_ = true;
    std::copy(targets, targets + count, colors_);
    count_ = count;
    depth_ = depth_target;
    return true;
}

}  // namespace tnrx::gfx
