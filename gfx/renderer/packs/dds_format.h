// The DXGI format numbers that texture packs and dumps use, their level sizes and their
// Vulkan counterparts, one table read by the reader, the writer and the dump code.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <optional>

namespace tnrx::gfx {

enum DxgiFormat : uint32_t {
    kDxgiR8G8B8A8 = 28,
    kDxgiR8G8B8A8Srgb = 29,
    kDxgiBc1 = 71,
    kDxgiBc1Srgb = 72,
    kDxgiBc2 = 74,
    kDxgiBc2Srgb = 75,
    kDxgiBc3 = 77,
    kDxgiBc3Srgb = 78,
    kDxgiBc4 = 80,
    kDxgiBc4Snorm = 81,
    kDxgiBc5 = 83,
    kDxgiBc5Snorm = 84,
    kDxgiB8G8R8A8 = 87,
    kDxgiB8G8R8A8Srgb = 91,
    kDxgiBc7 = 98,
    kDxgiBc7Srgb = 99,
};

// Bytes of one level (sides taken as at least 1); 0 for a format outside the table.
uint64_t dds_level_size(uint32_t dxgi, uint32_t width, uint32_t height);

// Block-compressed: a 4x4 level takes fewer than 64 bytes.
bool dds_block_compressed(uint32_t dxgi);

// The Vulkan format a pack file of that DXGI format is sampled as; sRGB follows the
// guest surface (srgb), not the file. UNDEFINED for a format outside the table.
VkFormat dds_vulkan_format(uint32_t dxgi, bool srgb);

// How a texture of a Vulkan format is dumped: its DXGI number and the bytes of one
// element (or 4x4 block). Nothing for the formats that are never dumped.
struct DumpFormat {
    uint32_t dxgi = 0;
    uint32_t bytes = 0;
    bool block = false;
};
std::optional<DumpFormat> dump_format(VkFormat format);

}  // namespace tnrx::gfx
