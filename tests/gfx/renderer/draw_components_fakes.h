// Fakes of what the draw's components ask of the renderer, without a device: render targets
// made per guest address, a rendering's attachments and begin logged, descriptor sets and
// uniform memory handed out and their writes kept, textures made per key, and the binding
// commands logged as text.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gfx/renderer/draw/draw_targets.h"
#include "gfx/renderer/draw/recorded_bindings.h"
#include "gfx/renderer/draw/rendering_scope.h"
#include "gfx/renderer/draw/stage_sets.h"
#include "gfx/renderer/draw/texture_binding.h"

namespace tnrx::gfx::fakes {

// A non-dispatchable handle that names a number (never a Vulkan object).
template <typename Handle>
Handle handle(uintptr_t value) {
    // Needs a platform where these handles are pointers. The value is never dereferenced, and 0
    // gives VK_NULL_HANDLE.
    return reinterpret_cast<Handle>(value);
}

// The way back from handle(): number(handle<VkBuffer>(0x77)) is 0x77.
template <typename Handle>
uintptr_t number(Handle h) {
    return reinterpret_cast<uintptr_t>(h);
}

// The address goes into `image`, the field that Targets finds its images by.
inline SurfaceDesc surface(uint32_t address, uint32_t width, uint32_t height) {
    SurfaceDesc s;
    s.image = address;
    s.width = width;
    s.height = height;
    s.format = 0x1A;
    return s;
}

// Render targets by guest address, each made once; addresses in `refused` get none.
class Targets final : public TargetSource {
public:
    // One request as it came in, refused ones included.
    struct Call {
        uint32_t address;
        bool depth, seed_from_guest;
    };

    // Images are found by address alone. A second request for the same address returns the same
    // pointer with the new width and height, while format and aspect stay as the first request set
    // them, even if `depth` differs. The images are held by pointer, so an address handed out
    // stays good as the map grows.
    GpuImage* render_target(const SurfaceDesc& s, bool depth, bool seed_from_guest) override {
        calls.push_back({s.image, depth, seed_from_guest});
        // Checked after the call is logged and before the map is touched, so a refused address
        // shows up in `calls` but gets no image.
        if (refused.count(s.image)) return nullptr;
        std::unique_ptr<GpuImage>& image = images[s.image];
        if (!image) {
            image = std::make_unique<GpuImage>();
            image->format = depth ? depth_format : VK_FORMAT_R8G8B8A8_UNORM;
            image->aspect = depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
        }
        image->width = s.width, image->height = s.height;
        return image.get();
    }
    // Making a target does not raise this; a test sets change_count itself to play a change.
    uint64_t changes() const override { return change_count; }

    // Asks count() first because operator[] would add an empty entry for an unknown address.
    GpuImage* at(uint32_t address) { return images.count(address) ? images[address].get() : nullptr; }

    std::map<uint32_t, std::unique_ptr<GpuImage>> images;
    std::vector<Call> calls;
    std::set<uint32_t> refused;
    uint64_t change_count = 0;
    // Read when a depth target is first made, so a test must change it before that.
    VkFormat depth_format = VK_FORMAT_D24_UNORM_S8_UINT;
};

// The rendering's host: every call logged as a line; images are named by the test.
class Attachments final : public AttachmentHost {
public:
    // Keeps a reference: the scope has to outlive this host.
    explicit Attachments(RenderingScope& scope) : scope_(scope) {}

    // Logs a line only when close() returns true, so a call with nothing to close leaves no trace
    // in the log.
    void end_rendering() override {
        if (scope_.close()) log.push_back("end");
    }
    // Stores the layout in the image as well as logging it, so that code reading image.layout
    // finds the move done. Any layout other than the colour one is logged as depth.
    void to_layout(GpuImage& image, VkImageLayout layout) override {
        image.layout = uint32_t(layout);
        log.push_back("layout " + name(&image) +
                      (layout == VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL ? " colour" : " depth"));
    }
    // The image's own address serves as its view, so a test can compare a view with an image
    // directly.
    VkImageView attachment_view(GpuImage& image) override { return reinterpret_cast<VkImageView>(&image); }
    // Sums the rendering up in one line: at 1280x720 with a colour image in slot 0, none in slot 1
    // and a depth image it reads "begin 1280x720 c - depth". The line is logged even when
    // begin_succeeds makes the call fail.
    bool begin_rendering(const VkRenderingInfo& info, const VkFormat color_formats[8],
                         VkFormat depth_format) override {
        // A shallow copy: its pointers lead to the caller's structures, which may be gone after
        // the call. That is why formats and views are copied one by one below; slots past the
        // attachment count keep their older values.
        last_info = info;
        std::string line = "begin " + std::to_string(info.renderArea.extent.width) + "x" +
                           std::to_string(info.renderArea.extent.height);
        for (uint32_t i = 0; i < info.colorAttachmentCount; ++i) {
            const VkRenderingAttachmentInfo& a = info.pColorAttachments[i];
            line += a.imageView ? " c" : " -";
            formats[i] = color_formats[i];
            views[i] = a.imageView;
            // Once false this stays false, so a single check at the end of a test covers every
            // rendering begun.
            ops_ok &= a.loadOp == VK_ATTACHMENT_LOAD_OP_LOAD && a.storeOp == VK_ATTACHMENT_STORE_OP_STORE &&
                      a.imageLayout == VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        }
        if (info.pDepthAttachment) {
            line += " depth";
            ops_ok &= info.pDepthAttachment->loadOp == VK_ATTACHMENT_LOAD_OP_LOAD &&
                      info.pDepthAttachment->imageLayout == VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        }
        if (info.pStencilAttachment) line += " stencil";
        depth_format_seen = depth_format;
        log.push_back(line);
        return begin_succeeds;
    }

    std::string name(const GpuImage* image) const {
        const auto found = names.find(image);
        return found == names.end() ? "?" : found->second;
    }

    std::map<const GpuImage*, std::string> names;
    std::vector<std::string> log;
    bool begin_succeeds = true;
    bool ops_ok = true;
    VkRenderingInfo last_info{};
    VkFormat formats[8] = {};
    VkImageView views[8] = {};
    VkFormat depth_format_seen = VK_FORMAT_UNDEFINED;

private:
    RenderingScope& scope_;
};

// Descriptor sets numbered from 1 and uniform memory that outlives the test; the writes are
// kept as copies (the caller's infos are gone after the call).
class Sets final : public SetHost {
public:
    // One descriptor write, holding either a buffer's range and memory or an image's view and
    // sampler; the fields of the other kind keep their defaults.
    struct Write {
        VkDescriptorSet set;
        uint32_t binding;
        VkDescriptorType type;
        uint64_t range = 0;
        const uint8_t* memory = nullptr;  // a uniform block's streamed bytes
        VkImageView view = VK_NULL_HANDLE;
        VkSampler sampler = VK_NULL_HANDLE;
    };

    // Counts up before use, so the first set is 1 and none equals the null handle. A refused
    // request uses up no number.
    VkDescriptorSet new_set(VkDescriptorSetLayout) override {
        if (refuse_sets) return VK_NULL_HANDLE;
        return handle<VkDescriptorSet>(++sets_made);
    }
    // Every block has its own allocation, but the offsets run on as if all lay in one buffer:
    // requests of 256 and 64 bytes get offsets 0 and 256. Earlier blocks are kept, so their bytes
    // can still be checked later.
    BufferSpan uniform_memory(uint64_t size) override {
        if (no_memory) return {};
        memory.push_back(std::make_unique<uint8_t[]>(size));
        // make_unique hands out zeroed bytes, which would hide a missing fill; the pattern brings
        // it to light.
        std::memset(memory.back().get(), 0xCD, size);  // what a zero fill must cover
        const BufferSpan span{handle<VkBuffer>(0x77), next_offset, memory.back().get()};
        spans[next_offset] = memory.back().get();
        next_offset += size;
        return span;
    }
    void write_sets(const VkWriteDescriptorSet* w, uint32_t count) override {
        for (uint32_t i = 0; i < count; ++i) {
            Write out{w[i].dstSet, w[i].dstBinding, w[i].descriptorType};
            if (w[i].pBufferInfo) {
                out.range = w[i].pBufferInfo->range;
                // Finds the bytes by the offset uniform_memory() gave out. at() throws for an
                // offset that is not the start of such a block.
                out.memory = spans.at(w[i].pBufferInfo->offset);
            }
            if (w[i].pImageInfo)
                out.view = w[i].pImageInfo->imageView, out.sampler = w[i].pImageInfo->sampler;
            writes.push_back(out);
        }
    }

    uintptr_t sets_made = 0;
    bool refuse_sets = false, no_memory = false;
    std::vector<std::unique_ptr<uint8_t[]>> memory;
    std::map<uint64_t, const uint8_t*> spans;  // by offset
    uint64_t next_offset = 0;
    std::vector<Write> writes;
};

// Textures made per key from any format; render targets at the addresses in `targets`; views
// and samplers named after their image and words. Counts what the binding asked for.
class Textures final : public TextureHost {
public:
    uint64_t frame() const override { return frame_number; }
    uint64_t target_changes() const override { return changes; }
    bool packs_on() const override { return packs; }
    GpuImage* target_at(uint32_t address) override {
        const auto found = targets.find(address);
        return found == targets.end() ? nullptr : found->second;
    }
    // Null for every image, so a caller gets no copy to sample from.
    GpuImage* depth_sampling_copy(GpuImage&) override { return nullptr; }
    GpuImage* placeholder(uint32_t) override { return &placeholder_image; }
    // Reports each format as four-byte RGBA, so none is turned down. `out` is reset first and
    // carries nothing over from the caller.
    bool sampled_format(uint32_t, SurfaceFormatInfo& out) override {
        out = {};
        out.format = VK_FORMAT_R8G8B8A8_UNORM;
        out.bytes = 4;
        return true;
    }
    bool sampled_target(const GpuImage&) override { return true; }
    // The key alone decides which image is returned; surface and format are those of the first
    // call with it. The counter rises on hits too, so the number of textures made is cache.size().
    GpuImage* cached_texture(uint64_t key, const TextureSlot& t, uint32_t, const SurfaceFormatInfo& format,
                             uint32_t) override {
        ++textures_made_or_found;
        std::unique_ptr<GpuImage>& image = cache[key];
        if (!image) {
            image = std::make_unique<GpuImage>();
            image->format = format.format;
            image->aspect = VK_IMAGE_ASPECT_COLOR_BIT;
            image->surface = t.surface;
            image->format_info = format;
        }
        return image.get();
    }
    // Only counts; the texture is left as it is.
    void check_fresh(GpuImage&, const TextureSlot&, uint32_t) override { ++freshness_checks; }
    bool renders_into(const GpuImage* image) const override { return drawn_into.count(image) != 0; }
    // Each target gets one snapshot image, which later calls return again, while the counter tells
    // how often one was asked for. No pixels are copied.
    GpuImage* snapshot(GpuImage& target) override {
        ++snapshots;
        if (!target.snapshot) target.snapshot = std::make_unique<GpuImage>();
        return target.snapshot.get();
    }
    void to_layout(GpuImage& image, VkImageLayout layout) override { image.layout = uint32_t(layout); }
    VkImageView view(GpuImage& image, VkImageViewType, const VkComponentMapping&,
                     VkImageAspectFlags) override {
        return reinterpret_cast<VkImageView>(&image);  // one view per image is enough here
    }
    VkSampler sampler(const uint32_t words[3], bool, VkFormat) override {
        // Only the first word tells samplers apart: 3 gives 0x5003 whatever the other two hold.
        return handle<VkSampler>(0x5000 + words[0]);
    }

    // The image a view names.
    static const GpuImage* image_of(VkImageView view) { return reinterpret_cast<const GpuImage*>(view); }

    uint64_t frame_number = 0, changes = 0;
    bool packs = false;
    std::map<uint32_t, GpuImage*> targets;
    std::set<const GpuImage*> drawn_into;
    std::map<uint64_t, std::unique_ptr<GpuImage>> cache;
    // Returned for every placeholder request; a view that names its address shows that the binding
    // fell back to it.
    GpuImage placeholder_image;
    int textures_made_or_found = 0, freshness_checks = 0, snapshots = 0;
};

// Every binding command as a line of text.
class Commands final : public BindingCommands {
public:
    void bind_pipeline(VkCommandBuffer, VkPipeline p) override { add("pipeline " + num(p)); }
    // Handles are logged as decimal numbers: set 7 bound at index 1 with layout 9 reads "set 1 7
    // layout 9".
    void bind_set(VkCommandBuffer, VkPipelineLayout layout, uint32_t index, VkDescriptorSet set) override {
        add("set " + std::to_string(index) + " " + num(set) + " layout " + num(layout));
    }
    // For this and the other dynamic state only the command is logged, not its values.
    void set_viewport(VkCommandBuffer, const VkViewport&) override { add("viewport"); }
    void set_scissor(VkCommandBuffer, const VkRect2D&) override { add("scissor"); }
    void set_blend_constants(VkCommandBuffer, const float[4]) override { add("blend"); }
    void set_stencil(VkCommandBuffer, VkStencilFaceFlags face, const uint32_t[3]) override {
        // Every face mask other than front alone is logged as back.
        add(face == VK_STENCIL_FACE_FRONT_BIT ? "stencil front" : "stencil back");
    }
    void set_depth_bias(VkCommandBuffer, const float[3]) override { add("bias"); }
    void push_constants(VkCommandBuffer, VkPipelineLayout, VkShaderStageFlags stages, uint32_t offset,
                        uint32_t, const void*) override {
        // Reads as fragment only with the fragment stage alone and offset 0; any other push is
        // logged as vertex.
        add(stages == VK_SHADER_STAGE_FRAGMENT_BIT && offset == 0 ? "push fragment" : "push vertex");
    }
    void bind_vertex_buffer(VkCommandBuffer, uint32_t binding, VkBuffer buffer,
                            VkDeviceSize offset) override {
        // A buffer from Sets, 0x77, appears as 119, so binding 2 at offset 256 reads "vertex 2
        // 119+256".
        add("vertex " + std::to_string(binding) + " " + num(buffer) + "+" + std::to_string(offset));
    }
    void bind_index_buffer(VkCommandBuffer, VkBuffer buffer, VkDeviceSize offset) override {
        add("index " + num(buffer) + "+" + std::to_string(offset));
    }

    // Hands over the lines so far and leaves the log empty, so the next check sees only what was
    // recorded after this one.
    std::vector<std::string> take() { return std::exchange(log, {}); }
    std::vector<std::string> log;

private:
    template <typename H>
    static std::string num(H h) {
        return std::to_string(number(h));
    }
    void add(std::string line) { log.push_back(std::move(line)); }
};

}  // namespace tnrx::gfx::fakes
