// VkRenderer, the Vulkan implementation of Renderer. Reached by the program only through
// create_vk_renderer; this header is for the renderer's own sources and its tests. Every
// member runs on the thread holding the GX2 lock (or before the game starts), except the
// atomic switches of set_effects, set_texture_packs, set_texture_dumping and
// dumped_textures.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gfx/present/presenter.h"
#include "gfx/renderer/compose/effect_objects.h"
#include "gfx/renderer/core/frame_memory.h"
#include "gfx/renderer/core/gpu_records.h"
#include "gfx/renderer/core/renderer_images.h"
#include "gfx/renderer/core/running_counts.h"
#include "gfx/renderer/core/texture_images.h"
#include "gfx/renderer/core/warnings.h"
#include "gfx/renderer/draw/renderer_placement.h"
#include "gfx/renderer/effects/effect_toggles.h"
#include "gfx/renderer/effects/scene_detection.h"
#include "gfx/renderer/packs/texture_packs.h"
#include "gfx/renderer/pipeline_files/pipeline_record_log.h"
#include "gfx/renderer/pipelines/pipeline_layouts.h"
#include "gfx/renderer/pipelines/pipeline_map.h"
#include "gfx/renderer/renderer.h"
#include "gfx/renderer/report/draw_dump.h"
#include "gfx/renderer/shaders/shader_library.h"
#include "gfx/renderer/streams/index_conversion.h"
#include "gfx/renderer/streams/vertex_streams.h"
#include "gfx/renderer/targets/render_target_map.h"

namespace tnrx::gfx {

struct EffectShaderSpirv;
// The draw's stages (draw/draw_stages.h).
struct DrawStages;
class RendererDrawHost;
class StageSets;
class PipelineSelection;
class RecordedBindings;
class RenderingScope;

class VkRenderer final : public Renderer {
public:
    VkRenderer(const VulkanContext& ctx, uint8_t* guest_memory_base, const std::filesystem::path& shaders);
    ~VkRenderer() override;

    bool init(std::string* error);
    void teardown();
    void warn_once(const std::string& text);

    // Frame slots and GPU memory.
    // Every request for the command buffer is counted: a draw knows from the count whether
    // anything else was recorded since its own bindings.
    VkCommandBuffer cmd() const {
        ++cmd_requests;
        return frames_.slots[frames_.frame_counter & 1].cmd;
    }
    FrameSlot& slot() { return frames_.slots[frames_.frame_counter & 1]; }
    void begin_frame_slot();
    void end_active_rendering();
    // Ends and submits the slot's command buffer with its fence; advances the frame counter.
    void submit_frame_slot();
    // Waits for the fence of the slot submitted last.
    void wait_last_submission();
    std::unique_ptr<GpuImage> create_image(VkFormat format, VkImageType type, uint32_t width, uint32_t height,
                                           uint32_t layers, bool cube, VkImageUsageFlags usage,
                                           VkImageAspectFlags aspect, uint32_t levels);
    void destroy_image(GpuImage& image);
    void retire_image(std::unique_ptr<GpuImage> image);  // into the slot's deferred destruction
    void transition_image(GpuImage& image, VkImageLayout layout);
    VkImageView get_image_view(GpuImage& image, VkImageViewType type, const VkComponentMapping& mapping,
                               VkImageAspectFlags aspect);
    GpuImage* snapshot_render_target(GpuImage& target);
    BufferSpan stream_alloc(uint64_t size, uint64_t alignment);
    BufferSpan arena_alloc(const void* data, uint64_t size, VkPipelineStageFlags2 stages,
                           VkAccessFlags2 access);
    VkDescriptorSet alloc_descriptor_set(VkDescriptorSetLayout layout);
    void destroy_buffer(StreamBuffer& buffer);
    // A buffer with memory of the wanted properties (mapped when host visible); false,
    // with nothing left over, when the device cannot make it.
    bool create_buffer(uint64_t size, VkBufferUsageFlags usage, VkMemoryPropertyFlags wanted,
                       StreamBuffer& out);
    VkDescriptorPool create_descriptor_pool();

    // Render targets and formats.
    VkFormatFeatureFlags format_features(VkFormat format) const;
    GpuImage* get_render_target(const SurfaceDesc& surface, bool depth, bool seed_from_guest);

    // Texture upload.
    // rendered_order: texels as a draw writes them (render-target seeding).
    void upload_texture(GpuImage& image, const SurfaceDesc& surface, const SurfaceFormatInfo& format,
                        uint32_t slices, std::vector<uint8_t>* level0_bytes, uint32_t* level0_pitch,
                        bool rendered_order = false);

    // Draw translation.
    void skip_draw(SkipReason reason);
    // The draw-dump block of a draw whose vertex range is range[0]..range[1] (vertex_values:
    // the host copy of its per-vertex stream of stream_vertices vertices, or null).
    void dump_draw(const DrawState& state, const DrawParams& params, const LoadedShader* const shaders[3],
                   const uint32_t range[2], const void* vertex_values, uint32_t stream_vertices,
                   uint32_t output_mask);
    // The image descriptor of one sampler entry of a stage's shader (its texture made
    // current and ready to sample); false when it has none.
    bool describe_sampler(const StageState& stage_state, uint32_t slot, uint32_t type,
                          VkDescriptorImageInfo& out);
    void check_texture_fresh(GpuImage& image, const TextureSlot& t, uint32_t type);
    VkSampler get_sampler(const uint32_t words[3], bool compare, VkFormat format);
    GpuImage* depth_sampling_copy(GpuImage& target);
    void flush_draw_caches();

    // The running counts (draws, skips, uploads, hashes, barriers, images).
    const RunningCounts& counters() const { return counters_; }
    // The texture images and samplers made so far.
    const TextureImages& texture_images() const { return texture_images_; }
    // The render targets by guest address.
    const RenderTargetMap& target_map() const { return target_map_; }
    // The effects as asked for and as in effect.
    const EffectToggles& effects() const { return effects_; }

    // What the draw's stages hold from the last draw, for tests.
    const RecordedBindings& recorded() const;
    const PipelineSelection& pipeline_selection() const;
    const RenderingScope& scope() const;
    const StageSets& stage_sets() const;

    // Translated shaders (the shader library's).
    LoadedShader* lookup_shader(uint32_t stage, uint32_t object) { return shaders_.lookup(stage, object); }
    LoadedShader* load_cached_shader(uint32_t stage, uint64_t key) {
        return shaders_.load_cached(stage, key);
    }

    // What the renderer holds, read by its tests and benches.
    const VulkanContext& vulkan_context() const { return context; }
    VkDevice vulkan_device() const { return device; }
    uint64_t uniform_alignment() const { return uniform_offset_alignment; }
    VkFormat depth_target_format() const { return depth_stencil_format; }
    uint32_t render_debug() const { return debug_flags; }  // the TNRX_RENDER_DEBUG bits
    float internal_resolution() const { return render_scale; }
    const FrameMemory& frame_memory() const { return frames_; }
    const ShaderLibrary& shader_library() const { return shaders_; }
    const EffectObjects& effect_objects() const { return fx; }
    const Placeholders& placeholders() const { return placeholders_; }
    const ScanOutImages& scan_out_images() const { return scan_; }
    const PipelineMap& pipeline_map() const { return pipelines; }
    const VertexStreamCache& vertex_streams() const { return vertex_cache; }
    const SceneEffectState& scene_state() const { return scene; }
    const TexturePacks& texture_packs() const { return packs; }
    const Warnings& warnings() const { return warnings_; }
    // The frame slots' streaming memory and the arena, as the draws' conversions place into.
    RendererPlacement& placement() { return placement_; }

    // Set by tests to reach states a run reaches otherwise (a debug switch, another scale, a
    // device without a feature, memory that runs out, caches grown, an effect's state).
    void set_render_debug(uint32_t flags) { debug_flags = flags; }
    void set_internal_resolution(float scale) { render_scale = scale; }
    void set_draw_placement(GpuPlacement* placement) { draw_placement = placement ? placement : &placement_; }
    VulkanContext& mutable_vulkan_context() { return context; }
    EffectObjects& mutable_effect_objects() { return fx; }
    PipelineMap& mutable_pipeline_map() { return pipelines; }
    PipelineLayouts& mutable_pipeline_layouts() { return pipeline_layouts; }
    VertexStreamCache& mutable_vertex_streams() { return vertex_cache; }
    SceneEffectState& mutable_scene_state() { return scene; }
    TexturePacks& mutable_texture_packs() { return packs; }

    // Renderer
    bool clear_color(const SurfaceDesc& color_buffer, const float color[4]) override;
    bool clear_depth_stencil(const SurfaceDesc& depth_buffer, float depth, uint32_t stencil,
                             uint32_t flags) override;
    bool copy_surface(const SurfaceDesc& source, uint32_t source_slice, const SurfaceDesc& destination,
                      uint32_t destination_slice) override;
    bool scan_out(const SurfaceDesc& color_buffer, uint32_t target) override;
    void set_gamepad_view(uint32_t mode) override { gamepad_view = mode; }
    void draw(const DrawState& state, const DrawParams& params) override;
    OutputImage end_frame() override;
    bool read_presented_image(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height) override;
    bool read_render_target(uint32_t surface, std::vector<uint8_t>& rgba, uint32_t& width,
                            uint32_t& height) override;
    std::string statistics() override;
    std::string resource_counts() override;
    std::vector<std::pair<uint32_t, uint32_t>> render_targets() override;
    void set_draw_dump(bool on) override { dump.set_draw_dump(on); }
    std::string take_draw_dump() override { return dump.take_draw_dump(); }
    size_t prewarm_pipelines(std::function<void(uint64_t done, uint64_t total)> progress) override;
    void save_pipeline_cache() override;
    void set_effects(const EffectSwitches& effects) override;
    void set_texture_packs(bool on) override { packs.set_texture_packs(on); }
    void set_texture_dumping(bool on) override { packs.set_texture_dumping(on); }
    uint64_t dumped_textures() override { return packs.dumped_textures(); }

    // Effects: start-up from these compiled shaders, one full-screen pass (inputs: one to
    // three, the missing ones repeat the first; push null: zeros), the scene effects on a
    // colour target with its depth target, and the frame's composition before submission.
    void compile_effects(const std::vector<EffectShaderSpirv>& shaders);
    void destroy_effect_objects();
    void run_effect_pass(VkPipeline pipeline, GpuImage& target, std::initializer_list<GpuImage*> inputs,
                         const EffectPush* push);
    void run_scene_effects(GpuImage& color, GpuImage& depth);
    // At the end of the scene: the scene effects on the recorded colour and depth render
    // targets, when both exist (nothing is created) and the depth one has a depth aspect.
    void run_scene_effects_on_recorded_targets();
    GpuImage* compose_frame();
    void recompute_effects();

private:
    friend class RendererDrawHost;  // the renderer as its draw's components see it

    // The renderer's own state, reached by its calls and the views above.
    uint32_t debug_flags = 0;  // TNRX_RENDER_DEBUG

    // Device
    VulkanContext context;
    VkDevice device = VK_NULL_HANDLE;
    uint64_t uniform_offset_alignment = 256;
    VkFormat depth_stencil_format = VK_FORMAT_D24_UNORM_S8_UINT;

    float render_scale = 1.0f;  // the internal resolution factor

    FrameMemory frames_;
    ScanOutImages scan_;
    Placeholders placeholders_;

    // Pipelines
    PipelineMap pipelines;
    PipelineLayouts pipeline_layouts;

    // Draw translation: the conversion caches kept from draw to draw (the draw's own stages
    // and scratch are further below).
    RendererPlacement placement_{*this};
    GpuPlacement* draw_placement = &placement_;  // where draws place their streams
    VertexStreamCache vertex_cache;
    SceneEffectState scene;

    EffectObjects fx;    // the effect passes
    TexturePacks packs;  // the index, the switches and the dump state

    DrawDump dump;
    VkPhysicalDeviceMemoryProperties memory_properties = {};
    uint64_t max_uniform_range = 16384;  // the device's maxUniformBufferRange after init
    uint8_t* guest_base = nullptr;
    std::filesystem::path shader_folder;
    Warnings warnings_;
    ShaderLibrary shaders_;
    std::filesystem::path pipeline_folder;
    uint32_t gamepad_view = 0;
    VkPipelineCache pipeline_cache = VK_NULL_HANDLE;
    uint64_t pipelines_at_last_save = 0;
    PipelineRecordLog pipeline_log;
    IndexCache index_cache;
    mutable std::unordered_map<VkFormat, VkFormatFeatureFlags> format_feature_cache;

    RunningCounts counters_;
    TextureImages texture_images_;
    RenderTargetMap target_map_;
    EffectToggles effects_;

    // Requests for the command buffer so far (cmd() counts them): what the buffer holds from
    // the last draw is known while nothing else asked for it since.
    mutable uint64_t cmd_requests = 0;
    // The draw's stages, each owning its memo, and the scratch kept from draw to draw. The
    // stages are held apart (see DrawStages): the renderer reaches each through this one.
    std::unique_ptr<DrawStages> stages_;
    std::vector<uint32_t> expanded_indices_, index_scratch_;

    void create_placeholders();
    void create_effect_objects();
    // Copies a colour image (TRANSFER_SRC) into streaming memory and submits; the span
    // holds width x height x 4 bytes once the submission is waited for.
    BufferSpan record_readback(GpuImage& image);
};

}  // namespace tnrx::gfx
