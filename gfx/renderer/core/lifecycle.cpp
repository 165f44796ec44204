// The renderer's factory, start-up and teardown, and its print-once warnings.
#include <chrono>
#include <cstdio>
#include <mutex>

#include "gfx/renderer/core/renderer_env.h"
#include "gfx/renderer/core/vk_renderer.h"
#include "gfx/renderer/draw/draw_stages.h"
#include "gfx/renderer/pipeline_files/pipeline_cache_file.h"
#include "gfx/renderer/targets/surface_format.h"

namespace tnrx::gfx {

// Builds the Vulkan renderer, starts it and takes it down again. create_vk_renderer is the way in:
// the constructor only stores its arguments and builds the helpers, then init takes the device and
// makes the objects in dependency order, and the caller gets the renderer only if init succeeds.
// The destructor runs teardown, which must cope with an init that stopped half-way. Effects take
// two steps: set_effects records what is wanted, and recompute_effects applies it against the
// shaders that were built.
VkRenderer::VkRenderer(const VulkanContext& ctx, uint8_t* guest_memory_base,
                       const std::filesystem::path& shaders)
    : context(ctx),
      guest_base(guest_memory_base),
      shader_folder(shaders),
      shaders_(guest_memory_base, shaders, warnings_),
      stages_(std::make_unique<DrawStages>(*this)) {}

VkRenderer::~VkRenderer() { teardown(); }

const RecordedBindings& VkRenderer::recorded() const { return stages_->recorded; }
const PipelineSelection& VkRenderer::pipeline_selection() const { return stages_->pipeline_selection; }
const RenderingScope& VkRenderer::scope() const { return stages_->scope; }
const StageSets& VkRenderer::stage_sets() const { return stages_->stage_sets; }

void VkRenderer::warn_once(const std::string& text) { warnings_.warn_once(text); }

// Only a failed command pool makes this return false. Other handles that could not be made may
// stay null, which teardown checks for.
bool VkRenderer::init(std::string* error) {
    const RendererEnv env = read_renderer_env();
    debug_flags = env.debug_flags;
    // From here teardown has work to do; while device is null it returns at once.
    device = context.device;

    // The folder above the shaders: "data/shaders" gives "data". The pipeline cache and the
    // pipeline record log both use it.
    pipeline_folder = shader_folder.parent_path();
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(context.physical_device, &props);
    // Saved data that does not fit this device is dropped, never handed to the driver.
    std::string unread;
    pipeline_cache = create_pipeline_cache(device, pipeline_folder, props, &unread);
    if (!unread.empty()) warn_once(unread);

    vkGetPhysicalDeviceMemoryProperties(context.physical_device, &memory_properties);
    // Raised to at least 16 bytes: a device reporting 4 gives 16, one reporting 256 keeps 256.
    uniform_offset_alignment = std::max<uint64_t>(props.limits.minUniformBufferOffsetAlignment, 16);
    max_uniform_range = props.limits.maxUniformBufferRange;
    stages_->stage_sets.configure(guest_base, max_uniform_range);
    // Vulkan guarantees depth-stencil attachment support for at least one of these two formats, so
    // the fallback needs no check of its own.
    depth_stencil_format =
        (format_features(VK_FORMAT_D24_UNORM_S8_UINT) & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT)
            ? VK_FORMAT_D24_UNORM_S8_UINT
            : VK_FORMAT_D32_SFLOAT_S8_UINT;
    // Said once now rather than at the first draw that meets the format.
    for (const std::string& line :
         missing_format_features([this](VkFormat f) { return format_features(f); }, depth_stencil_format))
        warn_once(line);

    VkCommandPoolCreateInfo cpi{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Lets each slot's command buffer be reset alone, without resetting the whole pool and the
    // other slots with it.
    cpi.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    cpi.queueFamilyIndex = context.queue_family;
    if (vkCreateCommandPool(device, &cpi, nullptr, &frames_.command_pool) != VK_SUCCESS) {
        frames_.command_pool = VK_NULL_HANDLE;
        if (error) *error = "vkCreateCommandPool failed";
        return false;
    }
    for (FrameSlot& s : frames_.slots) {
        VkCommandBufferAllocateInfo cai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        cai.commandPool = frames_.command_pool;
        cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        cai.commandBufferCount = 1;
        vkAllocateCommandBuffers(device, &cai, &s.cmd);
        VkFenceCreateInfo fci{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        // Starts signalled, so waiting on a slot that has not been submitted yet returns at once
        // instead of hanging.
        fci.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        vkCreateFence(device, &fci, nullptr, &s.fence);
        s.pool = create_descriptor_pool();
    }
    // A period of 0 means the device has no timestamps; query_pool then stays null, as it does
    // when creation fails. The period is in nanoseconds per tick.
    if (props.limits.timestampPeriod > 0) {
        frames_.timestamp_period = props.limits.timestampPeriod;
        VkQueryPoolCreateInfo qci{VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO};
        qci.queryType = VK_QUERY_TYPE_TIMESTAMP;
        qci.queryCount = 4;
        if (vkCreateQueryPool(device, &qci, nullptr, &frames_.query_pool) != VK_SUCCESS)
            frames_.query_pool = VK_NULL_HANDLE;
    }
    shaders_.start(device);
    pipeline_layouts.init(device);
    // A record that cannot be written is said once per reason (the next append tries again).
    pipeline_log = PipelineRecordLog(pipeline_folder, [this](const std::string& why) { warn_once(why); });
    // Records commands, so it has to follow the command pool and the slots' command buffers.
    create_placeholders();

    // The replacement index is loaded (and reported) now; its textures are used by the
    // texture binding of draws.
    const std::string pack_lines = packs.start(read_texture_pack_settings());
    std::fputs(pack_lines.c_str(), stdout);

    render_scale = env.render_scale;
    if (render_scale != 1.0f) std::printf("renderer: internal resolution %.2fx\n", render_scale);
    fx.params = read_effect_settings();
    // The order of these switches must match the list in recompute_effects, since both are filled
    // by position.
    effects_.request({fx.params.ulv_look, fx.params.ambient_occlusion, fx.params.depth_of_field,
                      fx.params.vignette, fx.params.global_illumination});
    // Vulkan needs a pipeline layout to build a pipeline, so the shared layouts are made before
    // the effects are compiled.
    create_effect_objects();
    compile_effects(built_effect_shaders());
    return true;
}

// Makes the 1x1 images and records their clears into the current frame slot, so they hold their
// values only once that slot's commands have run. An image that could not be made stays null and
// is skipped.
void VkRenderer::create_placeholders() {
    const VkImageUsageFlags usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    placeholders_.one_d = create_image(VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TYPE_1D, 1, 1, 1, false, usage,
                                       VK_IMAGE_ASPECT_COLOR_BIT, 1);
    placeholders_.two_d = create_image(VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TYPE_2D, 1, 1, 1, false, usage,
                                       VK_IMAGE_ASPECT_COLOR_BIT, 1);
    // In Vulkan a cube is a 2-D image with six layers and the cube flag.
    placeholders_.cube = create_image(VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TYPE_2D, 1, 1, 6, true, usage,
                                      VK_IMAGE_ASPECT_COLOR_BIT, 1);
    placeholders_.depth = create_image(VK_FORMAT_D32_SFLOAT, VK_IMAGE_TYPE_2D, 1, 1, 1, false, usage,
                                       VK_IMAGE_ASPECT_DEPTH_BIT, 1);
    begin_frame_slot();
    const VkClearColorValue black = {{0, 0, 0, 1}};
    for (GpuImage* p : {placeholders_.one_d.get(), placeholders_.two_d.get(), placeholders_.cube.get()}) {
        if (!p) continue;
        transition_image(*p, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        // Takes the layer count from the record, so the cube has all six faces cleared and the
        // flat images their single layer.
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, p->layers};
        vkCmdClearColorImage(cmd(), p->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
        // Left ready for sampling: a later transition to this same layout returns early and
        // records no barrier.
        transition_image(*p, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }
    if (GpuImage* d = placeholders_.depth.get()) {
        transition_image(*d, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        const VkClearDepthStencilValue one{1.0f, 0};
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
        vkCmdClearDepthStencilImage(cmd(), d->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &one, 1, &range);
        transition_image(*d, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }
}

// Makes what the effects share: one set layout with three sampled images, one pipeline layout and
// two samplers.
void VkRenderer::create_effect_objects() {
    VkDescriptorSetLayoutBinding bindings[3];
    for (uint32_t i = 0; i < 3; ++i)
        bindings[i] = {i, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT,
                       nullptr};
    VkDescriptorSetLayoutCreateInfo lci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    lci.bindingCount = 3;
    lci.pBindings = bindings;
    vkCreateDescriptorSetLayout(device, &lci, nullptr, &fx.set_layout);
    // 32 bytes is room for eight floats, within the 128 that Vulkan guarantees. An effect shader's
    // push block must fit in it.
    const VkPushConstantRange push{VK_SHADER_STAGE_FRAGMENT_BIT, 0, 32};
    VkPipelineLayoutCreateInfo pli{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    pli.setLayoutCount = 1;
    pli.pSetLayouts = &fx.set_layout;
    pli.pushConstantRangeCount = 1;
    pli.pPushConstantRanges = &push;
    vkCreatePipelineLayout(device, &pli, nullptr, &fx.pipeline_layout);
    for (VkFilter filter : {VK_FILTER_LINEAR, VK_FILTER_NEAREST}) {
        VkSamplerCreateInfo sci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
        sci.magFilter = sci.minFilter = filter;
        sci.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
        // Clamping keeps a filter that reaches past the border from picking up pixels of the
        // opposite edge.
        sci.addressModeU = sci.addressModeV = sci.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        sci.maxLod = 0;
        vkCreateSampler(device, &sci, nullptr,
                        filter == VK_FILTER_LINEAR ? &fx.linear_sampler : &fx.nearest_sampler);
    }
}

// Stores the request only; recompute_effects is what puts it into force.
void VkRenderer::set_effects(const EffectSwitches& effects) { effects_.request(effects); }

void VkRenderer::recompute_effects() {
    // An effect whose shaders failed at start-up never comes on, whatever is asked for.
    effects_.apply({fx.ulv != VK_NULL_HANDLE, fx.ao != VK_NULL_HANDLE, fx.dof != VK_NULL_HANDLE,
                    fx.vignette != VK_NULL_HANDLE, fx.gi != VK_NULL_HANDLE});
}

// Safe to run after a partial init, because handles are checked or released through their owners.
// A second call finds device null and does nothing.
void VkRenderer::teardown() {
    if (device == VK_NULL_HANDLE) return;
    {
        // Waiting for the device needs every queue left alone meanwhile.
        std::unique_lock<std::mutex> hold;
        // The mutex is optional. It is held for the wait alone and released at the end of this
        // block, before the destruction starts.
        if (context.queue_mutex) hold = std::unique_lock<std::mutex>(*context.queue_mutex);
        vkDeviceWaitIdle(device);
    }
    for (FrameSlot& s : frames_.slots) {
        // Deferred images need no further delay: the wait above finished the work that could still
        // use them.
        for (auto& image : s.deferred_images) destroy_image(*image);
        s.deferred_images.clear();
        for (StreamBuffer& b : s.streams) destroy_buffer(b);
        for (StreamBuffer& b : s.deferred_buffers) destroy_buffer(b);
        s.streams.clear();
        s.deferred_buffers.clear();
        // Destroying a pool also frees the descriptor sets allocated from it, so none are freed
        // one by one.
        if (s.pool) vkDestroyDescriptorPool(device, s.pool, nullptr);
        for (VkDescriptorPool p : s.extra_pools) vkDestroyDescriptorPool(device, p, nullptr);
        s.extra_pools.clear();
        s.pool = VK_NULL_HANDLE;
        if (s.fence) vkDestroyFence(device, s.fence, nullptr);
        s.fence = VK_NULL_HANDLE;
    }
    if (frames_.query_pool) vkDestroyQueryPool(device, frames_.query_pool, nullptr);
    frames_.query_pool = VK_NULL_HANDLE;
    for (StreamBuffer& b : frames_.arena) destroy_buffer(b);
    frames_.arena.clear();
    target_map_.release([this](GpuImage& image) { destroy_image(image); });
    texture_images_.release_images([this](GpuImage& image) { destroy_image(image); });
    // Only the Vulkan objects go here. The records stay in their pointers with null handles, and
    // their destructors later free plain memory.
    for (auto* p : {&placeholders_.one_d, &placeholders_.two_d, &placeholders_.cube, &placeholders_.depth,
                    &scan_.images[0], &scan_.images[1]})
        if (*p) destroy_image(**p);
    for (auto& [key, pipeline] : pipelines)
        if (pipeline) vkDestroyPipeline(device, pipeline, nullptr);
    pipeline_layouts.destroy();
    texture_images_.release_samplers(
        [this](VkSampler sampler) { vkDestroySampler(device, sampler, nullptr); });
    shaders_.release();
    if (pipeline_cache) vkDestroyPipelineCache(device, pipeline_cache, nullptr);
    destroy_effect_objects();
    if (fx.pipeline_layout) vkDestroyPipelineLayout(device, fx.pipeline_layout, nullptr);
    if (fx.set_layout) vkDestroyDescriptorSetLayout(device, fx.set_layout, nullptr);
    if (fx.linear_sampler) vkDestroySampler(device, fx.linear_sampler, nullptr);
    if (fx.nearest_sampler) vkDestroySampler(device, fx.nearest_sampler, nullptr);
    fx.pipeline_layout = VK_NULL_HANDLE;
    fx.set_layout = VK_NULL_HANDLE;
    fx.linear_sampler = fx.nearest_sampler = VK_NULL_HANDLE;
    // Frees the slots' command buffers along with the pool, which is why the loop over the slots
    // does not.
    if (frames_.command_pool) vkDestroyCommandPool(device, frames_.command_pool, nullptr);
    pipelines.clear();
    pipeline_cache = VK_NULL_HANDLE;
    frames_.command_pool = VK_NULL_HANDLE;
    // Cleared last, since the calls above need it; this is also the mark that teardown has run.
    device = VK_NULL_HANDLE;
}

// On failure out is left empty, because it is reset first and set only at the end. error may be
// null.
void create_vk_renderer(std::unique_ptr<Renderer>& out, const VulkanContext& context,
                        uint8_t* guest_memory_base, const std::filesystem::path& shader_folder,
                        std::string* error) {
    out.reset();
    if (context.device == VK_NULL_HANDLE) {
        if (error) *error = "no Vulkan device";
        return;
    }
    auto renderer = std::make_unique<VkRenderer>(context, guest_memory_base, shader_folder);
    if (!renderer->init(error)) return;  // the destructor tears it down
    // Only the pointer moves. The object must keep its address, since DrawStages and the warning
    // callback given to the pipeline log were built with it.
    out = std::move(renderer);
}

}  // namespace tnrx::gfx
