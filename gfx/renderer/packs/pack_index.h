// The texture-pack index: DDS files under a folder tree, keyed by the width, height and
// CRC-32 that their names carry ("tex_%ux%u_%08X.dds", the same names as dumps).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

namespace tnrx::gfx {

using TexturePackIndex = std::unordered_map<uint64_t, std::filesystem::path>;

// (width & 0xFFFF) << 48 | (height & 0xFFFF) << 32 | crc.
uint64_t texture_pack_key(uint32_t width, uint32_t height, uint32_t crc);

// "tex_%ux%u_%08X.dds", upper-case hexadecimal.
std::string texture_dump_name(uint32_t width, uint32_t height, uint32_t crc);

// A pack file's stem: "tex_" or "TEX_", 1-5 digits, "x" or "X", 1-5 digits, "_", 8
// hexadecimal digits in either case, anything after. False for any other name and for a
// width or height of 0.
bool parse_texture_pack_name(const std::string& stem, uint32_t& width, uint32_t& height, uint32_t& crc);

// Rebuilds the index from every *.dds (any case) under the folder, skipping folders that
// cannot be read and names that do not parse; of several files with one key the last in
// sorted path order wins. Returns the index's size.
uint64_t scan_texture_pack(TexturePackIndex& index, const std::filesystem::path& folder);

// The pack file for that texture, null when there is none.
const std::filesystem::path* find_texture_replacement(const TexturePackIndex& index, uint32_t width,
                                                      uint32_t height, uint32_t crc);

}  // namespace tnrx::gfx
