// One GX2 draw as Vulkan commands in the current frame slot: shaders, vertex range and
// streams, uniform blocks, render targets, descriptor sets, pipeline, rendering scope,
// dynamic state, push constants and the draw command. A draw that cannot be carried out
// records nothing more, is counted with its reason and never fails towards the guest.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/renderer/core/vk_renderer.h"
#include "gfx/renderer/draw/draw_inputs.h"
#include "gfx/renderer/draw/draw_stages.h"
#include "gfx/renderer/draw/draw_targets.h"
#include "gfx/renderer/draw/pipeline_selection.h"
#include "gfx/renderer/draw/recorded_bindings.h"
#include "gfx/renderer/pipelines/graphics_pipeline.h"
#include "gfx/renderer/pipelines/pipeline_tables.h"
#include "gfx/renderer/streams/primitive_expansion.h"
#include "gfx/vulkan/vk_compat.h"

namespace tnrx::gfx {
namespace {

constexpr uint64_t kGuestEnd = uint64_t(1) << 32;
constexpr uint32_t kDebugNoAlphaTest = 1, kDebugGeometryOnly = 8;
constexpr uint32_t kMaxVertexSpan = 0x400001;
constexpr uint32_t kPixelOutputMaskOffset = 148;

uint32_t read_be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Rounds to the nearest integer, halves away from zero; 0 becomes 1.
uint32_t scissor_extent(float value) {
    const float r = std::round(value);
    if (!(r > 0)) return 1;
    return r >= 4294967295.0f ? 0xFFFFFFFFu : uint32_t(r);
}

uint32_t scissor_offset(float value) {
    if (!(value > 0)) return 0;
    return value >= 4294967295.0f ? 0xFFFFFFFFu : uint32_t(value);
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The viewport of a draw into a render area of w x h at scale s (guest y grows downwards:
// a negative height); unclamped: the depth range as the guest gave it.
VkViewport draw_viewport(const DrawState& state, float s, bool unclamped, uint32_t w, uint32_t h) {
    VkViewport vp{state.viewport[0] * s, (state.viewport[1] + state.viewport[3]) * s,
                  state.viewport[2] * s, -state.viewport[3] * s,
                  state.viewport[4],     state.viewport[5]};
    if (!unclamped) vp.minDepth = clamp01(vp.minDepth), vp.maxDepth = clamp01(vp.maxDepth);
    if (!(vp.width > 0)) vp = {0, float(h), float(w), -float(h), 0, 1};
    return vp;
}

// The scissor of a draw: the render area, or the guest's scissor scaled and kept inside it.
VkRect2D draw_scissor(const DrawState& state, float s, uint32_t w, uint32_t h) {
    VkRect2D scissor{{0, 0}, {w, h}};
    if (!state.scissor_valid) return scissor;
    const uint32_t x = std::min(w, scissor_offset(float(state.scissor[0]) * s));
    const uint32_t y = std::min(h, scissor_offset(float(state.scissor[1]) * s));
    scissor.offset = {int32_t(x), int32_t(y)};
    scissor.extent = {std::min(w - x, scissor_extent(float(state.scissor[2]) * s)),
                      std::min(h - y, scissor_extent(float(state.scissor[3]) * s))};
    return scissor;
}

// Every field of the key the draw uses, each time.
void fill_pipeline_key(PipelineSelection::KeyWriter& put, PipelineKey& k,
                       const LoadedShader* const shaders[3], VkPrimitiveTopology topology,
                       const DrawInputs& inputs, const DrawTargets& targets, const DrawState& state,
                       bool clip_control) {
    const LoadedShader *vs = shaders[0], *ps = shaders[1], *gs = shaders[2];
    put(k.vertex_shader, vs->key), put(k.pixel_shader, ps->key), put(k.geometry_shader, gs ? gs->key : 0);
    put(k.topology, uint32_t(topology));
    put(k.negative_one_to_one, clip_control && !state.half_z ? 1 : 0);
    const std::vector<uint32_t>& vertex_inputs = inputs.vertex_inputs();
    const std::vector<uint32_t>& instance_inputs = inputs.instance_inputs();
    put(k.vertex_attribute_count, uint32_t(vertex_inputs.size()));
    put(k.instance_attribute_count, uint32_t(instance_inputs.size()));
    for (size_t i = 0, n = vertex_inputs.size(); i < n; ++i) put(k.vertex_locations[i], vertex_inputs[i]);
    for (size_t i = 0, n = instance_inputs.size(); i < n; ++i)
        put(k.instance_locations[i], instance_inputs[i]);
    const uint32_t color_count = targets.color_count();
    GpuImage* const* colors = targets.colors();
    put(k.color_count, color_count);
    for (uint32_t i = 0; i < color_count; ++i) {
        put(k.color_formats[i], colors[i] ? uint32_t(colors[i]->format) : 0);
        put(k.blend_enable[i], (state.blend_enable_mask >> i) & 1);
        const BlendTarget& b = state.blend[i];
        uint32_t* codes = k.blend_codes[i];
        put(codes[0], b.color_src), put(codes[1], b.color_dst), put(codes[2], b.color_op);
        put(codes[3], b.alpha_src), put(codes[4], b.alpha_dst), put(codes[5], b.alpha_op);
        put(k.separate_alpha[i], b.separate_alpha);
        put(k.write_mask[i], state.color_write ? state.channel_masks[i] : 0);
    }
    const GpuImage* depth = targets.depth();
    put(k.depth_format, depth ? uint32_t(depth->format) : 0);
    put(k.depth_test, state.depth_test), put(k.depth_write, state.depth_write),
        put(k.depth_compare, state.depth_func);
    put(k.stencil_test, targets.stencil());
    if (targets.stencil()) {
        const StencilFace* faces[2] = {&state.front, state.back_stencil ? &state.back : &state.front};
        uint32_t* out[2] = {k.front_stencil, k.back_stencil};
        for (int f = 0; f < 2; ++f) {
            put(out[f][0], faces[f]->func), put(out[f][1], faces[f]->zpass_op);
            put(out[f][2], faces[f]->zfail_op), put(out[f][3], faces[f]->fail_op);
        }
    }
    put(k.cull_front, state.cull_front), put(k.cull_back, state.cull_back);
    put(k.front_face_clockwise, state.front_face);
    put(k.depth_bias_enable,
        depth && state.depth_test && !state.depth_write && (state.offset_front || state.offset_back));
}

}  // namespace

StreamSpan RendererPlacement::stream_alloc(uint64_t size, uint64_t alignment) {
    const BufferSpan s = renderer_.stream_alloc(size, alignment);
    return {s.buffer, s.offset, s.pointer};
}

StreamSpan RendererPlacement::arena_alloc(const void* data, uint64_t size, VkPipelineStageFlags2 dst_stage,
                                          VkAccessFlags2 dst_access) {
    const BufferSpan s = renderer_.arena_alloc(data, size, dst_stage, dst_access);
    return {s.buffer, s.offset, s.pointer};
}

uint64_t RendererPlacement::frame_counter() const { return renderer_.frame_memory().frame_counter; }

void VkRenderer::skip_draw(SkipReason reason) { counters_.count_skip(reason); }

void VkRenderer::flush_draw_caches() {
    for (StreamBuffer& b : frames_.arena) slot().deferred_buffers.push_back(b);
    frames_.arena.clear();
    frames_.arena_bytes = 0;
    vertex_cache.clear();
    index_cache.entries.clear();
}

void VkRenderer::dump_draw(const DrawState& state, const DrawParams& params,
                           const LoadedShader* const shaders[3], const uint32_t range[2],
                           const void* vertex_values, uint32_t stream_vertices, uint32_t output_mask) {
    const DrawStages& stages = *stages_;
    const std::vector<uint32_t>& vertex_inputs = stages.inputs.vertex_inputs();
    DrawDumpInputs in;
    in.number = counters_.draws_seen();
    in.state = &state;
    in.params = &params;
    in.vs_key = shaders[0]->key, in.ps_key = shaders[1]->key, in.gs_key = shaders[2] ? shaders[2]->key : 0;
    in.lo = range[0], in.hi = range[1];
    in.vertex_inputs = &vertex_inputs;
    in.vertex_attribs = &stages.inputs.vertex_attribs();
    in.vertex_values = static_cast<const uint8_t*>(vertex_values);
    in.vertex_values_size = vertex_values ? size_t(stream_vertices) * vertex_inputs.size() * 16 : 0;
    in.ps_output_mask = output_mask;
    const char* names[3] = {"vert", "frag", "geom"};
    for (int i = 0; i < 3; ++i)
        if (shaders[i])
            in.stages.push_back(
                {names[i], &state.stages[i], &shaders[i]->samplers, &shaders[i]->uniform_blocks});
    in.is_render_target = [this](uint32_t address) { return target_map_.at(address) != nullptr; };
    in.guest_memory = guest_base;
    append_draw_block(dump, in);
}

void VkRenderer::draw(const DrawState& state, const DrawParams& params) {
    DrawStages& stages = *stages_;
    // What the front end wrote is noted before anything else: a draw that ends early still
    // passes it on to the next.
    stages.written.begin_draw(state, params.writes);

    // 1. Nothing to draw.
    if (params.count == 0 || params.instances == 0) return;

    // 2. Scene-effect detection: the scene effects run before the draw that ends the scene.
    if (effects_.scene_effects_on() && scene_effect_step(scene, state, true, scan_.tv_guest_width,
                                                         scan_.tv_guest_height) == SceneStep::kEndOfScene)
        run_scene_effects_on_recorded_targets();

    // 3. Cache limits: all three caches are flushed together.
    if (frames_.arena_bytes > 0x10000000ull || vertex_cache.cache_bytes > 0x20000000ull ||
        index_cache.entries.size() > 65536)
        flush_draw_caches();

    // 4. Shaders.
    LoadedShader* vs = lookup_shader(kStageVertex, state.vs);
    LoadedShader* ps = lookup_shader(kStagePixel, state.ps);
    LoadedShader* gs = state.gs ? lookup_shader(kStageGeometry, state.gs) : nullptr;
    if (!vs || !ps || (state.gs && !gs)) return skip_draw(SkipReason::kShaderMissing);
    if (!gs && (debug_flags & kDebugGeometryOnly)) return skip_draw(SkipReason::kNonGeometryDraw);

    // The slot is begun before anything is placed in its streaming memory or descriptor
    // pools: beginning it later would reset them under this draw's data. It stays begun up to
    // the draw command: only the frame's end submits it, and nothing a draw does ends it.
    begin_frame_slot();

    // 5. Vertex range.
    expanded_indices_.clear();
    IndexCacheEntry* index_entry = nullptr;
    uint32_t lo = 0, hi = 0;
    if (params.indexed) {
        const IndexConversion c = convert_indices(index_cache, guest_base, params, frames_.frame_counter);
        if (c.status == IndexConversion::kAllRestart) return;
        // Indices past the end of guest memory are never read.
        if (c.status == IndexConversion::kOutsideGuest) return skip_draw(SkipReason::kIndicesOutsideGuest);
        index_entry = c.entry;
        lo = c.lo, hi = c.hi;
        if (mode_expands(params.mode)) expanded_indices_ = index_entry->indices;
    } else {
        lo = params.first;
        hi = params.first + params.count - 1;
    }
    // 6. Vertex range limit.
    if (hi - lo >= kMaxVertexSpan) return skip_draw(SkipReason::kVertexRangeTooLarge);
    const uint32_t n = hi - lo + 1;

    // 7. Line loops, quads and quad strips.
    if (params.mode == kModeLineLoop || params.mode == kModeQuadList || params.mode == kModeQuadStrip)
        expand_primitives(params.mode, params.indexed != 0, params.count, expanded_indices_);
    // Without a whole quad nothing is left to draw; an empty list would otherwise become a
    // plain draw of the stream's vertices.
    if (params.mode != kModeRectList && mode_expands(params.mode) && expanded_indices_.empty()) return;

    // 8. Vertex-input classification: the last record of each semantic decides.
    stages.inputs.classify(vs->inputs, state, stages.written);
    const std::vector<uint32_t>& vertex_inputs = stages.inputs.vertex_inputs();
    const std::vector<uint32_t>& instance_inputs = stages.inputs.instance_inputs();

    // 9. Per-vertex stream.
    GpuPlacement& gpu = *draw_placement;
    const VertexStreamContext ctx{vertex_cache, gpu, guest_base, &lo, state, stages.inputs.version()};
    VertexStream vertex_stream, instance_stream;
    const bool host_copy = params.mode == kModeRectList || dump.draw_dump_on();
    convert_vertex_streams(ctx, stages.inputs.vertex_attribs(), n, false, host_copy, vertex_stream);
    // Without streaming memory there is nothing to feed the inputs.
    if (!vertex_inputs.empty() && !vertex_stream.buffer) return skip_draw(SkipReason::kVertexStreamNotPlaced);

    // 10. Rectangle lists.
    uint32_t stream_vertices = n;
    if (params.mode == kModeRectList) {
        const void* unexpanded = vertex_stream.host;
        if (!expand_rectangles(params.indexed != 0, params.count, n, uint32_t(vertex_inputs.size()),
                               expanded_indices_, vertex_stream, gpu)) {
            // The expansion replaces the stream once it has memory for it: a stream left as
            // it was means that memory was not there.
            if (vertex_stream.host == unexpanded) return skip_draw(SkipReason::kRectangleExpansionNotPlaced);
            return;  // no complete rectangle
        }
        stream_vertices = n + params.count / 3;
    }

    // The pixel shader's colour output mask, read only inside guest memory.
    uint32_t output_mask = 0;
    if (uint64_t(state.ps) + kPixelOutputMaskOffset + 4 <= kGuestEnd)
        output_mask = read_be32(guest_base + state.ps + kPixelOutputMaskOffset);

    // 11. Draw dump.
    const LoadedShader* shaders[3] = {vs, ps, gs};
    if (dump.draw_dump_on()) {
        const uint32_t range[2] = {lo, hi};
        dump_draw(state, params, shaders, range, vertex_stream.host, stream_vertices, output_mask);
    }

    // 12. Per-instance stream.
    if (!instance_inputs.empty()) {
        if (!convert_vertex_streams(ctx, stages.inputs.instance_attribs(), params.instances, true, false,
                                    instance_stream))
            return skip_draw(SkipReason::kInstanceCountTooLarge);
        if (!instance_stream.buffer) return skip_draw(SkipReason::kInstanceStreamNotPlaced);
    }

    // 13. Index buffer.
    const VkPrimitiveTopology topology = gs ? VK_PRIMITIVE_TOPOLOGY_POINT_LIST : gx2_topology(params.mode);
    const IndexPlacement indices =
        place_indices(index_entry, params.mode, topology, expanded_indices_, index_scratch_, gpu);
    if (!indices.draw) return skip_draw(SkipReason::kIndexBufferNotPlaced);

    // 14-15. Colour and depth targets, the render area.
    if (!stages.targets.choose(stages.host, state, output_mask, stages.written))
        return skip_draw(SkipReason::kNoRenderTarget);
    const uint32_t render_w = stages.targets.width(), render_h = stages.targets.height();
    const StencilFace& back_face = state.back_stencil ? state.back : state.front;

    // 16. Descriptor sets: vertex, pixel, geometry.
    VkDescriptorSet sets[3] = {};
    for (uint32_t stage = 0; stage < 3; ++stage)
        if (shaders[stage])
            sets[stage] =
                stages.stage_sets.set_for(stages.host, stages.textures, frames_.frame_counter, stage,
                                          *shaders[stage], state.stages[stage], stages.written);

    // 17. Attribute limits.
    if (vertex_inputs.size() > 32 || instance_inputs.size() > 32)
        return skip_draw(SkipReason::kTooManyAttributes);

    // 18. Pipeline key and pipeline: a draw made from what the last drawn one was made from
    // has its key and pipeline.
    const FixedStateMemo::Inputs fixed{
        shaders,     &stages.targets, &stages.inputs, target_map_.changes(), uint32_t(topology),
        debug_flags, render_scale};
    const bool repeated = stages.fixed_state.same(state, fixed, stages.written);
    VkPipelineLayout layout = stages.fixed_state.layout();
    VkPipeline pipeline = stages.fixed_state.pipeline();
    if (!repeated) {
        stages.fixed_state.forget();
        PipelineKey& k = stages.pipeline_selection.start_key(
            uint32_t(vertex_inputs.size()), uint32_t(instance_inputs.size()), stages.targets.color_count(),
            stages.targets.stencil());
        fill_pipeline_key(stages.pipeline_selection.writer(), k, shaders, topology, stages.inputs,
                          stages.targets, state,
                          context.depth_clip_control && context.depth_range_unrestricted);
        const VkDescriptorSetLayout set_layouts[3] = {vs->set_layout, ps->set_layout,
                                                      gs ? gs->set_layout : nullptr};
        const PipelineSelection::Choice chosen = stages.pipeline_selection.select(
            set_layouts, pipeline_layouts, pipelines, pipeline_log,
            [&](const PipelineKey& key, VkPipelineLayout made_layout) {
                const VkShaderModule modules[3] = {vs->module, ps->module, gs ? gs->module : VK_NULL_HANDLE};
                return create_graphics_pipeline(
                    {device, context.physical_device, pipeline_cache, debug_flags}, key, made_layout,
                    modules);
            });
        if (!chosen.pipeline) return skip_draw(SkipReason::kPipelineCreationFailed);
        layout = chosen.layout;
        pipeline = chosen.pipeline;
    }
    const PipelineKey& k = stages.pipeline_selection.key();

    // 19. Rendering scope: kept open while the attachments are the same.
    if (!stages.scope.enter(stages.host, stages.targets)) return skip_draw(SkipReason::kRenderingNotBegun);

    // 20. Bind the pipeline and the stages' sets, each only when the command buffer does
    // not hold it from the last draw.
    const VkCommandBuffer cb = cmd();
    RecordedBindings& held = stages.recorded;
    held.begin(cb, frames_.frame_counter, cmd_requests);
    held.pipeline(pipeline, layout);
    held.sets(sets);

    // 21-22. Dynamic state and push constants, unless the buffer holds them from a draw
    // made from the same.
    if (!repeated || !held.continued()) {
        const VkViewport vp = draw_viewport(state, render_scale, k.negative_one_to_one, render_w, render_h);
        const VkRect2D scissor = draw_scissor(state, render_scale, render_w, render_h);
        const uint32_t stencil[6] = {state.front.compare_mask, state.front.write_mask, state.front.ref,
                                     back_face.compare_mask,   back_face.write_mask,   back_face.ref};
        held.dynamic_state(vp, scissor, state.blend_constant, stencil);
        if (k.depth_bias_enable) {
            // polygon_offset: front offset, front scale, back offset, back scale, clamp.
            const bool back = !state.offset_front && state.offset_back;
            const float offset = state.polygon_offset[back ? 2 : 0],
                        scale = state.polygon_offset[back ? 3 : 1];
            const float clamp = context.depth_bias_clamp ? -std::fabs(state.polygon_offset[4]) : 0.0f;
            const float bias[3] = {-std::fabs(offset), clamp, -std::fabs(scale)};
            held.depth_bias(bias);
        }
        const uint32_t alpha_func =
            (!state.alpha_test || (debug_flags & kDebugNoAlphaTest)) ? 7 : state.alpha_func;
        uint8_t fragment_push[8];
        std::memcpy(fragment_push, &alpha_func, 4);
        std::memcpy(fragment_push + 4, &state.alpha_ref, 4);
        held.push_constants(fragment_push, state.point_size * render_scale);
    }

    // 23. Vertex buffers.
    if (!vertex_inputs.empty() && vertex_stream.buffer)
        held.vertex_buffer(0, vertex_stream.buffer, vertex_stream.offset);
    if (!instance_inputs.empty() && instance_stream.buffer)
        held.vertex_buffer(1, instance_stream.buffer, instance_stream.offset);

    // 24. The draw command: stream vertex 0 is guest vertex lo.
    if (indices.count != 0) {
        held.index_buffer(indices.buffer, indices.offset);
        vkCmdDrawIndexed(cb, indices.count, params.instances, 0, 0, 0);
    } else {
        vkCmdDraw(cb, params.count, params.instances, 0, 0);
    }
    held.end(cmd_requests);
    if (!repeated) stages.fixed_state.remember(state, fixed, layout, pipeline, stages.written.draw());
    // 25. Drawn.
    counters_.count_draw();
}

}  // namespace tnrx::gfx
