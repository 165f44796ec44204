// The fixed-function and shader state that identifies one graphics pipeline, and its byte
// form: the pipeline map's key and the record body of the pipeline log, so the order and
// widths of the fields are fixed. A key the draw fills is zero past its counts.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace tnrx::gfx {

struct PipelineKey {
    uint64_t vertex_shader = 0;  // shader keys; geometry 0 = none
    uint64_t pixel_shader = 0;
    uint64_t geometry_shader = 0;
    uint32_t topology = 0;                  // VkPrimitiveTopology
    uint32_t negative_one_to_one = 0;       // clip-space depth from -1 to 1
    uint32_t vertex_attribute_count = 0;    // at most 32
    uint32_t instance_attribute_count = 0;  // at most 32
    uint32_t vertex_locations[32] = {};
    uint32_t instance_locations[32] = {};
    uint32_t color_count = 0;        // at most 8
    uint32_t color_formats[8] = {};  // VkFormat; 0 = no target in that slot
    uint32_t blend_enable[8] = {};
    // Per target: colour source factor, colour destination factor, colour operation, alpha
    // source factor, alpha destination factor, alpha operation (the guest's codes).
    uint32_t blend_codes[8][6] = {};
    uint32_t separate_alpha[8] = {};
    uint32_t write_mask[8] = {};  // low 4 bits: R, G, B, A
    uint32_t depth_format = 0;    // VkFormat; 0 = no depth target
    uint32_t depth_test = 0;
    uint32_t depth_write = 0;
    uint32_t depth_compare = 0;  // VkCompareOp numbering
    uint32_t stencil_test = 0;
    uint32_t front_stencil[4] = {};  // compare, pass, depth-fail, fail (Vulkan numbering)
    uint32_t back_stencil[4] = {};
    uint32_t cull_front = 0;
    uint32_t cull_back = 0;
    uint32_t front_face_clockwise = 0;
    uint32_t depth_bias_enable = 0;
    // Compared as bytes: memberwise comparison of its ~170 fields costs a draw more than
    // the rest of its pipeline lookup.
    bool operator==(const PipelineKey& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
};
static_assert(std::has_unique_object_representations_v<PipelineKey>,
              "a key's bytes are its value: no padding");

// Appends the key's byte form to out: each field little-endian in its width, the arrays
// only as far as the counts reach, the stencil states only with the stencil test; a
// count above its limit ends the string after that count.
void serialize_pipeline_key(std::string& out, const PipelineKey& key);

// Reads a key back exactly as serialize_pipeline_key wrote it (a pipeline log record).
// False for a record no key writes: a count above its limit, a field running past the
// end, or bytes left over; key is then unspecified.
bool parse_pipeline_key(const std::string& bytes, PipelineKey& key);

}  // namespace tnrx::gfx
