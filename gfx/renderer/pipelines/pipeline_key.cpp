/*
 * Turns a PipelineKey into a compact byte string and back. Both directions walk the fields in the
 * same order, so a change to one needs the same change in the other, and strings stored earlier
 * would no longer parse to the same key. Each count or flag comes before the data it governs,
 * which tells the reader how much follows. Running past the end is only noted while parsing and is
 * judged once, at the end.
 */
#include "gfx/renderer/pipelines/pipeline_key.h"

namespace tnrx::gfx {
namespace {

// Shifting puts the low byte first whatever the host's byte order: 0x01020304 is appended as 04 03
// 02 01.
void put32(std::string& out, uint32_t v) {
    const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.append(bytes, 4);
}

void put64(std::string& out, uint64_t v) {
    put32(out, uint32_t(v));
    put32(out, uint32_t(v >> 32));
}

// Reads little-endian fields in order; a field past the end reads 0 and marks failure.
class FieldReader {
public:
    explicit FieldReader(const std::string& bytes) : bytes_(bytes) {}
    uint32_t u32() {
        // Moving to the end makes every later read fail too, so a short tail is not mistaken for a
        // field and the parser can carry on without checking each read.
        if (at_ + 4 > bytes_.size()) {
            ok_ = false;
            at_ = bytes_.size();
            return 0;
        }
        uint32_t v = 0;
        // Goes from the highest byte down. The cast to uint8_t stops a negative char from
        // spreading its sign bits over the value.
        for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes_[at_ + i]);
        at_ += 4;
        return v;
    }
    uint64_t u64() {
        // The low half is read in its own statement because the operands of | have no fixed
        // evaluation order.
        const uint64_t low = u32();
        return low | (uint64_t(u32()) << 32);
    }
    bool finished() const { return ok_ && at_ == bytes_.size(); }

private:
    // Held by reference, so the string must outlive the reader.
    const std::string& bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

}  // namespace

bool parse_pipeline_key(const std::string& bytes, PipelineKey& k) {
    // Clearing first leaves array entries past the counts, and the stencil words of a key without
    // stencil test, at zero, as the bytewise operator== needs.
    k = PipelineKey{};
    FieldReader r(bytes);
    k.vertex_shader = r.u64();
    k.pixel_shader = r.u64();
    k.geometry_shader = r.u64();
    k.topology = r.u32();
    k.negative_one_to_one = r.u32();
    k.vertex_attribute_count = r.u32();
    k.instance_attribute_count = r.u32();
    // Checked before the loops write to the 32-entry arrays. A count missing from a short record
    // reads as 0, passes here and is rejected by finished().
    if (k.vertex_attribute_count > 32 || k.instance_attribute_count > 32) return false;
    for (uint32_t i = 0; i < k.vertex_attribute_count; ++i) k.vertex_locations[i] = r.u32();
    for (uint32_t i = 0; i < k.instance_attribute_count; ++i) k.instance_locations[i] = r.u32();
    k.color_count = r.u32();
    if (k.color_count > 8) return false;
    for (uint32_t i = 0; i < k.color_count; ++i) {
        k.color_formats[i] = r.u32();
        k.blend_enable[i] = r.u32();
        for (uint32_t& code : k.blend_codes[i]) code = r.u32();
        k.separate_alpha[i] = r.u32();
        k.write_mask[i] = r.u32();
    }
    k.depth_format = r.u32();
    k.depth_test = r.u32();
    k.depth_write = r.u32();
    k.depth_compare = r.u32();
    k.stencil_test = r.u32();
    if (k.stencil_test) {
        for (uint32_t& v : k.front_stencil) v = r.u32();
        for (uint32_t& v : k.back_stencil) v = r.u32();
    }
    k.cull_front = r.u32();
    k.cull_back = r.u32();
    k.front_face_clockwise = r.u32();
    k.depth_bias_enable = r.u32();
    return r.finished();
}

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
    // Keys that differ only in stencil words while the test is off give the same string, although
    // operator== tells them apart.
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
