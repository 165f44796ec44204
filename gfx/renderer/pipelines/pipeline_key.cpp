#include "gfx/renderer/pipelines/pipeline_key.h"

namespace tnrx::gfx {
namespace {

void put32(std::string& out, uint32_t v) {
    const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.append(bytes, 4);
}

void put64(std::string& out, uint64_t v) {
    put32(out, uint32_t(v));
    put32(out, uint32_t(v >> 32));
}

}  // namespace

void serialize_pipeline_key(std::string& out, const PipelineKey& k) {
    put64(out, k.vertex_shader);
    put64(out, k.pixel_shader);
    put64(out, k.geometry_shader);
    put32(out, k.topology);
    put32(out, k.negative_one_to_one);
    put32(out, k.vertex_attribute_count);
    put32(out, k.instance_attribute_count);
    if (k.vertex_attribute_count > 32 || k.instance_attribute_count > 32) return;
    for (uint32_t i = 0; i < k.vertex_attribute_count; ++i) put32(out, k.vertex_locations[i]);
    for (uint32_t i = 0; i < k.instance_attribute_count; ++i) put32(out, k.instance_locations[i]);
    put32(out, k.color_count);
    if (k.color_count > 8) return;
    for (uint32_t i = 0; i < k.color_count; ++i) {
        put32(out, k.color_formats[i]);
        put32(out, k.blend_enable[i]);
        for (uint32_t code : k.blend_codes[i]) put32(out, code);
        put32(out, k.separate_alpha[i]);
        put32(out, k.write_mask[i]);
    }
    put32(out, k.depth_format);
    put32(out, k.depth_test);
    put32(out, k.depth_write);
    put32(out, k.depth_compare);
    put32(out, k.stencil_test);
    if (k.stencil_test) {
        for (uint32_t v : k.front_stencil) put32(out, v);
        for (uint32_t v : k.back_stencil) put32(out, v);
    }
    put32(out, k.cull_front);
    put32(out, k.cull_back);
    put32(out, k.front_face_clockwise);
    put32(out, k.depth_bias_enable);
}

}  // namespace tnrx::gfx
