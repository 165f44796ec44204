/*
 * Answers questions about DXGI formats from one constant table: level sizes, block compression and
 * Vulkan formats all go through find_row. A second, smaller table maps Vulkan formats back to DXGI
 * numbers for dumping and takes its sizes from the first, so the two must agree.
 */
#include "gfx/renderer/packs/dds_format.h"

namespace tnrx::gfx {
namespace {

struct FormatRow {
    uint32_t dxgi;
    uint32_t bytes;  // per element, or per 4x4 block
    bool block;
    VkFormat linear, srgb;
};

// Both DXGI numbers of a linear and sRGB pair carry the same two Vulkan formats, since the caller
// picks the column. BC4 and BC5 have no sRGB form, so their columns are equal.
constexpr FormatRow kFormats[] = {
    {kDxgiR8G8B8A8, 4, false, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_SRGB},
    {kDxgiR8G8B8A8Srgb, 4, false, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_SRGB},
    {kDxgiBc1, 8, true, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, VK_FORMAT_BC1_RGBA_SRGB_BLOCK},
    {kDxgiBc1Srgb, 8, true, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, VK_FORMAT_BC1_RGBA_SRGB_BLOCK},
    {kDxgiBc2, 16, true, VK_FORMAT_BC2_UNORM_BLOCK, VK_FORMAT_BC2_SRGB_BLOCK},
    {kDxgiBc2Srgb, 16, true, VK_FORMAT_BC2_UNORM_BLOCK, VK_FORMAT_BC2_SRGB_BLOCK},
    {kDxgiBc3, 16, true, VK_FORMAT_BC3_UNORM_BLOCK, VK_FORMAT_BC3_SRGB_BLOCK},
    {kDxgiBc3Srgb, 16, true, VK_FORMAT_BC3_UNORM_BLOCK, VK_FORMAT_BC3_SRGB_BLOCK},
    {kDxgiBc4, 8, true, VK_FORMAT_BC4_UNORM_BLOCK, VK_FORMAT_BC4_UNORM_BLOCK},
    {kDxgiBc4Snorm, 8, true, VK_FORMAT_BC4_SNORM_BLOCK, VK_FORMAT_BC4_SNORM_BLOCK},
    {kDxgiBc5, 16, true, VK_FORMAT_BC5_UNORM_BLOCK, VK_FORMAT_BC5_UNORM_BLOCK},
    {kDxgiBc5Snorm, 16, true, VK_FORMAT_BC5_SNORM_BLOCK, VK_FORMAT_BC5_SNORM_BLOCK},
    {kDxgiB8G8R8A8, 4, false, VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_SRGB},
    {kDxgiB8G8R8A8Srgb, 4, false, VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_SRGB},
    {kDxgiBc7, 16, true, VK_FORMAT_BC7_UNORM_BLOCK, VK_FORMAT_BC7_SRGB_BLOCK},
    {kDxgiBc7Srgb, 16, true, VK_FORMAT_BC7_UNORM_BLOCK, VK_FORMAT_BC7_SRGB_BLOCK},
};

// The formats a texture is dumped from; signed BC4 and BC5 and the BGRA and BC7 forms
// are never dumped.
constexpr struct {
    VkFormat format;
    uint32_t dxgi;
} kDumpFormats[] = {
    {VK_FORMAT_R8G8B8A8_UNORM, kDxgiR8G8B8A8},  {VK_FORMAT_R8G8B8A8_SRGB, kDxgiR8G8B8A8Srgb},
    {VK_FORMAT_BC1_RGBA_UNORM_BLOCK, kDxgiBc1}, {VK_FORMAT_BC1_RGBA_SRGB_BLOCK, kDxgiBc1Srgb},
    {VK_FORMAT_BC2_UNORM_BLOCK, kDxgiBc2},      {VK_FORMAT_BC2_SRGB_BLOCK, kDxgiBc2Srgb},
    {VK_FORMAT_BC3_UNORM_BLOCK, kDxgiBc3},      {VK_FORMAT_BC3_SRGB_BLOCK, kDxgiBc3Srgb},
    {VK_FORMAT_BC4_UNORM_BLOCK, kDxgiBc4},      {VK_FORMAT_BC5_UNORM_BLOCK, kDxgiBc5},
};

const FormatRow* find_row(uint32_t dxgi) {
    for (const FormatRow& row : kFormats)
        if (row.dxgi == dxgi) return &row;
    return nullptr;
}

}  // namespace

uint64_t dds_level_size(uint32_t dxgi, uint32_t width, uint32_t height) {
    const FormatRow* row = find_row(dxgi);
    if (!row) return 0;
    // Computed in 64 bits, so large sides do not overflow 32 bits.
    const uint64_t w = width ? width : 1, h = height ? height : 1;
    if (!row->block) return w * h * row->bytes;
    // Partial blocks count as whole ones: a 5x5 BC1 level takes 2 * 2 * 8 = 32 bytes, and a 1x1
    // level still takes one block.
    return ((w + 3) / 4) * ((h + 3) / 4) * row->bytes;
}

bool dds_block_compressed(uint32_t dxgi) {
    const uint64_t size = dds_level_size(dxgi, 4, 4);
    // Uncompressed rows have 4 bytes per element, so 4x4 gives exactly 64, while one block gives 8
    // or 16. An unknown format gives 0 and must not pass as compressed. A new uncompressed row
    // with smaller elements would break this test.
    return size != 0 && size < 64;
}

VkFormat dds_vulkan_format(uint32_t dxgi, bool srgb) {
    const FormatRow* row = find_row(dxgi);
    if (!row) return VK_FORMAT_UNDEFINED;
    return srgb ? row->srgb : row->linear;
}

std::optional<DumpFormat> dump_format(VkFormat format) {
    for (const auto& d : kDumpFormats)
        if (d.format == format) {
            // Not checked for null because each number in kDumpFormats also has a row in kFormats;
            // keep that true when adding a dump format.
            const FormatRow* row = find_row(d.dxgi);
            return DumpFormat{d.dxgi, row->bytes, row->block};
        }
    return std::nullopt;
}

}  // namespace tnrx::gfx
