// Layout of GFD files and shader header blocks, shared by the reader and the writer.
#pragma once

#include <cstdint>

namespace tnrx::latte::gfd {

constexpr uint32_t kFileHeaderMin = 32;
constexpr uint32_t kBlockHeaderMin = 32;

enum BlockType : uint32_t {
    kBlockEnd = 1,
    kBlockVertexHeader = 3,
    kBlockVertexProgram = 5,
    kBlockPixelHeader = 6,
    kBlockPixelProgram = 7,
    kBlockGeometryHeader = 8,
    kBlockGeometryProgram = 9,
    kBlockGeometryCopy = 10,
};

// Per stage: register words, offset of the mode word, whether an attribute table
// follows, offset of the ring item size word (0: none).
struct HeaderLayout {
    uint32_t reg_words;
    uint32_t mode_offset;
    bool has_attribs;
    uint32_t ring_offset;
};

constexpr HeaderLayout kHeaderLayouts[3] = {
    {52, 216, true, 268},  // vertex
    {41, 172, false, 0},   // pixel
    {19, 92, false, 136},  // geometry
};

// Table entry sizes in the order of the count/pointer pairs after the mode word.
constexpr uint32_t kUniformBlockEntry = 12;
constexpr uint32_t kUniformVarEntry = 20;
constexpr uint32_t kInitialValueEntry = 20;
constexpr uint32_t kLoopVarEntry = 8;
constexpr uint32_t kSamplerVarEntry = 12;
constexpr uint32_t kAttribVarEntry = 16;

// In-block pointers keep a byte offset in their low 20 bits.
constexpr uint32_t kPointerMask = 0xFFFFF;

}  // namespace tnrx::latte::gfd
