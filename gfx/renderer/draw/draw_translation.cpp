// One GX2 draw as Vulkan commands in the current frame slot: shaders, vertex range and
// streams, uniform blocks, render targets, descriptor sets, pipeline, rendering scope,
// dynamic state, push constants and the draw command. A draw that cannot be carried out
// records nothing more, is counted with its reason and never fails towards the guest.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/renderer/core/vk_renderer.h"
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

// Zeroes what a key filled for the counts it holds has past the given counts.
void clear_key_tails(PipelineKey& k, uint32_t vertex_count, uint32_t instance_count, uint32_t color_count,
                     bool stencil) {
    const auto clear = [](uint32_t* array, uint32_t from, uint32_t to) {
        if (to > from) std::fill(array + from, array + to, 0u);
    };
    clear(k.vertex_locations, vertex_count, k.vertex_attribute_count);
    clear(k.instance_locations, instance_count, k.instance_attribute_count);
    if (k.color_count > color_count) {
        for (uint32_t* a : {k.color_formats, k.blend_enable, k.separate_alpha, k.write_mask})
            clear(a, color_count, k.color_count);
        clear(&k.blend_codes[0][0], color_count * 6, k.color_count * 6);
    }
    if (k.stencil_test && !stencil) {
        std::fill(std::begin(k.front_stencil), std::end(k.front_stencil), 0u);
        std::fill(std::begin(k.back_stencil), std::end(k.back_stencil), 0u);
    }
}

// Writes key fields, noting whether any of them took a new value.
struct KeyWriter {
    bool changed = false;
    template <typename T, typename V>
    void operator()(T& field, V value) {
        changed |= field != T(value);
        field = T(value);
    }
};

}  // namespace

StreamSpan RendererPlacement::stream_alloc(uint64_t size, uint64_t alignment) {
    const BufferSpan s = renderer_.stream_alloc(size, alignment);
    return {s.buffer, s.offset, s.pointer};
}

StreamSpan RendererPlacement::arena_alloc(const void* data, uint64_t size, VkPipelineStageFlags2 dst_stage,
                                          VkAccessFlags2 dst_access) {
    const BufferSpan s = renderer_.arena_alloc(data, size, dst_stage, dst_access);
    return {s.buffer, s.offset, nullptr};
}

uint64_t RendererPlacement::frame_counter() const { return renderer_.frame_counter; }

void VkRenderer::skip_draw(const std::string& reason) {
    draws_skipped += 1;
    skip_reasons[reason] += 1;
}

void VkRenderer::flush_draw_caches() {
    for (StreamBuffer& b : arena) slot().deferred_buffers.push_back(b);
    arena.clear();
    arena_bytes = 0;
    vertex_cache.clear();
    index_cache.entries.clear();
}

void VkRenderer::draw(const DrawState& state, const DrawParams& params) {
    // 1. Nothing to draw.
    if (params.count == 0 || params.instances == 0) return;

    // 2. Scene-effect detection: the scene effects run before the draw that ends the scene.
    if ((ao_on || dof_on || gi_on || ulv_on) &&
        scene_effect_step(scene, state, true, tv_guest_width, tv_guest_height) == SceneStep::kEndOfScene)
        run_scene_effects_on_recorded_targets();

    // 3. Cache limits: all three caches are flushed together.
    if (arena_bytes > 0x10000000ull || vertex_cache.cache_bytes > 0x20000000ull ||
        index_cache.entries.size() > 65536)
        flush_draw_caches();

    // 4. Shaders.
    LoadedShader* vs = lookup_shader(kStageVertex, state.vs);
    LoadedShader* ps = lookup_shader(kStagePixel, state.ps);
    LoadedShader* gs = state.gs ? lookup_shader(kStageGeometry, state.gs) : nullptr;
    if (!vs || !ps || (state.gs && !gs)) return skip_draw("shader missing");
    if (!gs && (debug_flags & kDebugGeometryOnly)) return skip_draw("TNRX_RENDER_DEBUG: non-GS draw");

    // The slot is begun before anything is placed in its streaming memory or descriptor
    // pools: beginning it later would reset them under this draw's data.
    begin_frame_slot();

    // 5. Vertex range.
    expanded_indices.clear();
    IndexCacheEntry* index_entry = nullptr;
    uint32_t lo = 0, hi = 0;
    if (params.indexed) {
        const IndexConversion c = convert_indices(index_cache, guest_base, params, frame_counter);
        // Indices past the end of guest memory are never read: the draw is dropped.
        if (c.status != IndexConversion::kOk) return;
        index_entry = c.entry;
        lo = c.lo, hi = c.hi;
        if (mode_expands(params.mode)) expanded_indices = index_entry->indices;
    } else {
        lo = params.first;
        hi = params.first + params.count - 1;
    }
    // 6. Vertex range limit.
    if (hi - lo >= kMaxVertexSpan) return skip_draw("vertex range too large");
    const uint32_t n = hi - lo + 1;

    // 7. Line loops, quads and quad strips.
    if (params.mode == kModeLineLoop || params.mode == kModeQuadList || params.mode == kModeQuadStrip)
        expand_primitives(params.mode, params.indexed != 0, params.count, expanded_indices);

    // 8. Vertex-input classification: the last record of each semantic decides.
    vertex_inputs.clear(), instance_inputs.clear(), vertex_attribs.clear(), instance_attribs.clear();
    for (uint32_t s : vs->inputs) {
        const FetchAttrib* found = nullptr;
        for (const FetchAttrib& a : state.attribs)
            if (a.words[0] == s) found = &a;
        if (found && found->words[4] == 1) {
            instance_inputs.push_back(s);
            instance_attribs.push_back(found);
        } else {
            vertex_inputs.push_back(s);
            vertex_attribs.push_back(found);
        }
    }

    // 9. Per-vertex stream.
    const VertexStreamContext ctx{vertex_cache, placement, guest_base, &lo, state};
    VertexStream vertex_stream, instance_stream;
    const bool host_copy = params.mode == kModeRectList || dump.draw_dump_on();
    convert_vertex_streams(ctx, vertex_attribs, n, false, host_copy, vertex_stream);
    // Without streaming memory there is nothing to feed the inputs: nothing is drawn.
    if (!vertex_inputs.empty() && !vertex_stream.buffer) return;

    // 10. Rectangle lists.
    uint32_t stream_vertices = n;
    if (params.mode == kModeRectList) {
        if (!expand_rectangles(params.indexed != 0, params.count, n, uint32_t(vertex_inputs.size()),
                               expanded_indices, vertex_stream, placement))
            return;
        stream_vertices = n + params.count / 3;
    }

    // The pixel shader's colour output mask, read only inside guest memory.
    uint32_t output_mask = 0;
    if (uint64_t(state.ps) + kPixelOutputMaskOffset + 4 <= kGuestEnd)
        output_mask = read_be32(guest_base + state.ps + kPixelOutputMaskOffset);

    // 11. Draw dump.
    if (dump.draw_dump_on()) {
        DrawDumpInputs in;
        in.number = draws + draws_skipped;
        in.state = &state;
        in.params = &params;
        in.vs_key = vs->key, in.ps_key = ps->key, in.gs_key = gs ? gs->key : 0;
        in.lo = lo, in.hi = hi;
        in.vertex_inputs = &vertex_inputs;
        in.vertex_attribs = &vertex_attribs;
        in.vertex_values = static_cast<const uint8_t*>(vertex_stream.host);
        in.vertex_values_size = vertex_stream.host ? size_t(stream_vertices) * vertex_inputs.size() * 16 : 0;
        in.ps_output_mask = output_mask;
        const LoadedShader* shaders[3] = {vs, ps, gs};
        const char* names[3] = {"vert", "frag", "geom"};
        for (int i = 0; i < 3; ++i)
            if (shaders[i])
                in.stages.push_back({names[i], &state.stages[i], &shaders[i]->samplers, &shaders[i]->uniform_blocks});
        in.is_render_target = [this](uint32_t address) { return render_targets_by_address.count(address) != 0; };
        in.guest_memory = guest_base;
        append_draw_block(dump, in);
    }

    // 12. Per-instance stream.
    if (!instance_inputs.empty() &&
        (!convert_vertex_streams(ctx, instance_attribs, params.instances, true, false, instance_stream) ||
         !instance_stream.buffer))
        return;

    // 13. Index buffer.
    const VkPrimitiveTopology topology = gs ? VK_PRIMITIVE_TOPOLOGY_POINT_LIST : gx2_topology(params.mode);
    const IndexPlacement indices =
        place_indices(index_entry, params.mode, topology, expanded_indices, index_scratch, placement);
    if (!indices.draw) return;

    // 14. Colour targets.
    std::fill(std::begin(draw_colors), std::end(draw_colors), nullptr);
    draw_depth = nullptr;
    uint32_t color_count = 0;
    uint32_t render_w = 0xFFFFFFFFu, render_h = 0xFFFFFFFFu;
    // One bit per target the shader writes (the low bit of its nibble), visited in order.
    uint32_t written = output_mask | output_mask >> 1;
    written = (written | written >> 2) & 0x11111111u;
    for (; written; written &= written - 1) {
        const uint32_t i = uint32_t(__builtin_ctz(written)) / 4;
        if (!state.color_valid[i]) continue;
        draw_colors[i] = draw_target(state.color_buffers[i], i);
        if (!draw_colors[i]) continue;
        color_count = i + 1;
        render_w = std::min(render_w, draw_colors[i]->width);
        render_h = std::min(render_h, draw_colors[i]->height);
    }
    // 15. Depth target.
    bool use_stencil = false;
    if (state.depth_valid && (state.depth_test || state.depth_write || state.stencil_test))
        draw_depth = draw_target(state.depth_buffer, 8);
    if (draw_depth) {
        render_w = std::min(render_w, draw_depth->width);
        render_h = std::min(render_h, draw_depth->height);
        use_stencil = state.stencil_test && depth_format_has_stencil(draw_depth->format);
    }
    const StencilFace& back_face = state.back_stencil ? state.back : state.front;
    if (!draw_depth && color_count == 0) return skip_draw("no render target");

    // 16. Descriptor sets: vertex, pixel, geometry. A stage whose blocks hold the bytes of
    // the set it wrote last in this frame, and whose textures give the same views and
    // samplers, binds that set again.
    LoadedShader* shaders[3] = {vs, ps, gs};
    VkDescriptorSet sets[3] = {};
    for (uint32_t stage = 0; stage < 3; ++stage) {
        LoadedShader* sh = shaders[stage];
        if (!sh || (sh->uniform_blocks.empty() && sh->samplers.empty())) continue;
        const StageState& st = state.stages[stage];
        StageSetMemo& memo = stage_sets[stage];
        scratch_blocks.clear(), scratch_images.clear();
        for (const auto& [slot, vectors] : sh->uniform_blocks) {
            const UniformBlock b = slot < 16 ? st.uniform_blocks[slot] : UniformBlock{};
            const uint32_t length = std::max<uint32_t>(b.size + 15, vectors * 16) & ~15u;
            // Bound at the device's largest uniform range; the guest's bytes are copied only
            // when the whole block lies inside guest memory (else it stays zero).
            const uint64_t range = std::min<uint64_t>(std::max<uint32_t>(length, 16), max_uniform_range) & ~15ull;
            const bool inside = b.address != 0 && uint64_t(b.address) + b.size <= kGuestEnd;
            const uint32_t copied = inside ? uint32_t(std::min<uint64_t>(b.size, range)) : 0;
            scratch_blocks.push_back({slot, inside ? b.address : 0, copied, range, nullptr});
        }
        for (const auto& [slot, type] : sh->samplers) {
            VkDescriptorImageInfo image{};
            if (describe_sampler(st, slot, type, image)) scratch_images.push_back({slot + 32, image});
        }
        bool reuse = memo.frame == frame_counter && memo.layout == sh->set_layout && memo.set &&
                     memo.blocks.size() == scratch_blocks.size() && memo.images.size() == scratch_images.size();
        for (size_t i = 0; reuse && i < scratch_blocks.size(); ++i) {
            const StageSetMemo::Block& was = memo.blocks[i];
            const StageSetMemo::Block& now = scratch_blocks[i];
            reuse = was.binding == now.binding && was.range == now.range && was.copied == now.copied &&
                    (now.copied == 0 || std::memcmp(was.bytes, guest_base + now.address, now.copied) == 0);
        }
        for (size_t i = 0; reuse && i < scratch_images.size(); ++i)
            reuse = memo.images[i].first == scratch_images[i].first &&
                    memo.images[i].second.sampler == scratch_images[i].second.sampler &&
                    memo.images[i].second.imageView == scratch_images[i].second.imageView;
        if (reuse) {
            sets[stage] = memo.set;
            continue;
        }
        memo.frame = ~uint64_t{0};
        sets[stage] = alloc_descriptor_set(sh->set_layout);
        if (!sets[stage]) continue;
        buffer_infos.clear(), image_infos.clear(), descriptor_writes.clear();
        // The infos are pointed at by the writes: reserve so that they never move.
        buffer_infos.reserve(scratch_blocks.size());
        image_infos.reserve(scratch_images.size());
        bool complete = true;
        for (StageSetMemo::Block& block : scratch_blocks) {
            uniform_bytes_streamed += block.range;
            const BufferSpan span = stream_alloc(block.range, uniform_offset_alignment);
            if (!span.pointer) {
                complete = false;
                continue;
            }
            if (block.copied) std::memcpy(span.pointer, guest_base + block.address, block.copied);
            std::memset(span.pointer + block.copied, 0, block.range - block.copied);
            block.bytes = span.pointer;
            buffer_infos.push_back({span.buffer, span.offset, block.range});
            VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
            w.dstSet = sets[stage];
            w.dstBinding = block.binding;
            w.descriptorCount = 1;
            w.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
            w.pBufferInfo = &buffer_infos.back();
            descriptor_writes.push_back(w);
        }
        for (const auto& [binding, image] : scratch_images) {
            image_infos.push_back(image);
            VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
            w.dstSet = sets[stage];
            w.dstBinding = binding;
            w.descriptorCount = 1;
            w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
            w.pImageInfo = &image_infos.back();
            descriptor_writes.push_back(w);
        }
        if (!descriptor_writes.empty())
            vkUpdateDescriptorSets(device, uint32_t(descriptor_writes.size()), descriptor_writes.data(), 0, nullptr);
        if (complete) {
            memo.frame = frame_counter;
            memo.layout = sh->set_layout;
            memo.set = sets[stage];
            memo.blocks.swap(scratch_blocks);
            memo.images.swap(scratch_images);
        }
    }

    // 17. Attribute limits.
    if (vertex_inputs.size() > 32 || instance_inputs.size() > 32) return skip_draw("too many attributes");

    // 18. Pipeline key and pipeline.
    // The last draw's key is overwritten in place: only what it held past this draw's counts
    // is cleared, so that the key is all zero there as a fresh one.
    PipelineKey& k = scratch_key;
    clear_key_tails(k, uint32_t(vertex_inputs.size()), uint32_t(instance_inputs.size()), color_count, use_stencil);
    // Every field is compared as it is written: a key that comes out as the last draw's
    // (cleared tails always come with a changed count) needs no comparison of its bytes.
    KeyWriter put;
    put(k.vertex_shader, vs->key), put(k.pixel_shader, ps->key), put(k.geometry_shader, gs ? gs->key : 0);
    put(k.topology, uint32_t(topology));
    const bool clip_control = context.depth_clip_control && context.depth_range_unrestricted;
    put(k.negative_one_to_one, clip_control && !state.half_z ? 1 : 0);
    put(k.vertex_attribute_count, uint32_t(vertex_inputs.size()));
    put(k.instance_attribute_count, uint32_t(instance_inputs.size()));
    for (size_t i = 0, n_in = vertex_inputs.size(); i < n_in; ++i) put(k.vertex_locations[i], vertex_inputs[i]);
    for (size_t i = 0, n_in = instance_inputs.size(); i < n_in; ++i) put(k.instance_locations[i], instance_inputs[i]);
    put(k.color_count, color_count);
    for (uint32_t i = 0; i < color_count; ++i) {
        put(k.color_formats[i], draw_colors[i] ? uint32_t(draw_colors[i]->format) : 0);
        put(k.blend_enable[i], (state.blend_enable_mask >> i) & 1);
        const BlendTarget& b = state.blend[i];
        uint32_t* codes = k.blend_codes[i];
        put(codes[0], b.color_src), put(codes[1], b.color_dst), put(codes[2], b.color_op);
        put(codes[3], b.alpha_src), put(codes[4], b.alpha_dst), put(codes[5], b.alpha_op);
        put(k.separate_alpha[i], b.separate_alpha);
        put(k.write_mask[i], state.color_write ? state.channel_masks[i] : 0);
    }
    put(k.depth_format, draw_depth ? uint32_t(draw_depth->format) : 0);
    put(k.depth_test, state.depth_test), put(k.depth_write, state.depth_write), put(k.depth_compare, state.depth_func);
    put(k.stencil_test, use_stencil);
    if (use_stencil) {
        const StencilFace* faces[2] = {&state.front, &back_face};
        uint32_t* out[2] = {k.front_stencil, k.back_stencil};
        for (int f = 0; f < 2; ++f) {
            put(out[f][0], faces[f]->func), put(out[f][1], faces[f]->zpass_op);
            put(out[f][2], faces[f]->zfail_op), put(out[f][3], faces[f]->fail_op);
        }
    }
    put(k.cull_front, state.cull_front), put(k.cull_back, state.cull_back);
    put(k.front_face_clockwise, state.front_face);
    put(k.depth_bias_enable,
        draw_depth && state.depth_test && !state.depth_write && (state.offset_front || state.offset_back));
    // The same key and layouts as the last draw: its pipeline, without the key's bytes.
    const VkDescriptorSetLayout set_layouts[3] = {vs->set_layout, ps->set_layout, gs ? gs->set_layout : nullptr};
    const auto same_layouts = [&](const PipelineMemo& m) {
        return m.valid && std::equal(set_layouts, set_layouts + 3, m.set_layouts);
    };
    size_t hit = pipeline_memo_last;
    // A valid last entry always holds the scratch key as the last draw left it: every draw
    // that writes the key ends with it stored there, or with the entry marked invalid.
    // So that entry is decided without its bytes, and the search goes on from the next.
    bool found = !put.changed && same_layouts(pipeline_memos[hit]);
    for (size_t i = 1; !found && i < kPipelineMemos; ++i) {
        hit = (pipeline_memo_last + i) % kPipelineMemos;
        found = same_layouts(pipeline_memos[hit]) && pipeline_memos[hit].key == k;
    }
    if (!found) hit = (pipeline_memo_last + 1) % kPipelineMemos;
    PipelineMemo& memo = pipeline_memos[hit];
    pipeline_memo_last = hit;
    if (!found) {
        memo.valid = false;
        scratch_key_bytes.clear();
        serialize_pipeline_key(scratch_key_bytes, k);
        const VkPipelineLayout layout = pipeline_layouts.get(set_layouts[0], set_layouts[1], set_layouts[2]);
        bool created = false;
        const VkPipeline pipeline = find_or_create_pipeline(pipelines, scratch_key_bytes, [&]() -> VkPipeline {
            if (!layout) return VK_NULL_HANDLE;
            const VkShaderModule modules[3] = {vs->module, ps->module, gs ? gs->module : VK_NULL_HANDLE};
            return create_graphics_pipeline({device, context.physical_device, pipeline_cache, debug_flags}, k, layout,
                                            modules);
        }, created);
        if (!pipeline) return skip_draw("pipeline creation failed");
        if (created) pipeline_log.append_pipeline_record(scratch_key_bytes);
        memo.key = k;
        std::copy(set_layouts, set_layouts + 3, memo.set_layouts);
        memo.layout = layout;
        memo.pipeline = pipeline;
        memo.valid = true;
    }
    const VkPipelineLayout layout = memo.layout;
    const VkPipeline pipeline = memo.pipeline;

    // 19. Rendering scope: kept open while the attachments are the same.
    bool same = rendering_open && bound_depth == draw_depth && bound_colors.size() == color_count;
    for (uint32_t i = 0; same && i < color_count; ++i) same = bound_colors[i] == draw_colors[i];
    if (!same) {
        end_active_rendering();
        for (uint32_t i = 0; i < color_count; ++i)
            if (draw_colors[i]) transition_image(*draw_colors[i], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        if (draw_depth) transition_image(*draw_depth, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
        const VkComponentMapping identity{};
        VkRenderingAttachmentInfo colors[8];
        VkFormat color_formats[8] = {};
        for (uint32_t i = 0; i < color_count; ++i) {
            colors[i] = {VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
            colors[i].imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            colors[i].loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
            colors[i].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            if (draw_colors[i]) {
                colors[i].imageView = get_image_view(*draw_colors[i], VK_IMAGE_VIEW_TYPE_2D, identity, 0);
                color_formats[i] = draw_colors[i]->format;
            }
        }
        VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
        info.renderArea = {{0, 0}, {render_w, render_h}};
        info.layerCount = 1;
        info.colorAttachmentCount = color_count;
        info.pColorAttachments = colors;
        if (draw_depth) {
            depth.imageView = get_image_view(*draw_depth, VK_IMAGE_VIEW_TYPE_2D, identity, 0);
            depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
            depth.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
            depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            info.pDepthAttachment = &depth;
            if (depth_format_has_stencil(draw_depth->format)) info.pStencilAttachment = &depth;
        }
        begin_frame_slot();
        if (!cmd_begin_rendering(cmd(), &info, color_formats, draw_depth ? draw_depth->format : VK_FORMAT_UNDEFINED))
            return;  // no pass could be made: nothing is drawn
        rendering_open = true;
        bound_colors.assign(draw_colors, draw_colors + color_count);
        bound_depth = draw_depth;
    }

    // 20. Bind the pipeline and the stages' sets, each only when the command buffer does
    // not hold it from the last draw.
    begin_frame_slot();
    const VkCommandBuffer cb = cmd();
    DrawBindings& held = bound_draw;
    if (!(held.cb == cb && held.frame == frame_counter && held.requests + 1 == cmd_requests)) {
        held = DrawBindings{};
        held.cb = cb;
        held.frame = frame_counter;
    }
    if (held.pipeline != pipeline) {
        vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        held.pipeline = pipeline;
        held.bias = false;  // dynamic only in the pipelines that enable it
    }
    if (held.layout != layout) {
        held.layout = layout;
        std::fill(std::begin(held.sets), std::end(held.sets), VK_NULL_HANDLE);
        held.push = false;
    }
    for (uint32_t i = 0; i < 3; ++i)
        if (sets[i] && held.sets[i] != sets[i]) {
            vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, i, 1, &sets[i], 0, nullptr);
            held.sets[i] = sets[i];
        }

    // 21. Dynamic state.
    const float s = render_scale;
    VkViewport vp{state.viewport[0] * s, (state.viewport[1] + state.viewport[3]) * s, state.viewport[2] * s,
                  -state.viewport[3] * s, state.viewport[4], state.viewport[5]};
    if (!k.negative_one_to_one) vp.minDepth = clamp01(vp.minDepth), vp.maxDepth = clamp01(vp.maxDepth);
    if (!(vp.width > 0)) vp = {0, float(render_h), float(render_w), -float(render_h), 0, 1};
    VkRect2D scissor{{0, 0}, {render_w, render_h}};
    if (state.scissor_valid) {
        const uint32_t x = std::min(render_w, scissor_offset(float(state.scissor[0]) * s));
        const uint32_t y = std::min(render_h, scissor_offset(float(state.scissor[1]) * s));
        scissor.offset = {int32_t(x), int32_t(y)};
        scissor.extent = {std::min(render_w - x, scissor_extent(float(state.scissor[2]) * s)),
                          std::min(render_h - y, scissor_extent(float(state.scissor[3]) * s))};
    }
    const uint32_t stencil[6] = {state.front.compare_mask, state.front.write_mask, state.front.ref,
                                 back_face.compare_mask,   back_face.write_mask,   back_face.ref};
    // Compared by their bits: a NaN the guest gave is set again, never taken as held.
    if (!held.dynamic || std::memcmp(&held.viewport, &vp, sizeof vp) != 0) vkCmdSetViewport(cb, 0, 1, &vp);
    if (!held.dynamic || std::memcmp(&held.scissor, &scissor, sizeof scissor) != 0) vkCmdSetScissor(cb, 0, 1, &scissor);
    if (!held.dynamic || std::memcmp(held.blend, state.blend_constant, sizeof held.blend) != 0)
        vkCmdSetBlendConstants(cb, state.blend_constant);
    if (!held.dynamic || std::memcmp(held.stencil, stencil, 12) != 0) {
        vkCmdSetStencilCompareMask(cb, VK_STENCIL_FACE_FRONT_BIT, stencil[0]);
        vkCmdSetStencilWriteMask(cb, VK_STENCIL_FACE_FRONT_BIT, stencil[1]);
        vkCmdSetStencilReference(cb, VK_STENCIL_FACE_FRONT_BIT, stencil[2]);
    }
    if (!held.dynamic || std::memcmp(held.stencil + 3, stencil + 3, 12) != 0) {
        vkCmdSetStencilCompareMask(cb, VK_STENCIL_FACE_BACK_BIT, stencil[3]);
        vkCmdSetStencilWriteMask(cb, VK_STENCIL_FACE_BACK_BIT, stencil[4]);
        vkCmdSetStencilReference(cb, VK_STENCIL_FACE_BACK_BIT, stencil[5]);
    }
    held.dynamic = true;
    held.viewport = vp, held.scissor = scissor;
    std::memcpy(held.blend, state.blend_constant, sizeof held.blend);
    std::memcpy(held.stencil, stencil, sizeof stencil);
    if (k.depth_bias_enable) {
        // polygon_offset: front offset, front scale, back offset, back scale, clamp.
        const bool back = !state.offset_front && state.offset_back;
        const float offset = state.polygon_offset[back ? 2 : 0], scale = state.polygon_offset[back ? 3 : 1];
        const float clamp = context.depth_bias_clamp ? -std::fabs(state.polygon_offset[4]) : 0.0f;
        const float bias[3] = {-std::fabs(offset), clamp, -std::fabs(scale)};
        if (!held.bias || std::memcmp(held.depth_bias, bias, sizeof bias) != 0)
            vkCmdSetDepthBias(cb, bias[0], bias[1], bias[2]);
        held.bias = true;
        std::memcpy(held.depth_bias, bias, sizeof bias);
    }

    // 22. Push constants.
    const uint32_t alpha_func = (!state.alpha_test || (debug_flags & kDebugNoAlphaTest)) ? 7 : state.alpha_func;
    uint8_t fragment_push[8];
    std::memcpy(fragment_push, &alpha_func, 4);
    std::memcpy(fragment_push + 4, &state.alpha_ref, 4);
    const float point_size = state.point_size * render_scale;
    if (!held.push || std::memcmp(held.fragment_push, fragment_push, 8) != 0)
        vkCmdPushConstants(cb, layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, 8, fragment_push);
    if (!held.push || std::memcmp(&held.point_size, &point_size, 4) != 0)
        vkCmdPushConstants(cb, layout, VK_SHADER_STAGE_VERTEX_BIT, 16, 4, &point_size);
    held.push = true;
    std::memcpy(held.fragment_push, fragment_push, 8);
    held.point_size = point_size;

    // 23. Vertex buffers.
    const VertexStream* streams[2] = {vertex_inputs.empty() ? nullptr : &vertex_stream,
                                      instance_inputs.empty() ? nullptr : &instance_stream};
    for (uint32_t i = 0; i < 2; ++i) {
        if (!streams[i] || !streams[i]->buffer) continue;
        const VkDeviceSize offset = streams[i]->offset;
        if (held.vertex_buffers[i] == streams[i]->buffer && held.vertex_offsets[i] == offset) continue;
        vkCmdBindVertexBuffers(cb, i, 1, &streams[i]->buffer, &offset);
        held.vertex_buffers[i] = streams[i]->buffer;
        held.vertex_offsets[i] = offset;
    }

    // 24. The draw command: stream vertex 0 is guest vertex lo.
    if (indices.count != 0) {
        if (held.index_buffer != indices.buffer || held.index_offset != indices.offset) {
            vkCmdBindIndexBuffer(cb, indices.buffer, indices.offset, VK_INDEX_TYPE_UINT32);
            held.index_buffer = indices.buffer;
            held.index_offset = indices.offset;
        }
        vkCmdDrawIndexed(cb, indices.count, params.instances, 0, 0, 0);
    } else {
        vkCmdDraw(cb, params.count, params.instances, 0, 0);
    }
    held.requests = cmd_requests;
    // 25.
    draws += 1;
}

}  // namespace tnrx::gfx
