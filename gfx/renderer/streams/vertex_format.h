// Vertex attribute formats: the format table and the decoding of one big- or
// little-endian element into four 32-bit lanes (integer or float bits), as the translated
// vertex shaders take their inputs. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tnrx::gfx {

// Format word bits beside the type (bits 0-7).
constexpr uint32_t kVertexFormatInteger = 0x100;
constexpr uint32_t kVertexFormatSigned = 0x200;
constexpr uint32_t kVertexFormatScaled = 0x800;

// Bytes one element of the format covers: the table's size, 4 for a type above 0x13.
uint32_t vertex_element_bytes(uint32_t format);

// Whether the type's elements are read at all (types 0x09 and above 0x13 are not).
bool vertex_format_converted(uint32_t format);

// The value of a missing w lane: integer 1 for integer formats, else 1.0f.
uint32_t vertex_format_one(uint32_t format);

// Decodes the element at p (vertex_element_bytes readable) into lanes x, y, z, w before the
// component selector; endian is the attribute's swap mode. A type that is not converted
// gives (0, 0, 0, one) without reading p.
void decode_vertex_element(const uint8_t* p, uint32_t format, uint32_t endian, uint32_t lanes[4]);

// Applies the selector word (x in bits 24-31 ... w in bits 0-7): 0-3 take a lane, 5 gives
// one, anything else 0.
void apply_component_selector(const uint32_t lanes[4], uint32_t selector, uint32_t one, uint32_t out[4]);

// One attribute over a run of elements v = begin .. begin + count - 1: element v is read at
// guest + address + offset + stride x e, where e = v / divisor per instance or first + v
// (32-bit) per vertex, and its four selected lanes are written at dst + (v - begin) x
// dst_stride. An element whose bytes lie past
// the buffer's size (when not 0) or past the end of guest memory is not read; its 16 bytes
// are written as zeros. The loop is chosen once per run from the type, the endian swap and
// the selector.
struct AttributeRun {
    const uint8_t* guest = nullptr;  // base of the 4 GiB guest space
    uint32_t address = 0, size = 0, stride = 0;
    uint32_t offset = 0, format = 0, selector = 0, endian = 0;
    bool per_instance = false;
    uint32_t divisor = 1;  // at least 1
    uint32_t first = 0;
    uint32_t begin = 0;  // element number of the run's first element: v counts from begin
    uint32_t count = 0;
    uint8_t* dst = nullptr;
    size_t dst_stride = 0;
};
void convert_attribute_run(const AttributeRun& run);

// IEEE binary16 to binary32 bits (subnormals widened exactly, infinities and NaNs kept).
uint32_t half_to_float_bits(uint16_t half);

}  // namespace tnrx::gfx
